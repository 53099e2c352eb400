#include "tools/kdata/image_writer.h"

#include "tools/kdata/byte_writer.h"

namespace kdata {

namespace {

void TgaHeader(ByteWriter& out, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor) {
    out.U8(0);  // no identification field
    out.U8(0);  // no colour map
    out.U8(2);  // uncompressed true colour
    out.Zeros(5 + 4);
    out.U16(width);
    out.U16(height);
    out.U8(depth);
    out.U8(descriptor);
}

} // namespace

std::vector<uint8_t> TgaFile32(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint32_t>& texels) {
    ByteWriter out;
    TgaHeader(out, width, height, 32, descriptor);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) out.U32(texels[size_t(y) * width + x]);
    return out.Take();
}

std::vector<uint8_t> TgaFile16(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint16_t>& texels) {
    ByteWriter out;
    TgaHeader(out, width, height, 16, descriptor);
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) out.U16(texels[size_t(y) * width + x]);
    return out.Take();
}

std::vector<uint8_t> BmpFile24(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = stride * uint32_t(height);
    ByteWriter out;
    out.U8('B');
    out.U8('M');
    out.U32(54 + pixelBytes);
    out.U32(0);
    out.U32(54);
    out.U32(40);
    out.I32(width);
    out.I32(height);
    out.U16(1);
    out.U16(24);
    out.U32(0);
    out.U32(pixelBytes);
    out.Zeros(16);
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t t = texels[size_t(y) * size_t(width) + size_t(x)];
            out.U8(uint8_t(t));
            out.U8(uint8_t(t >> 8));
            out.U8(uint8_t(t >> 16));
        }
        out.Zeros(stride - uint32_t(width) * 3);
    }
    return out.Take();
}

} // namespace kdata
