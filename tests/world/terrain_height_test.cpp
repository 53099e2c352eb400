/*
 * Tests the terrain reads: land height through the float, fixed and integer forms, water level and
 * surface, edge mid-height, marker height, light-map texels and vertex samples, plus the gfx-id
 * counter and RGB unpacking. The TerrainHeight fixture gives cell (10, 20) four distinct corner
 * heights and a texture so it counts as terrain, and the cases sample points inside it with and
 * without the diagonal flag. TerrainTest's Clear resets every global layer before and after each
 * test.
 */
#include "terrain_fixture.h"
#include "world/resource_list_local.h"

namespace {

using test::TerrainTest;

class TerrainHeight : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        // Heights are indexed row * 512 + column: 1000 and 2000 on row 20, 3000 and 7000 on row
        // 21.
        TerrainHeights[20 * 512 + 10] = 1000;
        TerrainHeights[20 * 512 + 11] = 2000;
        TerrainHeights[21 * 512 + 10] = 3000;
        TerrainHeights[21 * 512 + 11] = 7000;
        SetTerrain(10, 20);
    }
    static void SetDiagonal(bool on) {
        // The cell flags use rows of 1024, not the 512 of the heights.
        TerrainCellFlags[20 * 1024 + 10] = on ? kCellDiagonal : 0;
    }
};

TEST_F(TerrainHeight, BothDiagonalsFloatAndFixed) {
    struct Case {
        bool diagonal;
        float x, z;
        float exact;
        int32_t fixed;
    };
    // Corners sit every 512 units, so (5220, 10540) lies 100 and 300 into the cell; split between
    // corners 1000 and 7000 it gives 1000 + 2000 * 300 / 512 + 4000 * 100 / 512 = 2953.125. The
    // cell centre gives the mean of whichever corners the diagonal joins, 4000 or 2500. The fixed
    // form may differ from the truncated exact value by more than one: 2250 for 2269.53.
    const Case cases[] = {
        {false, 5220, 10540, 2953.125f, 2953},   {false, 5520, 10290, 2269.53125f, 2250},
        {false, 5376, 10496, 4000.0f, 4000},     {false, 5120, 10240, 1000.0f, 1000},
        {true, 5220, 10540, 2367.1875f, 2367},   {true, 5520, 10290, 1976.5625f, 1968},
        {true, 5376, 10496, 2500.0f, 2500},      {true, 5120, 10240, 1000.0f, 1000},
    };
    for (const Case& c : cases) {
        SetDiagonal(c.diagonal);
        SCOPED_TRACE(testing::Message() << c.diagonal << " " << c.x << "," << c.z);
        EXPECT_FLOAT_EQ(GetLandHeight(c.x, c.z), c.exact);
        EXPECT_FLOAT_EQ(GetLandHeight(c.x, c.z), c.exact);
        EXPECT_EQ(GetLandHeightFixed(int32_t(c.x), int32_t(c.z)), c.fixed);
        EXPECT_EQ(GetLandHeightInt(c.x, c.z), c.fixed);
    }
}

TEST_F(TerrainHeight, NoTerrainCellAndPointsOffTheGrid) {
    SetTerrain(10, 20, kNoTerrainTexture);
    EXPECT_EQ(GetLandHeight(5220, 10540), 0.0f);
    EXPECT_EQ(GetLandHeightFixed(5220, 10540), 0);
    EXPECT_EQ(GetLandHeightInt(5220, 10540), 2953);  // no terrain test in the integer form

    // Outside the grid: no terrain, no water, height 0; the last cell repeats its edge.
    for (float x : {-1.0f, -600.0f, 262144.0f, 1.0e9f}) {
        EXPECT_EQ(GetLandHeight(x, 100.0f), 0.0f);
        EXPECT_EQ(GetLandHeight(100.0f, x), 0.0f);
        EXPECT_EQ(GetLandHeightInt(x, x), 0);
        EXPECT_EQ(GetWaterLevel(x, x), kNoWaterLevel);
    }
    EXPECT_EQ(GetLandHeightFixed(-4, 100), 0);
    EXPECT_EQ(GetLandHeightFixed(262144, 0), 0);
    TerrainHeights[511 * 512 + 511] = 300;
    SetTerrain(511, 511);
    EXPECT_FLOAT_EQ(GetLandHeight(262143.0f, 262143.0f), 300.0f);
    Vec3 v;
    TerrainVertexPos(v, 512, 0);
    EXPECT_EQ(v.y, 0.0f);
    TerrainVertexPos(v, 11, 21);
    // Vertex positions step by 512: index 11 gives x 5632 and index 21 gives z 10752.
    EXPECT_EQ(v.x, 5632.0f);
    EXPECT_EQ(v.y, 7000.0f);
    EXPECT_EQ(v.z, 10752.0f);
}

TEST_F(TerrainHeight, WaterLevelsAndBottom) {
    EXPECT_EQ(GetWaterLevel(5220, 10540), kNoWaterLevel);
    EXPECT_EQ(GetWaterLevelAtPoint(5220, 0, 10540), kNoWaterLevel);
    // With no water the surface height falls back to the land height.
    EXPECT_FLOAT_EQ(GetSurfaceHeight(5220, 10540), GetLandHeight(5220, 10540));

    WaterBodies[3].levelF = 1500.0f;
    WaterBodies[3].bottom = 800.0f;
    WaterBodyCount = 4;
    WaterIndex[20 * 512 + 10] = 3;
    EXPECT_EQ(GetWaterLevel(5220, 10540), 1500.0f);
    EXPECT_EQ(GetSurfaceHeight(5220, 10540), 1500.0f);
    // A point counts as in the water only from the body's bottom up: 800 is in, 799 is not.
    EXPECT_EQ(GetWaterLevelAtPoint(5220, 800.0f, 10540), 1500.0f);
    EXPECT_EQ(GetWaterLevelAtPoint(5220, 799.0f, 10540), kNoWaterLevel);
    Vec3 p;
    TerrainLiquidPoint(p, 10, 20);
    EXPECT_EQ(p.y, 1500.0f);
    EXPECT_EQ(p.x, 5120.0f);

    // A body past those loaded is no water.
    WaterIndex[20 * 512 + 10] = 7;
    // Index 7 is not below WaterBodyCount 4.
    EXPECT_EQ(GetWaterLevel(5220, 10540), kNoWaterLevel);
    TerrainLiquidPoint(p, 10, 20);
    EXPECT_EQ(p.y, kNoWaterLevel);
}

TEST_F(TerrainHeight, DiagonalMidHeightMarkerAndLightMapReads) {
    EXPECT_EQ(GetEdgeMidHeight(10, 20), 4000.0f);  // (1000 + 7000) / 2
    SetDiagonal(true);
    EXPECT_EQ(GetEdgeMidHeight(10, 20), 2500.0f);  // (2000 + 3000) / 2
    EXPECT_EQ(GetEdgeMidHeight(-1, 20), 0.0f);
    MarkerHeights[5 * 1024 + 1023] = 77;
    EXPECT_EQ(GetMarkerHeight(1023, 5), 77.0f);
    // Marker rows are 1024 wide; column 1024 is past them.
    EXPECT_EQ(GetMarkerHeight(1024, 5), 0.0f);
    LightMap[3 * 2048 + 2047] = 0x123456;
    // Light-map texels cover 128 units each in rows of 2048: x 2047 * 128 + 5 lands in column
    // 2047, z 3 * 128 in row 3.
    EXPECT_EQ(GetLightmapTexel(2047 * 128 + 5, 3 * 128), 0x123456u);
    EXPECT_EQ(GetLightmapTexel(262144, 0), 0u);
    EXPECT_EQ(GetLightmapTexel(-1, 0), 0u);

    Vec3 sample;
    TerrainHeights[20 * 512 + 511] = 1234;
    // SampleHeight steps by 256 per index, half of TerrainVertexPos's 512.
    SampleHeight(511, 20, sample);
    EXPECT_EQ(sample.x, 130816.0f);  // 256 x 511
    EXPECT_EQ(sample.y, 1234.0f);
    EXPECT_EQ(sample.z, 5120.0f);
    SampleHeight(512, 20, sample);  // outside the grid: height 0
    EXPECT_EQ(sample.y, 0.0f);
    EXPECT_EQ(sample.x, 131072.0f);
    SampleHeight(-1, 0, sample);
    EXPECT_EQ(sample.y, 0.0f);
}

TEST_F(TerrainTest, GfxIdsWrapFrom250ToOne) {
    // Clear resets the counter, so ids start at 1.
    for (int32_t i = 1; i <= 250; ++i) ASSERT_EQ(NextGfxId(), i);
    EXPECT_EQ(NextGfxId(), 1);
    EXPECT_EQ(NextGfxId(), 2);  // one counter: the built-in "get_gfx_id" and the line "get_id" use it
}

TEST_F(TerrainTest, UnpackRgbSplitsTheChannels) {
    int32_t r, g, b;
    UnpackRgb(0xFF123456u, &r, &g, &b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

} // namespace
