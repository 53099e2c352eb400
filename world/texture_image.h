// Texture images: TGA and BMP files read into Direct3D 9 pixel formats with their whole mip
// chain, ready for the renderer to upload; and the simpler one-level interface images.
//
// Main thread only. Pixel blocks come from EngineMemory.
#pragma once

#include <cstdint>

// Direct3D 9 format codes kept in TextureImage::format.
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatA1R5G5B5 = 25;
constexpr uint32_t kFormatA4R4G4B4 = 26;

// Sides beyond this are refused as a damaged file.
constexpr int32_t kMaxImageSide = 8192;
// Mip levels built below the full level, by builder.
constexpr int kMaxMips16 = 12;
constexpr int kMaxMips16Alpha = 10;
constexpr int kMaxMips32 = 10;

struct TextureImage {
    int32_t width = 0, height = 0;  // the full level, in texels
    uint32_t bytesPerPixel = 0;     // 2 or 4
    uint32_t format = 0;            // 21, 25 or 26
    uint32_t deviceSlot = 0;        // the renderer's slot once uploaded; 0 after every load
    // The full level, top row first, then each mip level right after the one above; null
    // while the image holds nothing.
    uint8_t* pixels = nullptr;
    uint32_t levelCount = 0;        // levels in `pixels`, the full level included
};

struct InterfaceImage {
    int32_t width = 0, height = 0;
    uint32_t word2 = 0, word3 = 0;  // not touched by the loaders
    uint8_t* pixels = nullptr;      // one level, top row first
};

// 16- or 32-bit TGA / 24-bit BMP into the texture formats, with mips. A file that is missing
// or damaged leaves the 32 x 32 placeholder and a line in "errors.log".
void LoadTga(TextureImage& image, const char* path);
void LoadBmp(TextureImage& image, const char* path);
// Frees the pixels (through EngineMemory) and clears the pointer.
void ReleaseTextureImage(TextureImage& image);

// Interface images, one level. A missing or damaged file stops the program with
// "Error opening file\n%s." (LoadBmp32: the same line in "errors.log", image unchanged).
void LoadBmpRgb555(InterfaceImage& image, const char* path);
void LoadBmp32(InterfaceImage& image, const char* path);
void LoadTga16(InterfaceImage& image, const char* path);
void ReleaseInterfaceImage(InterfaceImage& image);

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
