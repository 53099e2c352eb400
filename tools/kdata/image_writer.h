// TGA and BMP files as the engine reads them, and the other layouts image tools write (to
// check that those are refused plainly). Pixels are given top row first; the files store rows
// bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kdata {

// 32-bit TGA (B, G, R, A bytes) from 0xAARRGGBB texels.
std::vector<uint8_t> TgaFile32(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint32_t>& texels);
// 16-bit TGA, texels copied as they are.
std::vector<uint8_t> TgaFile16(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint16_t>& texels);
// 24-bit BMP (B, G, R bytes, rows padded to 4 bytes) from 0x00RRGGBB texels.
std::vector<uint8_t> BmpFile24(int32_t width, int32_t height, const std::vector<uint32_t>& texels);

// Any TGA layout: the header fields as given, then the identification field, the colour map
// and the image data bytes exactly as they are to stand in the file.
struct TgaFileDesc {
    uint16_t width = 0, height = 0;
    uint8_t imageType = 2;  // 1 colour-mapped, 2 true colour, 3 grey; +8 run-length encoded
    uint8_t depth = 32;
    uint8_t descriptor = 0;
    std::vector<uint8_t> id;       // its length goes into byte 0
    uint8_t colourMapType = 0;     // 1: a colour map of colourMap.size() / entry bytes entries
    uint8_t colourMapEntryBits = 24;
    std::vector<uint8_t> colourMap;
    std::vector<uint8_t> imageData;
};
std::vector<uint8_t> TgaFile(const TgaFileDesc& desc);
// The fields most layouts differ in; no identification field or colour map.
TgaFileDesc TgaDesc(uint16_t width, uint16_t height, uint8_t imageType, uint8_t depth,
                    uint8_t descriptor, std::vector<uint8_t> imageData);
// The pixels of a 32-bit TGA as they are stored: B, G, R, A, bottom row first.
std::vector<uint8_t> TgaPixels32(uint16_t width, uint16_t height, const std::vector<uint32_t>& texels);
// Run-length encodes stored pixels of `bytesPerPixel` bytes into TGA packets (runs of equal
// pixels as run packets, the rest as raw packets, at most 128 pixels a packet).
std::vector<uint8_t> TgaRunLength(const std::vector<uint8_t>& pixels, size_t bytesPerPixel);

// Any BMP layout: the file header, an information header of `infoSize` bytes (12: the old
// header with 16-bit sides), the palette and the pixel bytes as they are to stand in the file.
struct BmpFileDesc {
    int32_t width = 0, height = 0;  // a negative height stores rows top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    std::vector<uint8_t> palette;  // B, G, R, 0 entries
    std::vector<uint8_t> pixels;
};
std::vector<uint8_t> BmpFile(const BmpFileDesc& desc);
BmpFileDesc BmpDesc(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                    uint32_t infoSize, std::vector<uint8_t> pixels);

} // namespace kdata
