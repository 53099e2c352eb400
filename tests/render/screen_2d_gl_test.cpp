// The 2D layer on the OpenGL device, read back through a screenshot file: text drawn with
// the font appears where its layout puts it, and the file's first row is the screen's
// bottom row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "render/display.h"
#include "render/bitmap_font_local.h"
#include "render/device_state_local.h"
#include "render/gl_fixture.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/screenshots_local.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

class Screen2DGlTest : public GlRenderTest {
protected:
    void BeforeStart() override { WriteFontGlyph('A', 8); }  // left half opaque, right half transparent
};

TEST_F(Screen2DGlTest, TextAppearsWhereTheLayoutPutsIt) {
    d3dSetClearColor(0xFF000080u);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetRenderMode(kBlendReplace);
    DrawFontText(8.0f, 4.0f, "AA", 0xFFFFFFFFu, FontSizeWord(16, 16), 1);
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = ReadShot("gl0001.BMP");
    ASSERT_FALSE(bmp.empty());
    ExpectPixels(bmp,
                 {
                     {10, 6, 0xFFFFFF}, {15, 19, 0xFFFFFF}, {26, 10, 0xFFFFFF},  // left halves of the two cells
                     {20, 10, 0x000080}, {36, 10, 0x000080},                     // transparent right halves
                     {10, 30, 0x000080}, {50, 40, 0x000080},                     // below the text
                 },
                 8);
}

} // namespace
