// Flat terrain on the OpenGL device under a sky-coloured clear: the lower half of the view
// shows the ground in its atlas colour (neutral light map and colour map), the upper half the
// sky, read back through a screenshot file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/scene_local.h"
#include "render/terrain_local.h"
#include "render/terrain_patches_local.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kSkyColour = 0x3060A0u;
constexpr uint16_t kGreenTexel = 0x83E0;  // A1R5G5B5: opaque, full green
constexpr uint32_t kGroundColour = 0x00FF00u;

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
    const std::string bmp = folder_.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{2, 2, kSkyColour}, {32, 12, kSkyColour}, {61, 20, kSkyColour},
                       {2, 30, kGroundColour}, {32, 38, kGroundColour}, {61, 46, kGroundColour}}, 2);
}

} // namespace
