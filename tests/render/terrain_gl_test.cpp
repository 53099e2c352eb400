// Flat terrain on the OpenGL device under a sky-coloured clear: the lower half of the view
// shows the ground in its atlas colour (neutral light map and colour map), the upper half the
// sky, read back through a screenshot file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/camera_transforms_local.h"
#include "render/dynamic_lights.h"
#include "render/dynamic_lights_local.h"
#include "render/gl_fixture.h"
#include "render/scene_local.h"
#include "render/terrain_local.h"
#include "render/terrain_patches_local.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kSkyColour = 0x3060A0u;
constexpr uint16_t kGreenTexel = 0x83E0;  // A1R5G5B5: opaque, full green
constexpr uint32_t kGroundColour = 0x00FF00u;
constexpr uint16_t kGreyTexel = 0xC210;  // A1R5G5B5: opaque, 16 of 31 in each channel

class TerrainGlTest : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        if (!started_) return;
        Fill(kGreenTexel, 0xFF808080u, 0x808080u);
        ClearRenderCaches();
        TerrainDraw = TerrainDrawRecord{};
        RenderVars.view = 40;
        LookAlongMinusZ();
    }
    void TearDown() override {
        Fill(0, 0, 0x808080u);
        ClearRenderCaches();
        TerrainDraw = TerrainDrawRecord{};
        Camera = CameraRecord{};
        SceneState.cameraCellX = SceneState.cameraCellZ = 0;
        GlRenderTest::TearDown();
    }
    static void Fill(uint16_t texel, uint32_t light, uint32_t colour) {
        std::fill(std::begin(TerrainAtlas), std::end(TerrainAtlas), texel);
        std::fill(std::begin(LightMap), std::end(LightMap), light);
        std::fill(std::begin(TerrainColorMap), std::end(TerrainColorMap), colour);
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), uint16_t(0));
        std::fill(std::begin(TerrainCellFlags), std::end(TerrainCellFlags), uint16_t(0));
    }
};

TEST_F(TerrainGlTest, FlatGroundFillsTheViewBelowTheHorizonInItsTileColour) {
    Camera.position = {100.0f * 512 + 256, 1000.0f, 100.0f * 512 + 256};
    SceneState.cameraCellX = SceneState.cameraCellZ = 100;
    d3dSetClearColor(0xFF000000u | kSkyColour);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetupCamera();
    DrawTerrain();
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = folder.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{2, 2, kSkyColour}, {32, 12, kSkyColour}, {61, 20, kSkyColour},
                       {2, 30, kGroundColour}, {32, 38, kGroundColour}, {61, 46, kGroundColour}}, 2);
}

// Looking straight down on grey ground: a light over the middle of the view brightens the
// ground under it and leaves the edges alone; once the light is gone the next frame's
// restore gives the ground its colour back.
TEST_F(TerrainGlTest, DynamicLightBrightensTheGroundUnderItUntilItGoes) {
    Fill(kGreyTexel, 0xFF808080u, 0x808080u);
    const float centre = 100.0f * 512;
    Camera.position = {centre, 1500.0f, centre};
    Camera.pitch = 1.5707964f;
    CalcCameraMatrix(0.0f, Camera.pitch, 0.0f);
    CalcInvCameraMatrix();
    SceneState.cameraCellX = SceneState.cameraCellZ = 100;
    RenderVars.dynlights = 1;
    auto shoot = [this](const char* name) {
        ApplyDynamicLights();
        d3dSetClearColor(0xFF000000u | kSkyColour);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        DrawTerrain();
        Screenshots.screenshotCounter = 0;
        EXPECT_TRUE(TakeScreenshot(name));
        return folder.Read(std::string(name) + "0001.BMP");
    };
    auto brightness = [](uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); };
    const std::string before = shoot("a");
    ASSERT_EQ(before.size(), size_t(54 + kW * 3 * kH));
    DynamicLights.count = 1;
    DynamicLights.lights[0] = DynamicLight{};
    DynamicLights.lights[0].position = {centre, 200.0f, centre};
    DynamicLights.lights[0].radius = 1200.0f;
    for (float& c : DynamicLights.lights[0].colour) c = 120.0f;
    const std::string lit = shoot("b");
    ASSERT_EQ(lit.size(), before.size());
    EXPECT_GT(brightness(Pixel(lit, 32, 24)), brightness(Pixel(before, 32, 24)) + 60);
    ExpectPixels(lit, {{1, 1, Pixel(before, 1, 1)}, {62, 46, Pixel(before, 62, 46)}}, 2);
    DynamicLights.count = 0;
    const std::string after = shoot("c");
    ExpectPixels(after, {{32, 24, Pixel(before, 32, 24)}, {20, 30, Pixel(before, 20, 30)}}, 2);
    RenderVars.dynlights = 0;
    DynamicLights.lights[0] = DynamicLight{};
}

} // namespace
