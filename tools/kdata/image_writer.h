// TGA and BMP files as the engine reads them. Pixels are given top row first; the files store
// rows bottom-up.
#pragma once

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

} // namespace kdata
