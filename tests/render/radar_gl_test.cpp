// The radar on the OpenGL device, read back through a screenshot file: the terrain overview
// fills the radar's square around the camera, and a character appears as a dot where its
// map position falls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "render/gl_fixture.h"
#include "render/render.h"
#include "render/render_presets_local.h"
#include "render/screenshots_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "tools/kdata/image_writer.h"

namespace {

class RadarGlTest : public GlRenderTest {
protected:
    void BeforeStart() override {
        WriteFontGlyph(2, 16);  // the radar's dot: its whole cell opaque white
        // A black view cone adds nothing.
        folder.Write("data/textures/interface/rview1a.bmp", kdata::BmpFile24(16, 16, std::vector<uint32_t>(256, 0)));
        test::ResetScriptState();
        // The overview: the west half of the map red, the east half green.
        overview_.assign(512 * 512, 0);
        for (int z = 0; z < 512; ++z)
            for (int x = 0; x < 512; ++x) overview_[size_t(z) * 512 + x] = x < 256 ? 0xFC00 : 0x83E0;
        savedBuffer_ = TerrainColorBuffer;
        TerrainColorBuffer = reinterpret_cast<uint8_t*>(overview_.data());
        savedCamera_ = Camera;
        savedCharacter_ = Characters[0];
        savedCount_ = CharacterCount;
        saved_ = true;
    }
    void TearDown() override {
        GlRenderTest::TearDown();
        if (!saved_) return;
        TerrainColorBuffer = savedBuffer_;
        Camera = savedCamera_;
        Characters[0] = savedCharacter_;
        CharacterCount = savedCount_;
        test::ResetScriptState();
    }
    std::vector<uint16_t> overview_;
    bool saved_ = false;
    uint8_t* savedBuffer_ = nullptr;
    CameraRecord savedCamera_;
    Character savedCharacter_;
    int32_t savedCount_ = 0;
};

TEST_F(RadarGlTest, TheMapWindowAndACharacterDotLandWhereTheyBelong) {
    // The camera at the map's centre; zoom 0 shows 24/256 of the map across the square.
    Camera.position = {131072.0f, 0.0f, 131072.0f};
    Camera.yaw = 0.0f;
    SetEngineFloat(EngineVarIndexes.guiMapScale, -5.0f);
    SetEngineFloat(EngineVarIndexes.guiMapChview, 2.0f);
    // A character at three quarters across and a quarter down the window: pixel (48, 12).
    Characters[0].aiState = 1;
    Characters[0].health = 100.0f;
    Characters[0].position = {137216.0f, 0.0f, 124928.0f};
    CharacterCount = 1;

    d3dSetClearColor(0xFF000000u);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetRenderMode(kBlendReplace);
    DrawRadar(0.0f, 0.0f, float(kW), float(kH));
    EXPECT_EQ(EngineFloat(EngineVarIndexes.guiMapScale), 0.0f);  // stored back inside 0..50
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = ReadShot("gl0001.BMP");
    ASSERT_FALSE(bmp.empty());
    auto channel = [&](int x, int y, int shift) { return int((Pixel(bmp, x, y) >> shift) & 0xFF); };
    // The map's grey-tinted halves: red left of the camera's column, green right of it.
    for (int y : {4, 24, 44}) {
        EXPECT_GT(channel(10, y, 16), 80) << y;
        EXPECT_LT(channel(10, y, 8), 20) << y;
        EXPECT_LT(channel(54, y, 16), 20) << y;
        EXPECT_GT(channel(54, y, 8), 80) << y;
    }
    // The dot (5 x 5 from (44, 8)) on the green half turns it red; beside it the green stays.
    EXPECT_GT(channel(46, 10, 16), 40);
    EXPECT_LT(channel(46, 10, 8), channel(40, 10, 8) - 20);
    EXPECT_LT(channel(40, 10, 16), 20);
}

} // namespace
