// What only the world folder itself uses of the texture images: the mip builders and the
// texel helpers the loaders share.
#pragma once

#include <cstdint>

#include "world/texture_image.h"

// Sides beyond this are refused as a damaged file.
constexpr int32_t kMaxImageSide = 8192;
// Mip levels built below the full level, by builder.
constexpr int kMaxMips16 = 12;
constexpr int kMaxMips16Alpha = 10;
constexpr int kMaxMips32 = 10;

// Bytes of a chain of `maxMips` levels at most below a width x height full level.
uint64_t MipChainBytes(int32_t width, int32_t height, uint32_t bytesPerPixel, int maxMips,
                       uint32_t* levelCount);

// Build the levels after the full level at `texels`, each right after the one above.
// A texel of a new level combines texel (2x, 2y) and (2x + 1, 2y + 1) of the level above,
// both kept inside that level. Return the number of levels, the full level included.
uint32_t BuildMips16(uint16_t* texels, int32_t width, int32_t height);
uint32_t BuildMips16Alpha(uint16_t* texels, int32_t width, int32_t height);
uint32_t BuildMips32(uint32_t* texels, int32_t width, int32_t height);

// Sets bit 0x8000 on every non-zero texel.
void SetAlphaBits(uint16_t* texels, uint64_t count);
// Adds each texel's 5-bit channels times 8 to r, g, b, then divides them by the count
// (the caller zeroes them; a count of 0 leaves them unchanged).
void AverageColor16(const uint16_t* texels, uint32_t count, uint32_t& r, uint32_t& g,
                    uint32_t& b);

// An 8-bit channel reduced to `bits` (5 or 4) bits: truncation, raised by one (up to the
// largest value) when dithering is on and the dropped bits exceed a draw of the runtime
// generator scaled to them. With dithering on every call takes one draw (channels in the
// order A, R, G, B); without it none.
uint32_t DitherChannel(uint32_t channel, int bits);
