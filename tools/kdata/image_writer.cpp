/*
 * Builds TGA and BMP image files as byte vectors. TgaDesc and BmpDesc fill a description with the
 * common fields, TgaFile and BmpFile turn a description into header plus data, and the 16-, 24-
 * and 32-bit helpers reorder texels given top row first into bottom-row-first pixel data before
 * calling them. TgaRunLength separately packs raw pixel bytes into TGA run-length packets.
 */
#include "tools/kdata/image_writer.h"

#include <utility>

#include "tools/kdata/byte_writer.h"

namespace kdata {

std::vector<uint8_t> TgaFile(const TgaFileDesc& desc) {
    // Entry size rounded up to whole bytes: 15 bits give 2, 24 give 3; an entry size of 0 gives an
    // entry count of 0 below, so nothing divides by zero.
    const size_t entryBytes = (desc.colourMapEntryBits + 7u) / 8u;
    ByteWriter out;
    // The id length field; the id bytes follow the 18-byte header.
    out.U8(uint8_t(desc.id.size()));
    out.U8(desc.colourMapType);
    out.U8(desc.imageType);
    out.U16(0);  // first colour map entry
    out.U16(uint16_t(entryBytes ? desc.colourMap.size() / entryBytes : 0));
    // The entry-size field is 0 without a colour map type, yet the colour map bytes below are
    // appended whatever the type.
    out.U8(desc.colourMapType ? desc.colourMapEntryBits : 0);
    out.Zeros(4);  // x and y origin
    out.U16(desc.width);
    out.U16(desc.height);
    out.U8(desc.depth);
    out.U8(desc.descriptor);
    out.Bytes(desc.id);
    out.Bytes(desc.colourMap);
    out.Bytes(desc.imageData);
    return out.Take();
}

TgaFileDesc TgaDesc(uint16_t width, uint16_t height, uint8_t imageType, uint8_t depth,
                    uint8_t descriptor, std::vector<uint8_t> imageData) {
    TgaFileDesc desc;
    desc.width = width;
    desc.height = height;
    desc.imageType = imageType;
    desc.depth = depth;
    desc.descriptor = descriptor;
    desc.imageData = std::move(imageData);
    return desc;
}

std::vector<uint8_t> TgaPixels32(uint16_t width, uint16_t height, const std::vector<uint32_t>& texels) {
    ByteWriter out;
    // Rows go out from the last texel row to the first, and each texel little-endian, so
    // 0xAARRGGBB becomes the bytes BB, GG, RR, AA.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) out.U32(texels[size_t(y) * width + x]);
    return out.Take();
}

std::vector<uint8_t> TgaRunLength(const std::vector<uint8_t>& pixels, size_t bytesPerPixel) {
    // Trailing bytes that do not fill a whole pixel are ignored.
    const size_t count = pixels.size() / bytesPerPixel;
    auto same = [&](size_t a, size_t b) {
        for (size_t i = 0; i < bytesPerPixel; ++i)
            if (pixels[a * bytesPerPixel + i] != pixels[b * bytesPerPixel + i]) return false;
        return true;
    };
    ByteWriter out;
    size_t at = 0;
    while (at < count) {
        size_t run = 1;
        while (at + run < count && run < 128 && same(at, at + run)) ++run;
        if (run > 1) {
            out.U8(uint8_t(0x80 | (run - 1)));
            out.Bytes(&pixels[at * bytesPerPixel], bytesPerPixel);
        } else {
            size_t raw = 1;
            while (at + raw < count && raw < 128 && !same(at + raw - 1, at + raw)) ++raw;
            // The count minus 1 with the top bit clear marks a raw packet.
            out.U8(uint8_t(raw - 1));
            out.Bytes(&pixels[at * bytesPerPixel], raw * bytesPerPixel);
            run = raw;
        }
        at += run;
    }
    return out.Take();
}

std::vector<uint8_t> TgaFile32(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint32_t>& texels) {
    // Image type 2 is uncompressed true colour.
    return TgaFile(TgaDesc(width, height, 2, 32, descriptor, TgaPixels32(width, height, texels)));
}

std::vector<uint8_t> TgaFile16(uint16_t width, uint16_t height, uint8_t descriptor,
                               const std::vector<uint16_t>& texels) {
    ByteWriter pixels;
    // The same bottom-up row order as the 32-bit pixels, with two little-endian bytes per texel.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) pixels.U16(texels[size_t(y) * width + x]);
    return TgaFile(TgaDesc(width, height, 2, 16, descriptor, pixels.Take()));
}

std::vector<uint8_t> BmpFile(const BmpFileDesc& desc) {
    // A 14-byte file header, then the info header of infoSize bytes; the pixel offset also skips
    // the palette.
    const uint32_t headerBytes = 14 + desc.infoSize;
    const uint32_t offset = headerBytes + uint32_t(desc.palette.size());
    ByteWriter out;
    out.U8('B');
    out.U8('M');
    // The file size field: the pixel offset plus the pixel bytes.
    out.U32(offset + uint32_t(desc.pixels.size()));
    out.U32(0);
    out.U32(offset);
    out.U32(desc.infoSize);
    // A 12-byte info header takes 16-bit width and height and no compression or image-size fields.
    // Any other size writes 24 bytes of fields, counting the size field, and zero-fills the rest,
    // so infoSize must be at least 24; 40 leaves 16 zero bytes.
    if (desc.infoSize == 12) {
        out.U16(uint16_t(desc.width));
        out.U16(uint16_t(desc.height));
        out.U16(1);
        out.U16(desc.bitCount);
    } else {
        out.I32(desc.width);
        out.I32(desc.height);
        out.U16(1);
        out.U16(desc.bitCount);
        out.U32(desc.compression);
        out.U32(uint32_t(desc.pixels.size()));
        out.Zeros(desc.infoSize - 24);
    }
    out.Bytes(desc.palette);
    out.Bytes(desc.pixels);
    return out.Take();
}

BmpFileDesc BmpDesc(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                    uint32_t infoSize, std::vector<uint8_t> pixels) {
    BmpFileDesc desc;
    desc.width = width;
    desc.height = height;
    desc.bitCount = bitCount;
    desc.compression = compression;
    desc.infoSize = infoSize;
    desc.pixels = std::move(pixels);
    return desc;
}

std::vector<uint8_t> BmpFile24(int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16, one zero
    // byte per row.
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    ByteWriter pixels;
    // The bottom texel row is written first; a positive height in the header marks bottom-up
    // storage.
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t t = texels[size_t(y) * size_t(width) + size_t(x)];
            // Low byte first: a texel 0x00RRGGBB writes BB, GG, RR, and the top byte is dropped.
            pixels.U8(uint8_t(t));
            pixels.U8(uint8_t(t >> 8));
            pixels.U8(uint8_t(t >> 16));
        }
        pixels.Zeros(stride - uint32_t(width) * 3);
    }
    // 24 bits, no compression, a 40-byte info header.
    return BmpFile(BmpDesc(width, height, 24, 0, 40, pixels.Take()));
}

} // namespace kdata
