/*
 * Reads TGA and BMP files into TextureImage blocks that hold the full level followed by its mip
 * chain, and into one-level InterfaceImage blocks. A texture load runs OpenTextureFile, then
 * ParseTga or ParseBmp, which check the header fields and that every pixel row lies inside the
 * file, filling an ImageFault with the reason when they refuse. AllocTexture then sizes the block
 * with MipChainBytes, the rows are copied or converted in reverse order, and FinishTexture builds
 * the mips and sets alpha. A file that does not open or is refused is logged and leaves the
 * placeholder. The interface readers reuse the parsers but change the image only once a file is
 * accepted.
 */
#include "world/texture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "world/resource_services.h"
#include "world/texture_image_local.h"

namespace {

constexpr int kPlaceholderSide = 32;
// The 32 x 32 two-byte chain down to 1 x 1 needs 2048 + 512 + 128 + 32 + 8 + 2 = 2730 bytes, so
// 4096 holds it.
constexpr size_t kPlaceholderBytes = 4096;
constexpr uint8_t kPlaceholderByte = 0xFE;

constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kBmpHeaderBytes = 54;

// The bits are read unsigned and reinterpreted, so a top-down BMP's height comes out negative and
// can be refused.
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }

bool SideOk(int64_t side) { return side >= 1 && side <= kMaxImageSide; }

// Why a file that opened is not read: a damaged file (its structure broken or cut short) or
// a readable file in a variant these loaders do not read (run-length encoded, colour-mapped,
// another depth). The loaders refuse both with the reason rather than read noise.
struct ImageFault {
    bool unsupported = false;
    char reason[96] = {};
};

// It always returns false, so a parser can end with return Fault(...). Formats with fewer than two
// %d simply leave a or b unused.
bool Fault(ImageFault& fault, bool unsupported, const char* format, int a = 0, int b = 0) {
    fault.unsupported = unsupported;
    std::snprintf(fault.reason, sizeof fault.reason, format, a, b);
    return false;
}

// A 24-bit BMP as found in a file: where its rows are and how far apart.
struct BmpLayout {
    int32_t width = 0, height = 0;
    size_t firstRow = 0;   // offset of the bottom row
    size_t rowStride = 0;  // 3 x width rounded up to 4 bytes
};

// Checks the headers and that every row lies inside the file.
bool ParseBmp(const std::vector<uint8_t>& file, BmpLayout& out, ImageFault& fault) {
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return Fault(fault, false, "not a BMP file");
    if (file.size() < kBmpHeaderBytes) return Fault(fault, false, "headers cut short");
    // The information header starts at byte 14, right after the 14-byte file header, and its size
    // is the header's first field.
    const uint32_t infoSize = ReadU32(&file[14]);
    // The old 12-byte header keeps 16-bit sides where the reader expects 32-bit ones.
    if (infoSize < 40) return Fault(fault, true, "BMP with a %d-byte information header", int(infoSize));
    int32_t width = ReadI32(&file[18]);
    int32_t height = ReadI32(&file[22]);
    if (height < 0) return Fault(fault, true, "BMP stored top-down");
    if (!SideOk(width) || !SideOk(height))
        return Fault(fault, false, "size %d x %d outside the limit", width, height);
    const uint32_t bits = ReadU16(&file[28]);
    if (bits != 24) return Fault(fault, true, "%d-bit BMP; only 24-bit is read", int(bits));
    const uint32_t compression = ReadU32(&file[30]);
    if (compression != 0) return Fault(fault, true, "compressed BMP (method %d)", int(compression));
    uint64_t offset = ReadU32(&file[10]);
    // An offset pointing into the headers is raised to the end of the 54 bytes.
    if (offset < kBmpHeaderBytes) offset = kBmpHeaderBytes;
    // For example, width 5 needs 15 bytes, which is padded to 16.
    uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    // The last row needs only its pixel bytes, not its padding. For example, offset 54, width 5
    // and height 3 give 54 + 16 * 2 + 15 = 101 bytes.
    uint64_t end = offset + stride * uint64_t(height - 1) + uint64_t(width) * 3;
    if (end > file.size()) return Fault(fault, false, "pixels cut short");
    out = {width, height, size_t(offset), size_t(stride)};
    return true;
}

constexpr uint8_t kTgaTrueColour = 2;

const char* TgaTypeName(uint32_t type) {
    switch (type) {
    case 0: return "TGA without image data";
    case 1: return "colour-mapped TGA";
    case 3: return "grey TGA";
    case 9: return "run-length encoded colour-mapped TGA";
    case 10: return "run-length encoded TGA";
    case 11: return "run-length encoded grey TGA";
    default: return nullptr;
    }
}

// A TGA as read here: uncompressed true colour, 16 (or 15) or 32 bits a pixel. The
// identification field and a colour map the header announces are skipped.
struct TgaLayout {
    int32_t width = 0, height = 0;
    uint32_t depth = 0, descriptor = 0, fileBytesPerPixel = 0;
    size_t firstPixel = 0;
};

bool ParseTga(const std::vector<uint8_t>& file, TgaLayout& out, ImageFault& fault) {
    if (file.size() < kTgaHeaderBytes) return Fault(fault, false, "header cut short");
    const uint32_t type = file[2];
    if (type != kTgaTrueColour) {
        Fault(fault, true, "TGA image type %d", int(type));
        // The generic "TGA image type" text stays only for types that TgaTypeName does not name.
        if (const char* name = TgaTypeName(type)) std::snprintf(fault.reason, sizeof fault.reason, "%s", name);
        return false;
    }
    TgaLayout t;
    // The sides are 16-bit fields, so a 0 is refused by SideOk below.
    t.width = int32_t(ReadU16(&file[12]));
    t.height = int32_t(ReadU16(&file[14]));
    t.depth = file[16];
    t.descriptor = file[17];
    // 15-bit files store the same two bytes a pixel as 16-bit ones.
    if (t.depth != 32 && t.depth != 16 && t.depth != 15)
        return Fault(fault, true, "%d-bit TGA; only 16- and 32-bit are read", int(t.depth));
    t.fileBytesPerPixel = t.depth == 32 ? 4 : 2;
    if (!SideOk(t.width) || !SideOk(t.height))
        return Fault(fault, false, "size %d x %d outside the limit", t.width, t.height);
    uint64_t mapBytes = 0;
    // A colour map is skipped, not used: for example, 256 entries of 24 bits take 256 * 3 = 768
    // bytes. The entry size in bits is rounded up to whole bytes.
    if (file[1] == 1) mapBytes = uint64_t(ReadU16(&file[5])) * ((file[7] + 7u) / 8u);
    else if (file[1] != 0) return Fault(fault, false, "colour map type %d", file[1]);
    // The pixels follow the 18-byte header, the identification field (its length in byte 0) and
    // the map.
    t.firstPixel = size_t(kTgaHeaderBytes + file[0] + mapBytes);
    // This is computed in 64 bits. At most 8192 * 8192 * 4 bytes plus the offsets, which cannot
    // wrap.
    uint64_t need = t.firstPixel + uint64_t(t.width) * uint64_t(t.height) * t.fileBytesPerPixel;
    if (need > file.size()) return Fault(fault, false, "pixels cut short");
    out = t;
    return true;
}

// This cap also limits the levels that AllocTexture reserves and FinishTexture counts, so both
// agree with what the matching builder writes.
int MipCapFor(uint32_t format) {
    if (format == kFormatA1R5G5B5) return kMaxMips16;
    return format == kFormatA4R4G4B4 ? kMaxMips16Alpha : kMaxMips32;
}

void MakePlaceholder(TextureImage& image) {
    // Any previous pixels are freed first, so a failed load never keeps the old image.
    ReleaseTextureImage(image);
    image.width = kPlaceholderSide;
    image.height = kPlaceholderSide;
    image.bytesPerPixel = 2;
    image.format = kFormatA4R4G4B4;
    image.pixels = static_cast<uint8_t*>(AllocCounted(kPlaceholderBytes));
    std::memset(image.pixels, kPlaceholderByte, kPlaceholderBytes);
    // Every texel of the block is the same, so the chain down to 1 x 1 is already in place.
    MipChainBytes(kPlaceholderSide, kPlaceholderSide, 2, kMaxMips16Alpha, &image.levelCount);
}

// Allocates the block for the full level and its chain and fills in the image's fields.
void AllocTexture(TextureImage& image, int32_t width, int32_t height, uint32_t bytesPerPixel,
                  uint32_t format) {
    // Any previous block is freed before the new one is sized.
    ReleaseTextureImage(image);
    uint32_t levels = 0;
    // For example, 256 x 128 at 2 bytes runs 9 levels down to 1 x 1, totalling 43691 texels, which
    // is 87382 bytes and 9 levels.
    uint64_t bytes = MipChainBytes(width, height, bytesPerPixel, MipCapFor(format), &levels);
    image.width = width;
    image.height = height;
    image.bytesPerPixel = bytesPerPixel;
    image.format = format;
    image.pixels = static_cast<uint8_t*>(AllocCounted(size_t(bytes)));
    image.levelCount = levels;
}

// Mips for the image's format, then the alpha treatment of images without an alpha channel:
// in 16 bits every non-zero texel becomes opaque; in 32 bits every texel with alpha or with
// a channel of 8 or more. Near-black texels without alpha stay transparent.
void FinishTexture(TextureImage& image, bool hasAlpha) {
    // The texel count spans every level, so the alpha pass below reaches the mips as well as the
    // full level.
    uint64_t texels = MipChainBytes(image.width, image.height, image.bytesPerPixel,
                                    MipCapFor(image.format), nullptr) / image.bytesPerPixel;
    if (image.format == kFormatA8R8G8B8) {
        auto* t = reinterpret_cast<uint32_t*>(image.pixels);
        image.levelCount = BuildMips32(t, image.width, image.height);
        if (!hasAlpha)
            for (uint64_t i = 0; i < texels; ++i)
                if (t[i] & 0xFFF8F8F8u) t[i] |= 0xFF000000u;
    } else if (image.format == kFormatA4R4G4B4) {
        image.levelCount =
            BuildMips16Alpha(reinterpret_cast<uint16_t*>(image.pixels), image.width, image.height);
    } else {
        auto* t = reinterpret_cast<uint16_t*>(image.pixels);
        image.levelCount = BuildMips16(t, image.width, image.height);
        // The A4R4G4B4 case has no such pass: its alpha comes from the file.
        if (!hasAlpha) SetAlphaBits(t, texels);
    }
}

// These scale a draw so that 32767 maps to 7 or 15, the largest value of the 3 or 4 bits that a
// 5-bit or 4-bit channel drops.
constexpr float kDitherScale5 = 0.00021362957f;  // 7 / 32767
constexpr float kDitherScale4 = 0.00045777764f;  // 15 / 32767

uint16_t PackA1R5G5B5(uint32_t r, uint32_t g, uint32_t b, bool opaque) {
    // Draw order R, G, B.
    uint32_t qr = DitherChannel(r, 5);
    uint32_t qg = DitherChannel(g, 5);
    uint32_t qb = DitherChannel(b, 5);
    return uint16_t((opaque ? 0x8000u : 0u) | qr << 10 | qg << 5 | qb);
}

uint16_t PackA4R4G4B4(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // Draw order A, R, G, B.
    uint32_t qa = DitherChannel(a, 4);
    uint32_t qr = DitherChannel(r, 4);
    uint32_t qg = DitherChannel(g, 4);
    uint32_t qb = DitherChannel(b, 4);
    return uint16_t(qa << 12 | qr << 8 | qg << 4 | qb);
}

const char* FaultKind(const ImageFault& fault) {
    return fault.unsupported ? "Unsupported image file" : "Damaged image file";
}

void ReportBadImage(TextureImage& image, const char* path, const ImageFault& fault) {
    // The log line comes first, then the image becomes the placeholder, so the caller always gets
    // a usable block.
    printlogef("%s: %s (%s)\n", FaultKind(fault), path, fault.reason);
    MakePlaceholder(image);
}

// The start of a texture load: the image has no device slot yet, and a file that cannot be
// opened is logged and leaves the placeholder. False when there is no file.
bool OpenTextureFile(TextureImage& image, const char* path, std::vector<uint8_t>& file) {
    // The slot is reset before anything can fail, so every path out of a load, the placeholder
    // included, ends with slot 0.
    image.deviceSlot = 0;
    if (ReadDataFile(path, file)) return true;
    printlogef("Error opening file: %s\n", path);
    MakePlaceholder(image);
    return false;
}

} // namespace

uint32_t DitherChannel(uint32_t channel, int bits) {
    int drop = 8 - bits;
    uint32_t top = (1u << bits) - 1;
    uint32_t q = channel >> drop;
    // With dithering off no draw is taken, so the generator's sequence is untouched.
    if (!RenderVars.loadwithdither) return q;  // plain truncation, no draw
    uint32_t f = channel & ((1u << drop) - 1);
    float k = bits == 5 ? kDitherScale5 : kDitherScale4;
    // RuntimeRand is called before the q < top test, so a channel already at its top value still
    // takes its draw. For example, 173 at 5 bits gives q = 21 and f = 5, and becomes 22 when the
    // draw is below 5 * 32767 / 7, about 23405.
    if (float(f) > float(RuntimeRand()) * k && q < top) ++q;
    return q;
}

uint64_t MipChainBytes(int32_t width, int32_t height, uint32_t bytesPerPixel, int maxMips,
                       uint32_t* levelCount) {
    // Sides below 1 count as 1, matching BuildMips.
    uint64_t w = uint64_t(std::max(width, 1)), h = uint64_t(std::max(height, 1));
    uint64_t bytes = w * h * bytesPerPixel;
    uint32_t levels = 1;
    // This stops at the cap or at 1 x 1, whichever comes first, and halves each side down to 1 on
    // its own.
    for (int m = 0; m < maxMips && (w > 1 || h > 1); ++m) {
        w = std::max<uint64_t>(w / 2, 1);
        h = std::max<uint64_t>(h / 2, 1);
        bytes += w * h * bytesPerPixel;
        ++levels;
    }
    if (levelCount) *levelCount = levels;
    return bytes;
}

namespace {

// Walks the chain: `combine(t0, t1)` gives a texel of the new level from two texels of the
// level above, both clamped into it.
template <typename Texel, typename Combine>
uint32_t BuildMips(Texel* texels, int32_t width, int32_t height, int maxMips, Combine combine) {
    int32_t aw = std::max(width, 1), ah = std::max(height, 1);
    Texel* above = texels;
    uint32_t levels = 1;
    for (int m = 0; m < maxMips && (aw > 1 || ah > 1); ++m) {
        int32_t nw = std::max(aw / 2, 1), nh = std::max(ah / 2, 1);
        // Each new level starts right after the last texel of the level above, as MipChainBytes
        // counts them.
        Texel* level = above + size_t(aw) * size_t(ah);
        for (int32_t y = 0; y < nh; ++y) {
            // Clamping keeps the row inside the level above. For example, a level 1 texel high
            // uses its one row for both texels.
            const Texel* row0 = above + size_t(std::min(2 * y, ah - 1)) * size_t(aw);
            const Texel* row1 = above + size_t(std::min(2 * y + 1, ah - 1)) * size_t(aw);
            Texel* out = level + size_t(y) * size_t(nw);
            for (int32_t x = 0; x < nw; ++x)
                out[x] = combine(row0[std::min(2 * x, aw - 1)], row1[std::min(2 * x + 1, aw - 1)]);
        }
        above = level;
        aw = nw;
        ah = nh;
        ++levels;
    }
    return levels;
}

// Halves round up, so Avg(3, 4) is 4.
inline uint32_t Avg(uint32_t a, uint32_t b) { return (a + b + 1) >> 1; }

} // namespace

uint32_t BuildMips16(uint16_t* texels, int32_t width, int32_t height) {
    return BuildMips(texels, width, height, kMaxMips16, [](uint16_t t0, uint16_t t1) -> uint16_t {
        // A zero first texel keeps the new texel zero. A zero second texel is replaced by the
        // first, so averaging never pulls colour toward black: 0x801F and 0 give 0x801F.
        if (t0 == 0) return 0;
        if (t1 == 0) t1 = t0;
        uint32_t r = Avg((t0 >> 10) & 31, (t1 >> 10) & 31);
        uint32_t g = Avg((t0 >> 5) & 31, (t1 >> 5) & 31);
        uint32_t b = Avg(t0 & 31, t1 & 31);
        // The alpha bit is taken from the first texel alone.
        return uint16_t((t0 & 0x8000) | r << 10 | g << 5 | b);
    });
}

uint32_t BuildMips16Alpha(uint16_t* texels, int32_t width, int32_t height) {
    return BuildMips(texels, width, height, kMaxMips16Alpha,
                     [](uint16_t t0, uint16_t t1) -> uint16_t {
                         if (t0 == 0) return 0;
                         if (t1 == 0) t1 = t0;
                         uint32_t r = Avg((t0 >> 8) & 15, (t1 >> 8) & 15);
                         uint32_t g = Avg((t0 >> 4) & 15, (t1 >> 4) & 15);
                         uint32_t b = Avg(t0 & 15, t1 & 15);
                         return uint16_t((t0 & 0xF000) | r << 8 | g << 4 | b);
                     });
}

uint32_t BuildMips32(uint32_t* texels, int32_t width, int32_t height) {
    return BuildMips(texels, width, height, kMaxMips32, [](uint32_t t0, uint32_t t1) -> uint32_t {
        if (t1 == 0) t1 = t0;
        // Each alpha is halved before the sum, so two alphas of 255 give 127 + 127 = 254 and the
        // sum fits in a byte.
        uint32_t a = (t0 >> 25) + (t1 >> 25);
        // When the first texel is zero, only the second texel's halved alpha is kept, with no
        // colour.
        if (t0 == 0) return a << 24;
        uint32_t r = Avg((t0 >> 16) & 255, (t1 >> 16) & 255);
        uint32_t g = Avg((t0 >> 8) & 255, (t1 >> 8) & 255);
        uint32_t b = Avg(t0 & 255, t1 & 255);
        return a << 24 | r << 16 | g << 8 | b;
    });
}

void SetAlphaBits(uint16_t* texels, uint64_t count) {
    // Zero texels stay zero, which the 16-bit formats treat as fully transparent.
    for (uint64_t i = 0; i < count; ++i)
        if (texels[i]) texels[i] |= 0x8000;
}

void AverageColor16(const uint16_t* texels, uint32_t count, uint32_t& r, uint32_t& g,
                    uint32_t& b) {
    // The early return also avoids dividing by zero.
    if (count == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        // Multiplying by 8 puts the 5-bit value on a 0 to 248 scale.
        r += ((texels[i] >> 10) & 31) * 8;
        g += ((texels[i] >> 5) & 31) * 8;
        b += (texels[i] & 31) * 8;
    }
    r /= count;
    g /= count;
    b /= count;
}

void ReleaseTextureImage(TextureImage& image) {
    FreeCounted(image.pixels);
    image.pixels = nullptr;
    image.levelCount = 0;
}

void LoadTga(TextureImage& image, const char* path) {
    std::vector<uint8_t> file;
    if (!OpenTextureFile(image, path, file)) return;
    TgaLayout tga;
    ImageFault fault;
    if (!ParseTga(file, tga, fault)) return ReportBadImage(image, path, fault);

    // Without 32-bit textures every file becomes 2 bytes per texel; with them the file's own size
    // is kept.
    uint32_t bpp = RenderVars.bits32textures ? tga.fileBytesPerPixel : 2;
    // A 4-byte result is always A8R8G8B8. For 2 bytes, a descriptor of exactly 8 selects A4R4G4B4,
    // and any other descriptor selects A1R5G5B5.
    uint32_t format = bpp == 4 ? kFormatA8R8G8B8
                               : (tga.descriptor == 8 ? kFormatA4R4G4B4 : kFormatA1R5G5B5);
    bool hasAlpha = tga.descriptor == 8;
    AllocTexture(image, tga.width, tga.height, bpp, format);

    const size_t w = size_t(tga.width), h = size_t(tga.height);
    const uint8_t* src = file.data() + tga.firstPixel;
    const size_t srcRow = w * tga.fileBytesPerPixel;
    // When the sizes match, whole rows are copied, and file row 0 lands in the last row of the
    // block.
    if (bpp == tga.fileBytesPerPixel) {
        for (size_t row = 0; row < h; ++row)
            std::memcpy(image.pixels + (h - 1 - row) * srcRow, src + row * srcRow, srcRow);
    } else {
        auto* out = reinterpret_cast<uint16_t*>(image.pixels);
        const bool dither = RenderVars.loadwithdither != 0;
        for (size_t row = 0; row < h; ++row) {
            const uint8_t* p = src + row * srcRow;
            uint16_t* o = out + (h - 1 - row) * w;
            if (!dither && format == kFormatA1R5G5B5) {
                for (size_t x = 0; x < w; ++x, p += 4)
                    o[x] = uint16_t((p[3] > 64 ? 0x8000u : 0u) | (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
            } else if (!dither) {
                for (size_t x = 0; x < w; ++x, p += 4)
                    o[x] = uint16_t((p[3] >> 4) << 12 | (p[2] >> 4) << 8 | (p[1] >> 4) << 4 | p[0] >> 4);
            } else {
                for (size_t x = 0; x < w; ++x, p += 4)
                    o[x] = format == kFormatA1R5G5B5 ? PackA1R5G5B5(p[2], p[1], p[0], p[3] > 64)
                                                     : PackA4R4G4B4(p[3], p[2], p[1], p[0]);
            }
        }
    }
    FinishTexture(image, hasAlpha);
}

void LoadBmp(TextureImage& image, const char* path) {
    std::vector<uint8_t> file;
    if (!OpenTextureFile(image, path, file)) return;
    BmpLayout bmp;
    ImageFault fault;
    if (!ParseBmp(file, bmp, fault)) return ReportBadImage(image, path, fault);

    // A 24-bit BMP has no alpha, so FinishTexture is told so and gives alpha to every texel that
    // is not near black.
    uint32_t bpp = RenderVars.bits32textures ? 4 : 2;
    uint32_t format = RenderVars.bits32textures ? kFormatA8R8G8B8 : kFormatA1R5G5B5;
    AllocTexture(image, bmp.width, bmp.height, bpp, format);

    const size_t w = size_t(bmp.width), h = size_t(bmp.height);
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* p = file.data() + bmp.firstRow + row * bmp.rowStride;
        size_t outRow = h - 1 - row;
        if (bpp == 4) {
            auto* o = reinterpret_cast<uint32_t*>(image.pixels) + outRow * w;
            for (size_t x = 0; x < w; ++x, p += 3)
                o[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        } else {
            auto* o = reinterpret_cast<uint16_t*>(image.pixels) + outRow * w;
            // Texels are packed transparent, and SetAlphaBits in FinishTexture later marks every
            // non-zero one opaque.
            for (size_t x = 0; x < w; ++x, p += 3) o[x] = PackA1R5G5B5(p[2], p[1], p[0], false);
        }
    }
    FinishTexture(image, false);
}

namespace {

// How an interface image came out: read, not opened, or opened and refused.
enum class InterfaceRead { Done, NotOpened, Refused };

// Reads a BMP for an interface image; nothing changes unless it is read.
InterfaceRead ReadInterfaceBmp(InterfaceImage& image, const char* path, uint32_t bytesPerPixel,
                               ImageFault& fault) {
    std::vector<uint8_t> file;
    BmpLayout bmp;
    if (!ReadDataFile(path, file)) return InterfaceRead::NotOpened;
    if (!ParseBmp(file, bmp, fault)) return InterfaceRead::Refused;
    // Freeing only after ParseBmp accepts the file is what leaves a refused image unchanged.
    ReleaseInterfaceImage(image);
    const size_t w = size_t(bmp.width), h = size_t(bmp.height);
    image.pixels = static_cast<uint8_t*>(AllocCounted(w * h * bytesPerPixel));
    image.width = bmp.width;
    image.height = bmp.height;
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* p = file.data() + bmp.firstRow + row * bmp.rowStride;
        size_t outRow = h - 1 - row;
        for (size_t x = 0; x < w; ++x, p += 3) {
            if (bytesPerPixel == 4) {
                reinterpret_cast<uint32_t*>(image.pixels)[outRow * w + x] =
                    uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            } else {
                reinterpret_cast<uint16_t*>(image.pixels)[outRow * w + x] =
                    uint16_t((p[2] & 0xF8) << 7 | (p[1] & 0xF8) << 2 | p[0] >> 3);
            }
        }
    }
    return InterfaceRead::Done;
}

// The font is copied texel for texel: only a 16-bit (or 15-bit) file is read.
InterfaceRead ReadInterfaceTga(InterfaceImage& image, const char* path, ImageFault& fault) {
    std::vector<uint8_t> file;
    TgaLayout tga;
    if (!ReadDataFile(path, file)) return InterfaceRead::NotOpened;
    if (!ParseTga(file, tga, fault)) return InterfaceRead::Refused;
    // ParseTga accepts 32-bit files, so this reader refuses them itself.
    if (tga.fileBytesPerPixel != 2) {
        Fault(fault, true, "%d-bit TGA; only 16-bit is read here", int(tga.depth));
        return InterfaceRead::Refused;
    }
    // The old pixels are freed only once the file has passed every check.
    ReleaseInterfaceImage(image);
    const size_t w = size_t(tga.width), h = size_t(tga.height);
    image.pixels = static_cast<uint8_t*>(AllocCounted(w * h * 2));
    image.width = tga.width;
    image.height = tga.height;
    for (size_t row = 0; row < h; ++row)
        std::memcpy(image.pixels + (h - 1 - row) * w * 2, file.data() + tga.firstPixel + row * w * 2,
                    w * 2);
    return InterfaceRead::Done;
}

// The console wall and the font cannot be done without: a file that opened but cannot be
// read stops the program naming it as damaged, so the user looks at the file, not the disk.
void HaltUnlessRead(InterfaceRead result, const char* path, const ImageFault& fault) {
    // A Done result passes through both tests without effect.
    if (result == InterfaceRead::NotOpened) AbnormalHalt("Error opening file\n%s.", path);
    if (result == InterfaceRead::Refused) AbnormalHalt("%s\n%s (%s).", FaultKind(fault), path, fault.reason);
}

} // namespace

void LoadBmpRgb555(InterfaceImage& image, const char* path) {
    ImageFault fault;
    HaltUnlessRead(ReadInterfaceBmp(image, path, 2, fault), path, fault);
}

void LoadBmp32(InterfaceImage& image, const char* path) {
    ImageFault fault;
    InterfaceRead result = ReadInterfaceBmp(image, path, 4, fault);
    // Unlike LoadBmpRgb555, this only logs, and the image keeps whatever it held.
    if (result == InterfaceRead::NotOpened) printlogef("Error opening file\n%s.", path);
    if (result == InterfaceRead::Refused) printlogef("%s: %s (%s)\n", FaultKind(fault), path, fault.reason);
}

void LoadTga16(InterfaceImage& image, const char* path) {
    ImageFault fault;
    HaltUnlessRead(ReadInterfaceTga(image, path, fault), path, fault);
}

void ReleaseInterfaceImage(InterfaceImage& image) {
    FreeCounted(image.pixels);
    // The width and height are left as they were.
    image.pixels = nullptr;
}
