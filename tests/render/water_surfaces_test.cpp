// The water surfaces' processor side: the quad corner coordinates, the reflected colour of a
// water point (sky gradient, terrain march, the map edge) and the water patches of dry land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/sky_gradients.h"
#include "render/terrain.h"
#include "render/water_surfaces_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

class WaterSurfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clear();
        SetTile(1, 40, 80, 160);
        SetTile(2, 200, 100, 0);
        std::fill(std::begin(SkySphereGradient.table), std::end(SkySphereGradient.table), 0x00204080u);
        RenderVars.view = 32;
        RenderVars.waterreflectionAlpha = 128;
        RenderVars.waterreflectionTalpha = 256;
        RenderVars.waterreflectiontrace = 64;
    }
    void TearDown() override {
        Clear();
        TerrainTextures[1] = TerrainTextures[2] = nullptr;
        std::fill(std::begin(SkySphereGradient.table), std::end(SkySphereGradient.table), 0u);
        Camera = CameraRecord{};
    }
    static void Clear() {
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), uint16_t(1));
        std::fill(std::begin(TerrainCellFlags), std::end(TerrainCellFlags), uint16_t(0));
        std::fill(std::begin(TerrainColorMap), std::end(TerrainColorMap), 0x808080u);
        ClearRenderCaches();
        Camera = CameraRecord{};
        RenderVars.waterreflection = 0;
    }
    void SetTile(int index, uint32_t r, uint32_t g, uint32_t b) {
        std::vector<uint8_t>& block = tiles_[index];
        block.assign(kTerrainTileBytes, 0);
        const uint32_t average[3] = {r, g, b};
        std::memcpy(block.data() + kTerrainTileAverageOffset, average, sizeof average);
        TerrainTextures[index] = reinterpret_cast<uint16_t*>(block.data());
    }
    std::vector<uint8_t> tiles_[3];
};

TEST_F(WaterSurfacesTest, QuadCornersTurnWithTheTileRotation) {
    const float a = 1.0f / 128, b = 127.0f / 128;
    const float expected[4][4][2] = {
        {{a, a}, {b, a}, {b, b}, {a, b}},
        {{a, b}, {a, a}, {b, a}, {b, b}},
        {{b, b}, {a, b}, {a, a}, {b, a}},
        {{b, a}, {b, b}, {a, b}, {a, a}},
    };
    for (int r = 0; r < 4; ++r) {
        const QuadUVs q = SetWaterUVs(r);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(q.uv[c][0], expected[r][c][0]) << r << " " << c;
            EXPECT_FLOAT_EQ(q.uv[c][1], expected[r][c][1]) << r << " " << c;
        }
    }
}

// Tile 2 averages (200, 100, 0), the sky (32, 64, 128) with weight 128: (116, 82, 64). Over
// ground 5000 high, the first step of the march finds its cell covered and, with the terrain
// weight at 256, the terrain colour (tile 1 x neutral map: (20, 40, 80)) replaces it; at the
// far corner of the map the march reads no cell off the grid.
TEST_F(WaterSurfacesTest, ReflectedColourMixesSkyAndTheTerrainTheRayMeets) {
    const uint32_t skyMix = 0x745240u, terrain = 0x142851u;
    struct Case {
        const char* what;
        int32_t reflection, trace, column, row;
        Vec3 cameraOffset;
        uint16_t height;
        uint32_t expected;
    } cases[] = {
        {"sky only", 1, 64, 100, 100, {1000, 2000, 0}, 5000, skyMix},
        {"no march steps allowed", 2, 0, 100, 100, {1000, 2000, 0}, 5000, skyMix},
        {"beyond the march range", 2, 64, 100, 100, {15000, 2000, 0}, 5000, skyMix},
        {"nothing above the ray", 2, 64, 100, 100, {1000, 2000, 0}, 0, skyMix},
        {"the first step is covered", 2, 64, 100, 100, {1000, 2000, 0}, 5000, terrain},
        {"at the map's far corner", 2, 64, 511, 511, {-1000, 2000, -1000}, 5000, terrain},
    };
    for (const Case& c : cases) {
        Clear();
        RenderVars.waterreflection = c.reflection;
        RenderVars.waterreflectiontrace = c.trace;
        if (c.column == 511) {
            // Only the corner cell is high: a read past the grid would not find it.
            TerrainHeights[511 * kTerrainGridSide + 511] = c.height;
        } else {
            std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), c.height);
        }
        TerrainCellFlags[c.row * kMarkerGridSide + c.column] = kCellReflects;
        const Vec3 p{float(c.column) * 512, 0.0f, float(c.row) * 512};
        Camera.position = vec3::Add(p, c.cameraOffset);
        const float d = vec3::Length(c.cameraOffset);
        EXPECT_EQ(CalcTerrainVertexColours(c.column, c.row, 0, 255, 2, d), c.expected) << c.what;
    }
    // Under water neither the sky nor the terrain is seen: the tile's colour alone.
    Clear();
    Camera.underWater = 1;
    RenderVars.waterreflection = 2;
    EXPECT_EQ(CalcTerrainVertexColours(100, 100, 0, 255, 2, 100.0f), 0xC86400u);
    // Half brightness halves every channel.
    Camera.underWater = 0;
    Camera.position = {100.0f * 512 + 1000, 2000, 100.0f * 512};
    EXPECT_EQ(CalcTerrainVertexColours(100, 100, 0, 127, 2, 2236.0f), 0x3A2920u);
}

// Without a loaded water body wet cells hold no surface; dry land holds no quad.
TEST_F(WaterSurfacesTest, PatchesWithoutAWaterBodyHaveNoQuads) {
    const int32_t bodies = WaterBodyCount;
    WaterBodyCount = 0;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) TerrainCellFlags[z * kMarkerGridSide + x] = kCellWater;
    const WaterPatch& wet = WaterPatchAt(0, 0);
    EXPECT_EQ(wet.quadCount, 0);
    EXPECT_EQ(wet.body, -1);
    EXPECT_FLOAT_EQ(wet.points[0].y, kDryWaterPoint);
    const WaterPatch& dry = WaterPatchAt(10, 10);
    EXPECT_EQ(dry.quadCount, 0);
    EXPECT_EQ(dry.pointCount, 81);
    EXPECT_FLOAT_EQ(dry.points[80].x, 88.0f * 512);
    WaterBodyCount = bodies;
}

} // namespace
