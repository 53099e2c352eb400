// Models and sprites on the OpenGL device, read back through a screenshot file: a vertex-lit
// model with the sun from one side and a screen sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/model_drawing_local.h"
#include "render/model_mesh_fixture.h"
#include "render/scene_local.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kClearColour = 0x000000u;

class ModelDrawingGlTest : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        if (!started_) return;
        RenderVars.view = 40;
        LookAlongMinusZ();
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        d3dSetClearColor(0xFF000000u | kClearColour);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        // Untextured: the vertex colours alone.
        DeviceState.device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
        d3dSetTexture(0, nullptr);
    }
    void TearDown() override {
        ModelBeingDrawn = nullptr;
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        Camera = CameraRecord{};
        GlRenderTest::TearDown();
    }
    std::string Shot() {
        EXPECT_TRUE(TakeScreenshot("gl"));
        return folder.Read("gl0001.BMP");
    }
};

// Two panels turned 45 degrees toward each other's side, the sun shining straight onto the
// left one: the left panel gets the colour plus its full swing (held at 196), the right one,
// edge-on to the sun, the colour minus it.
TEST_F(ModelDrawingGlTest, SunLitSideIsBrighterByTheSwing) {
    test::MeshModel panels({{-60, -30, -70}, {-60, 30, -70}, {-20, 30, -110}, {-20, -30, -110},
                            {20, -30, -110}, {20, 30, -110}, {60, 30, -70}, {60, -30, -70}},
                           {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
    panels.model.flags = 0x1000;
    // Light travels along the left panel's normal (-0.707, 0, -0.707).
    SceneState.sunDirectionView = {0.70710678f, 0.0f, 0.70710678f};
    // Grey 150: a swing of 60 each way.
    DrawModel(&panels.model, {0, 0, 0}, 0xFF969696u, 0, 0, 0, 0, 1.0f);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{14, 24, 0xC4C4C4u}, {50, 24, 0x5A5A5Au}, {32, 24, kClearColour}, {14, 2, kClearColour}}, 3);
}

TEST_F(ModelDrawingGlTest, ScreenSpriteCoversItsSquare) {
    // Half size 20 at 100 units: 6.4 pixels each way around the centre.
    DrawScreenSprite({0, 0, -116}, 20.0f, 20.0f, 255, 128, 0, 255, 0);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{32, 24, 0xFF8000u}, {28, 20, 0xFF8000u}, {36, 28, 0xFF8000u}, {32, 14, kClearColour},
                       {44, 24, kClearColour}}, 3);
}

} // namespace
