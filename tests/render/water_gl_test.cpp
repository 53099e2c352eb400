// A lake on the OpenGL device seen from above, read back through a screenshot file: the
// water shows its tile's colour blended over the ground colour, and where the lake ends the
// ground shows untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/scene_local.h"
#include "render/water_fixture.h"
#include "render/water_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr int32_t kLevel = 300;
constexpr int32_t kLakeFrom = 96, kLakeTo = 112;  // wet cells [from, to) both ways
constexpr uint32_t kGroundColour = 0x403010u;
constexpr uint16_t kBlueTexel = 0x801F;  // A1R5G5B5: opaque, full blue

class WaterGlTest : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        if (!started_) return;
        test::ClearWaterGrids();
        test::MarkLake(kLakeFrom, kLakeTo);
        // The body's tile: a blue 128 x 128 texture with its smaller levels.
        tile_.assign(kTerrainTileSide * kTerrainTileSide * 2, kBlueTexel);
        savedTile_ = TerrainTextures[1];
        TerrainTextures[1] = tile_.data();
        test::AddWaterBody(kLevel, 0.0f);  // calm
        SectorLocator.viewMask = 0;
        SceneState.terrainPortalCount = 0;
        RenderVars.view = 32;
        LookAlongMinusZ();
    }
    void TearDown() override {
        if (started_) {
            test::ClearWaterGrids();
            WaterBodyCount = 0;
            TerrainTextures[1] = savedTile_;
            Camera = CameraRecord{};
            SceneState.cameraCellX = SceneState.cameraCellZ = 0;
        }
        GlRenderTest::TearDown();
    }
    std::vector<uint16_t> tile_;
    uint16_t* savedTile_ = nullptr;
};

// Straight down over the lake's east shore: the west half of the view is water, the east
// half the dry ground's clear colour.
TEST_F(WaterGlTest, LakeShowsItsTileColourUpToItsShore) {
    const float shore = (kLakeTo - 1) * 512.0f, middle = (kLakeFrom + kLakeTo) / 2 * 512.0f;
    Camera.position = {shore, kLevel + 2700.0f, middle};
    Camera.pitch = 1.5707964f;
    CalcCameraMatrix(0.0f, Camera.pitch, 0.0f);
    CalcInvCameraMatrix();
    SceneState.cameraCellX = int32_t(shore) / 512;
    SceneState.cameraCellZ = int32_t(middle) / 512;
    FrameTime.clockMs = 12345;
    d3dSetClearColor(0xFF000000u | kGroundColour);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetupCamera();
    DrawWater();
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = ReadShot("gl0001.BMP");
    ASSERT_FALSE(bmp.empty());
    for (int y = 4; y < kH; y += 8) {
        for (int x = 2; x < 26; x += 4) {
            const uint32_t got = Pixel(bmp, x, y);
            const int r = got >> 16 & 0xFF, g = got >> 8 & 0xFF, b = got & 0xFF;
            EXPECT_GT(b, int(kGroundColour & 0xFF) + 20) << x << "," << y << std::hex << " got " << got;
            EXPECT_GT(b, r) << x << "," << y << std::hex << " got " << got;
            EXPECT_LT(r, int(kGroundColour >> 16)) << x << "," << y << std::hex << " got " << got;
            EXPECT_LT(g, int(kGroundColour >> 8 & 0xFF)) << x << "," << y << std::hex << " got " << got;
        }
        ExpectPixels(bmp, {{40, y, kGroundColour}, {50, y, kGroundColour}, {61, y, kGroundColour}}, 2);
    }
}

} // namespace
