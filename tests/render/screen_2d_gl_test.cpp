// The 2D layer on the OpenGL device, read back through a screenshot file: text drawn with
// the font appears where its layout puts it, and the file's first row is the screen's
// bottom row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "render/display.h"
#include "platform/platform.h"
#include "render/bitmap_font_local.h"
#include "render/gl_fixture.h"
#include "render/device_state_local.h"
#include "render/loading_screen_local.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/screenshots_local.h"
#include "support/test_support.h"
#include "tools/kdata/image_writer.h"
#include "world/world.h"

namespace {

class Screen2DGlTest : public GlRenderTest {
protected:
    // Glyph 'A': the left half of its cell opaque white, the right half transparent.
    void BeforeStart() override {
        std::vector<uint16_t> font(256 * 256, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) font[size_t(64 + y) * 256 + 16 + x] = 0xFFFF;
        folder_.Write("data/textures/interface/newfont.tga", kdata::TgaFile16(256, 256, 0x20, font));
    }
};

TEST_F(Screen2DGlTest, TextAppearsWhereTheLayoutPutsIt) {
    d3dSetClearColor(0xFF000080u);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetRenderMode(kBlendReplace);
    DrawFontText(8.0f, 4.0f, "AA", 0xFFFFFFFFu, FontSizeWord(16, 16), 1);
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = folder_.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {
        {10, 6, 0xFFFFFF}, {15, 19, 0xFFFFFF}, {26, 10, 0xFFFFFF},  // left halves of the two cells
        {20, 10, 0x000080}, {36, 10, 0x000080},                     // transparent right halves
        {10, 30, 0x000080}, {50, 40, 0x000080},                     // below the text
    }, 8);
}

} // namespace
