/*
 * Tests the image loaders that turn TGA and BMP files into TextureImage mip chains or
 * InterfaceImage pixels, along with the 16-bit packing, dither and mip helpers. Each case writes a
 * file with the kdata image writers, sets RenderVars.bits32textures or loadwithdither as needed,
 * loads into the reused image_ member and checks format, texels and errors.log. A file the texture
 * loaders cannot read leaves a 32-wide A4R4G4B4 placeholder and a log line, while LoadBmpRgb555
 * and LoadTga16 halt with a message that EXPECT_HALT matches. TearDown releases image_ before
 * ResourceTest's TearDown runs.
 */
#include <cstring>
#include <string>
#include <utility>

#include "tools/kdata/image_writer.h"
#include "core/core.h"
#include "world_test_support.h"
#include "world/texture_image_local.h"

namespace {

using test::ResourceTest;

class TextureImageTest : public ResourceTest {
protected:
    TextureImage image_;
    void TearDown() override {
        ReleaseTextureImage(image_);
        ResourceTest::TearDown();
    }
    // Views the loaded pixel bytes as 16- or 32-bit texels, whichever format the load chose.
    const uint16_t* T16() const { return reinterpret_cast<const uint16_t*>(image_.pixels); }
    const uint32_t* T32() const { return reinterpret_cast<const uint32_t*>(image_.pixels); }
};

TEST_F(TextureImageTest, DepthDescriptorAndSettingChooseTheFormat) {
    // With bits32textures off, a 32-bit file becomes A4R4G4B4 only when its descriptor is exactly
    // 8, and 0 or 0x28 give A1R5G5B5; with it on, a 32-bit file becomes A8R8G8B8 at 4 bytes, while
    // a 16-bit file stays at 2 bytes whatever the setting.
    struct Case {
        int depth;
        uint8_t descriptor;
        int bits32;
        uint32_t bpp, format;
    } cases[] = {
        {32, 8, 0, 2, kFormatA4R4G4B4},  {32, 0x28, 0, 2, kFormatA1R5G5B5},
        {32, 0, 0, 2, kFormatA1R5G5B5},  {32, 8, 1, 4, kFormatA8R8G8B8},
        {32, 0, 1, 4, kFormatA8R8G8B8},  {16, 8, 0, 2, kFormatA4R4G4B4},
        {16, 0, 1, 2, kFormatA1R5G5B5},  {16, 0x28, 1, 2, kFormatA1R5G5B5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = c.depth == 32
                                        ? kdata::TgaFile32(4, 4, c.descriptor, std::vector<uint32_t>(16, 0x80FFFFFF))
                                        : kdata::TgaFile16(4, 4, c.descriptor, std::vector<uint16_t>(16, 0x7FFF));
        dir_.Write("t.tga", file);
        RenderVars.bits32textures = c.bits32;
        // Set to 9 so the check below shows the load clears it.
        image_.deviceSlot = 9;
        LoadTga(image_, "t.tga");
        EXPECT_EQ(image_.bytesPerPixel, c.bpp) << c.depth << " " << int(c.descriptor);
        EXPECT_EQ(image_.format, c.format) << c.depth << " " << int(c.descriptor);
        EXPECT_EQ(image_.deviceSlot, 0u);
        EXPECT_EQ(image_.width, 4);
        // 4 x 4 gives the levels 4 x 4, 2 x 2 and 1 x 1.
        EXPECT_EQ(image_.levelCount, 3u);
    }
}

TEST_F(TextureImageTest, ReductionPacksChannelsAndAlphaRules) {
    // Top-left texel: alpha 0x50 (> 64), bottom-right texel: alpha 0x20, others black/clear.
    std::vector<uint32_t> texels = {0x50F80800, 0x00000000, 0x00000000, 0x20081018};
    dir_.Write("a.tga", kdata::TgaFile32(2, 2, 0x28, texels));
    LoadTga(image_, "a.tga");
    ASSERT_EQ(image_.format, kFormatA1R5G5B5);
    // Rows are stored top first; without an alpha channel every non-zero texel is opaque.
    EXPECT_EQ(T16()[0], 0x8000 | 31 << 10 | 1 << 5 | 0);
    EXPECT_EQ(T16()[1], 0);
    // 0x20081018 gives red 1, green 2 and blue 3; its alpha of 0x20 leaves only the set top bit.
    EXPECT_EQ(T16()[3], 0x8000 | 1 << 10 | 2 << 5 | 3);

    dir_.Write("b.tga", kdata::TgaFile32(2, 2, 8, texels));
    LoadTga(image_, "b.tga");
    ASSERT_EQ(image_.format, kFormatA4R4G4B4);
    // The top four bits of each channel: alpha 5, red 15, green and blue 0.
    EXPECT_EQ(T16()[0], 0x5 << 12 | 0xF << 8 | 0x0 << 4 | 0x0);
    EXPECT_EQ(T16()[3], 0x2 << 12 | 0x0 << 8 | 0x1 << 4 | 0x1);

    // 32-bit without alpha: alpha 0xFF where any channel reaches 8, near-black stays clear.
    RenderVars.bits32textures = 1;
    dir_.Write("c.tga", kdata::TgaFile32(2, 2, 0, {0x00070707, 0x00080000, 0x01000000, 0}));
    LoadTga(image_, "c.tga");
    EXPECT_EQ(T32()[0], 0x00070707u);
    EXPECT_EQ(T32()[1], 0xFF080000u);
    // A texel whose only non-zero byte is its alpha also comes out opaque black, while the
    // all-zero texel stays 0.
    EXPECT_EQ(T32()[2], 0xFF000000u);
    EXPECT_EQ(T32()[3], 0u);
}

TEST_F(TextureImageTest, DitherRoundsUpAgainstTheRuntimeGenerator) {
    // Without loadwithdither the channel is truncated: 0x87 >> 3 is 16.
    EXPECT_EQ(DitherChannel(0x87, 5), 0x10u);
    RenderVars.loadwithdither = 1;
    RuntimeSeedRandom(1);
    EXPECT_EQ(DitherChannel(0x87, 5), 0x11u);  // first draw 41
    RuntimeSeedRandom(0xF01BF641);              // next draw 32767
    EXPECT_EQ(DitherChannel(0x87, 5), 0x10u);
    // 0x80 is an exact step of 8, so no draw rounds it up; 0xFF stays at the top value of 5 or 4
    // bits.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(DitherChannel(0x80, 5), 0x10u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(DitherChannel(0xFF, 5), 31u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(DitherChannel(0xFF, 4), 15u);
    // Seeded loads give the same pixels.
    std::vector<uint32_t> texels(64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x030507);
    dir_.Write("d.tga", kdata::TgaFile32(8, 8, 0, texels));
    // Reseeding with the same value before each load must reproduce all 64 texels, 128 bytes.
    RuntimeSeedRandom(7);
    LoadTga(image_, "d.tga");
    std::vector<uint16_t> first(T16(), T16() + 64);
    RuntimeSeedRandom(7);
    LoadTga(image_, "d.tga");
    EXPECT_EQ(std::memcmp(first.data(), T16(), 128), 0);
}

TEST_F(TextureImageTest, MipsCombineDiagonalTexelsAndStayInside) {
    // 2 x 2: the 1 x 1 level comes from (0, 0) and (1, 1).
    uint16_t t2[2 * 2 + 1] = {0x8000 | 10 << 10, 0x7FFF, 0x7FFF, 0x8000 | 20 << 10 | 3};
    // The array holds one slot past the 2 x 2 image for the 1 x 1 level; two levels result.
    EXPECT_EQ(BuildMips16(t2, 2, 2), 2u);
    // Red 10 and 20 average to 15; blue 0 and 3 give 2, rounding up.
    EXPECT_EQ(t2[4], 0x8000 | 15 << 10 | 0 << 5 | 2);
    // A zero texel stays zero whatever its neighbour.
    uint16_t z[5] = {0, 0x7FFF, 0x7FFF, 0x7FFF, 0x1234};
    BuildMips16(z, 2, 2);
    EXPECT_EQ(z[4], 0);
    // A zero diagonal neighbour takes the first texel's value.
    uint32_t t32[5] = {0x80102030, 0, 0, 0, 0};
    BuildMips32(t32, 2, 2);
    EXPECT_EQ(t32[4], 0x80102030u);

    // Thin images: the chain is sized from the real levels (4 x 1 needs 7 texels).
    uint32_t levels = 0;
    // 4 x 1 shrinks to 2 x 1 and 1 x 1: 4 + 2 + 1 = 7 texels of 2 bytes.
    EXPECT_EQ(MipChainBytes(4, 1, 2, kMaxMips16, &levels), 14u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(MipChainBytes(4096, 4096, 4, kMaxMips32, &levels) / 4,
              4096u * 4096 + 2048 * 2048 + 1024 * 1024 + 512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 +
                  32 * 32 + 16 * 16 + 8 * 8 + 4 * 4);
    EXPECT_EQ(levels, 11u);  // capped at ten levels below the full one
    RenderVars.bits32textures = 1;
    std::vector<uint32_t> row(256, 0x00FFFFFF);
    dir_.Write("thin.bmp", kdata::BmpFile24(256, 1, row));
    LoadBmp(image_, "thin.bmp");
    // A 256-wide row has levels 256 down to 1, nine of them; the 1 x 1 level starts after the 510
    // texels of the others, and the white texel gains alpha 0xFF.
    EXPECT_EQ(image_.levelCount, 9u);
    EXPECT_EQ(T32()[256 + 128 + 64 + 32 + 16 + 8 + 4 + 2], 0xFFFFFFFFu);  // the 1 x 1 level
}

TEST_F(TextureImageTest, BmpRowsAreFlippedAndConverted) {
    std::vector<uint32_t> texels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0x102030, 0x080808};
    dir_.Write("w.bmp", kdata::BmpFile24(3, 2, texels));  // rows of 9 bytes: padded
    LoadBmp(image_, "w.bmp");
    ASSERT_EQ(image_.format, kFormatA1R5G5B5);
    // BMP stores rows bottom first, yet loaded texel 0 is the first one listed, red; texel 3 is
    // black and clear, texel 4 (0x102030) has 5-bit channels 2, 4 and 6.
    EXPECT_EQ(T16()[0], 0x8000 | 31 << 10);
    EXPECT_EQ(T16()[2], 0x8000 | 31);
    EXPECT_EQ(T16()[3], 0);
    EXPECT_EQ(T16()[4], 0x8000 | 2 << 10 | 4 << 5 | 6);

    InterfaceImage ui;
    LoadBmpRgb555(ui, "w.bmp");
    // LoadBmpRgb555 packs the same channels without the 0x8000 alpha bit.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(ui.pixels)[4], 2 << 10 | 4 << 5 | 6);
    LoadBmp32(ui, "w.bmp");
    // LoadBmp32 keeps 0x080808 as it is, with no alpha added.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(ui.pixels)[5], 0x080808u);
    LoadBmp32(ui, "missing.bmp");  // unchanged, one line in errors.log
    EXPECT_EQ(ui.width, 3);
    EXPECT_NE(dir_.Read("errors.log").find("Error opening file\nmissing.bmp."), std::string::npos);
    // Where LoadBmp32 logs the missing file, LoadBmpRgb555 halts with the message.
    EXPECT_HALT(LoadBmpRgb555(ui, "missing.bmp"), "Error opening file\nmissing.bmp.");

    dir_.Write("f.tga", kdata::TgaFile16(2, 2, 0, {1, 2, 3, 4}));
    LoadTga16(ui, "f.tga");
    EXPECT_EQ(reinterpret_cast<uint16_t*>(ui.pixels)[3], 4);
    EXPECT_HALT(LoadTga16(ui, "none.tga"), "Error opening file\nnone.tga.");
    ReleaseInterfaceImage(ui);
}

TEST_F(TextureImageTest, MissingOrDamagedFilesGiveThePlaceholder) {
    std::vector<uint8_t> huge = kdata::TgaFile32(2, 2, 0, {1, 2, 3, 4});
    // Bytes 12 and 13 of a TGA header hold the width.
    huge[12] = 0xFF, huge[13] = 0xFF;  // 65535 wide: sizes beyond the limit
    std::vector<uint8_t> truncated = kdata::TgaFile32(16, 16, 0, std::vector<uint32_t>(256, 1));
    // Five bytes short of the 16 x 16 texels.
    truncated.resize(truncated.size() - 5);
    std::vector<uint8_t> badBmp = kdata::BmpFile24(4, 4, std::vector<uint32_t>(16, 1));
    // Bytes 22 to 25 of a BMP hold the height.
    badBmp[22] = 0xFF, badBmp[23] = 0xFF, badBmp[24] = 0xFF, badBmp[25] = 0xFF;  // height -1
    std::vector<uint8_t> shortBmp = kdata::BmpFile24(4, 4, std::vector<uint32_t>(16, 1));
    // 60 bytes: the 54 bytes of headers and only 6 pixel bytes.
    shortBmp.resize(60);
    dir_.Write("huge.tga", huge);
    dir_.Write("trunc.tga", truncated);
    dir_.Write("neg.bmp", badBmp);
    dir_.Write("short.bmp", shortBmp);
    dir_.Write("tiny.tga", std::string("abc"));
    const char* names[] = {"nothere.tga", "huge.tga", "trunc.tga", "neg.bmp", "short.bmp", "tiny.tga"};
    for (const char* name : names) {
        if (std::strstr(name, ".bmp")) LoadBmp(image_, name);
        else LoadTga(image_, name);
        EXPECT_EQ(image_.width, 32) << name;
        EXPECT_EQ(image_.format, kFormatA4R4G4B4) << name;
        // Byte 4095 of the placeholder is checked as 0xFE after every failed load.
        EXPECT_EQ(image_.pixels[4095], 0xFE) << name;
        EXPECT_NE(dir_.Read("errors.log").find(name), std::string::npos) << name;
    }
    EXPECT_NE(dir_.Read("errors.log").find("Error opening file: nothere.tga"), std::string::npos);
}

// Layouts image tools write: each loads exactly as its plain form does, or is refused with the
// placeholder and a line naming the file and the reason; none loads as noise.
TEST_F(TextureImageTest, ImageLayoutsLoadRightOrAreRefused) {
    std::vector<uint32_t> texels;
    // Alpha 0x80 on every texel, with colours that differ from texel to texel.
    for (uint32_t i = 0; i < 8 * 8; ++i) texels.push_back(0x80000000u | i * 0x00030507u);
    const std::vector<uint8_t> pixels32 = kdata::TgaPixels32(8, 8, texels);
    auto tga = [](uint8_t type, uint8_t depth, std::vector<uint8_t> data) {
        // Each layout is 8 x 8 with a descriptor of 8.
        return kdata::TgaDesc(8, 8, type, depth, 8, std::move(data));
    };
    // An image id field, and on the next file a five-entry colour map ahead of true-colour pixels,
    // both of which the loader must step over to reach the pixels.
    kdata::TgaFileDesc withId = tga(2, 32, pixels32);
    withId.id = {'m', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'a', ' ', 't', 'o', 'o', 'l'};
    kdata::TgaFileDesc withMap = tga(2, 32, pixels32);
    withMap.id = {'x'};
    withMap.colourMapType = 1;
    withMap.colourMap = std::vector<uint8_t>(5 * 3, 0x44);
    // Type 1 is colour-mapped with a 256-entry map, and type 9 the same run-length encoded; both
    // are refused.
    kdata::TgaFileDesc mapped = tga(1, 8, std::vector<uint8_t>(64, 3));
    mapped.colourMapType = 1;
    mapped.colourMap = std::vector<uint8_t>(256 * 3, 0x77);
    kdata::TgaFileDesc mappedRle = mapped;
    mappedRle.imageType = 9;
    mappedRle.imageData = kdata::TgaRunLength(mapped.imageData, 1);
    std::vector<uint8_t> pixels16(8 * 8 * 2, 0x5A);

    const std::vector<uint8_t> plain32 = kdata::TgaFile(tga(2, 32, pixels32));
    const std::vector<uint8_t> plain16 = kdata::TgaFile(tga(2, 16, pixels16));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const std::vector<uint8_t>* sameAs;  // loads exactly as this one; null: refused
        const char* line;
    } cases[] = {
        {"id.tga", kdata::TgaFile(withId), &plain32, nullptr},
        {"map.tga", kdata::TgaFile(withMap), &plain32, nullptr},
        {"depth15.tga", kdata::TgaFile(tga(2, 15, pixels16)), &plain16, nullptr},
        {"rle.tga", kdata::TgaFile(tga(10, 32, kdata::TgaRunLength(pixels32, 4))), nullptr,
         "Unsupported image file: rle.tga (run-length encoded TGA)"},
        {"mapped.tga", kdata::TgaFile(mapped), nullptr, "Unsupported image file: mapped.tga (colour-mapped TGA)"},
        {"mappedrle.tga", kdata::TgaFile(mappedRle), nullptr,
         "Unsupported image file: mappedrle.tga (run-length encoded colour-mapped TGA)"},
        {"grey.tga", kdata::TgaFile(tga(3, 8, std::vector<uint8_t>(64 * 2, 9))), nullptr,
         "Unsupported image file: grey.tga (grey TGA)"},
        {"greyrle.tga", kdata::TgaFile(tga(11, 8, kdata::TgaRunLength(std::vector<uint8_t>(64, 9), 1))), nullptr,
         "Unsupported image file: greyrle.tga (run-length encoded grey TGA)"},
        {"rgb24.tga", kdata::TgaFile(tga(2, 24, std::vector<uint8_t>(64 * 3, 0x33))), nullptr,
         "Unsupported image file: rgb24.tga (24-bit TGA; only 16- and 32-bit are read)"},
        {"empty.tga", kdata::TgaFile(tga(0, 32, pixels32)), nullptr,
         "Unsupported image file: empty.tga (TGA without image data)"},
        {"type7.tga", kdata::TgaFile(tga(7, 32, pixels32)), nullptr, "Unsupported image file: type7.tga (TGA image type 7)"},
        {"idcut.tga",
         [&] {
             kdata::TgaFileDesc d = withId;
             d.imageData.resize(d.imageData.size() - 1);
             return kdata::TgaFile(d);
         }(),
         nullptr, "Damaged image file: idcut.tga (pixels cut short)"},
    };
    // Every layout is tried with both the 16- and the 32-bit texture setting.
    for (int bits32 = 0; bits32 < 2; ++bits32) {
        RenderVars.bits32textures = bits32;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bits32 ? " 32-bit" : " 16-bit"));
            dir_.Write("errors.log", std::string());
            dir_.Write(c.name, c.file);
            LoadTga(image_, c.name);
            if (!c.sameAs) {
                EXPECT_EQ(image_.width, 32);
                EXPECT_EQ(image_.pixels[4095], 0xFE);
                EXPECT_NE(dir_.Read("errors.log").find(c.line), std::string::npos) << dir_.Read("errors.log");
                continue;
            }
            TextureImage plain;
            dir_.Write("plain.tga", *c.sameAs);
            // The plain file loads into a second image so format, level count and the whole chain
            // can be compared.
            LoadTga(plain, "plain.tga");
            ASSERT_EQ(image_.width, 8);
            EXPECT_EQ(image_.format, plain.format);
            EXPECT_EQ(image_.levelCount, plain.levelCount);
            // 8 x 8 has three levels below it whatever the format's cap.
            EXPECT_EQ(std::memcmp(image_.pixels, plain.pixels, MipChainBytes(8, 8, plain.bytesPerPixel, 3, nullptr)), 0);
            ReleaseTextureImage(plain);
            EXPECT_EQ(dir_.Read("errors.log"), "");
        }
    }

    // The font reader takes the same layouts, and a file that opened but cannot be read is
    // named as damaged or unsupported, not as a file that did not open.
    InterfaceImage ui;
    dir_.Write("font_id.tga", kdata::TgaFile([&] {
                   kdata::TgaFileDesc d = tga(2, 16, pixels16);
                   d.id = {1, 2, 3};
                   // 16-bit rows are 16 bytes, so byte 18 is the low byte of texel 1 in file row
                   // 1; LoadTga16 puts that row sixth from the top, and with the high byte 0x5A
                   // the texel reads 0x5A11.
                   d.imageData[18] = 0x11;  // file row 1 (the second from the bottom), texel 1
                   return d;
               }()));
    LoadTga16(ui, "font_id.tga");
    EXPECT_EQ(reinterpret_cast<uint16_t*>(ui.pixels)[6 * 8 + 1], 0x5A11);
    // rle.tga is still on disk from the case loop.
    EXPECT_HALT(LoadTga16(ui, "rle.tga"), "Unsupported image file\nrle.tga (run-length encoded TGA).");
    dir_.Write("font32.tga", plain32);
    EXPECT_HALT(LoadTga16(ui, "font32.tga"), "Unsupported image file\nfont32.tga (32-bit TGA; only 16-bit is read here).");
    EXPECT_HALT(LoadTga16(ui, "idcut.tga"), "Damaged image file\nidcut.tga (pixels cut short).");
    EXPECT_EQ(ui.width, 8);  // a refused file leaves the image as it was
    ReleaseInterfaceImage(ui);
}

TEST_F(TextureImageTest, BmpLayoutsLoadRightOrAreRefused) {
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 5 * 3; ++i) texels.push_back(i * 0x00070503u);
    const std::vector<uint8_t> plain = kdata::BmpFile24(5, 3, texels);
    // The pixel bytes of the plain file, for the other layouts.
    const std::vector<uint8_t> rows(plain.begin() + 54, plain.end());
    // Builds a 5 x 3 file with the given height, bits, compression and header size around the
    // plain file's pixel bytes; 8-bit files also get a 256-entry palette.
    auto bmp = [&](int32_t height, uint16_t bits, uint32_t compression, uint32_t infoSize) {
        kdata::BmpFileDesc d = kdata::BmpDesc(5, height, bits, compression, infoSize, rows);
        if (bits == 8) d.palette = std::vector<uint8_t>(256 * 4, 0x20);
        return kdata::BmpFile(d);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* line;  // null: loads as the plain file
    } cases[] = {
        {"v5.bmp", bmp(3, 24, 0, 124), nullptr},
        {"rgb32.bmp", bmp(3, 32, 0, 40), "Unsupported image file: rgb32.bmp (32-bit BMP; only 24-bit is read)"},
        {"fields.bmp", bmp(3, 32, 3, 124), "Unsupported image file: fields.bmp (32-bit BMP; only 24-bit is read)"},
        {"pal8.bmp", bmp(3, 8, 0, 40), "Unsupported image file: pal8.bmp (8-bit BMP; only 24-bit is read)"},
        {"rle8.bmp", bmp(3, 8, 1, 40), "Unsupported image file: rle8.bmp (8-bit BMP; only 24-bit is read)"},
        {"packed24.bmp", bmp(3, 24, 1, 40), "Unsupported image file: packed24.bmp (compressed BMP (method 1))"},
        {"topdown.bmp", bmp(-3, 24, 0, 40), "Unsupported image file: topdown.bmp (BMP stored top-down)"},
        {"core.bmp", bmp(3, 24, 0, 12), "Unsupported image file: core.bmp (BMP with a 12-byte information header)"},
        {"notbmp.bmp", kdata::TgaFile32(2, 2, 0, {1, 2, 3, 4}), "Damaged image file: notbmp.bmp (not a BMP file)"},
    };
    // Four bytes a texel, so the 5 x 3 reference is 60 bytes to compare.
    RenderVars.bits32textures = 1;
    TextureImage reference;
    dir_.Write("plain.bmp", plain);
    LoadBmp(reference, "plain.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write("errors.log", std::string());
        dir_.Write(c.name, c.file);
        LoadBmp(image_, c.name);
        // A fresh InterfaceImage for each case, so a refusal shows as null pixels.
        InterfaceImage ui;
        LoadBmp32(ui, c.name);
        if (c.line) {
            EXPECT_EQ(image_.width, 32);
            EXPECT_EQ(ui.pixels, nullptr);
            // Once from the texture loader, once from the sky gradient loader.
            const std::string log = dir_.Read("errors.log");
            const size_t first = log.find(c.line);
            EXPECT_NE(first, std::string::npos) << log;
            EXPECT_NE(log.find(c.line, first + 1), std::string::npos) << log;
            // The halt message is the log line with its colon and space turned into a line break
            // and a full stop added.
            std::string halt = std::string(c.line) + ".";
            halt.replace(halt.find(": "), 2, "\n");
            EXPECT_HALT(LoadBmpRgb555(ui, c.name), halt);
        } else {
            EXPECT_EQ(std::memcmp(image_.pixels, reference.pixels, 5 * 3 * 4), 0);
            ASSERT_NE(ui.pixels, nullptr);
            // Texel 7 comes back as written, with no alpha added.
            EXPECT_EQ(reinterpret_cast<uint32_t*>(ui.pixels)[7], texels[7]);
            EXPECT_EQ(dir_.Read("errors.log"), "");
        }
        ReleaseInterfaceImage(ui);
    }
    ReleaseTextureImage(reference);
}

TEST(TextureHelpers, AverageColorAndAlphaBits) {
    uint16_t t[2] = {31 << 10 | 1, 1 << 5};
    uint32_t r = 0, g = 0, b = 0;
    // Each channel is widened from 5 to 8 bits and averaged over the count: red 31 * 8 / 2 = 124,
    // green and blue 1 * 8 / 2 = 4.
    AverageColor16(t, 2, r, g, b);
    EXPECT_EQ(r, 124u);
    EXPECT_EQ(g, 4u);
    EXPECT_EQ(b, 4u);
    // A count of 0 leaves the outputs as they were.
    AverageColor16(t, 0, r, g, b);
    EXPECT_EQ(r, 124u);
    // t[1] is non-zero and gains the 0x8000 bit.
    SetAlphaBits(t, 2);
    EXPECT_EQ(t[1], 0x8000 | 1 << 5);
}

} // namespace
