// The 2D layer on the OpenGL device, read back through a screenshot file: text drawn with
// the font appears where its layout puts it, and the file's first row is the screen's
// bottom row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "gl_screen.h"
#include "render/display.h"
#include "render/bitmap_font_local.h"
#include "render/device_state_local.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/screenshots_local.h"
#include "support/test_support.h"
#include "tools/kdata/image_writer.h"
#include "world/world.h"

namespace {

constexpr int kW = test::GlScreen::kWidth, kH = test::GlScreen::kHeight;

class Screen2DGlTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "GL golden tests run in the normal build only";
#endif
        ASSERT_TRUE(screen_.Open());
        folder_.Write("render.log", "");
        // Glyph 'A': the left half of its cell opaque white, the right half transparent.
        std::vector<uint16_t> font(256 * 256, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) font[size_t(64 + y) * 256 + 16 + x] = 0xFFFF;
        folder_.Write("data/textures/interface/newfont.tga", kdata::TgaFile16(256, 256, 0x20, font));
        screen_.Start();
    }
    void TearDown() override { screen_.Close(); }
    static uint32_t Pixel(const std::string& bmp, int x, int y) { return test::GlScreen::Pixel(bmp, x, y); }
    test::TempFolder folder_;
    test::GlScreen screen_;
};

TEST_F(Screen2DGlTest, TextAppearsWhereTheLayoutPutsIt) {
    d3dSetClearColor(0xFF000080u);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetRenderMode(kBlendReplace);
    DrawFontText(8.0f, 4.0f, "AA", 0xFFFFFFFFu, FontSizeWord(16, 16), 1);
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = folder_.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    struct Probe {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {10, 6, 0xFFFFFF}, {15, 19, 0xFFFFFF}, {26, 10, 0xFFFFFF},  // left halves of the two cells
        {20, 10, 0x000080}, {36, 10, 0x000080},                     // transparent right halves
        {10, 30, 0x000080}, {50, 40, 0x000080},                     // below the text
    };
    for (const Probe& p : probes) {
        const uint32_t got = Pixel(bmp, p.x, p.y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), 8)
                << p.x << "," << p.y << std::hex << " got " << got;
    }
}

} // namespace
