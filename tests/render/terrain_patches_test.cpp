// The terrain patches built from the grids, the decoration cells listed around the camera,
// the patch range drawn and the atlas tile coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/core.h"
#include "render/scene_local.h"
#include "render/terrain.h"
#include "render/terrain_local.h"
#include "render/terrain_patches_local.h"
#include "world/world.h"

namespace {

class TerrainPatchesTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), uint16_t(0));
        std::fill(std::begin(TerrainTypes), std::end(TerrainTypes), uint8_t(0));
        std::fill(std::begin(TerrainCellFlags), std::end(TerrainCellFlags), uint16_t(0));
        std::fill(std::begin(SectorMarkers), std::end(SectorMarkers), uint16_t(0));
        ClearRenderCaches();
        SceneState.cameraCellX = SceneState.cameraCellZ = 0;
        SectorLocator.viewMask = 0;
        RenderVars.view = 0;
    }
    static std::pair<int, int> Listed(int i) { return {TerrainPatchList.cells[i][0], TerrainPatchList.cells[i][1]}; }
};

TEST_F(TerrainPatchesTest, AtlasTilesSitInsideTheirMirroredBorderAndTurnWithTheCell) {
    const QuadUVs a = AtlasCellUVs(15, 0);  // column 1, row 1
    const float u0 = 155.0f / 2048, u1 = 283.0f / 2048, v0 = 155.0f / 1024, v1 = 283.0f / 1024;
    EXPECT_FLOAT_EQ(a.uv[0][0], u0);
    EXPECT_FLOAT_EQ(a.uv[0][1], v0);
    EXPECT_FLOAT_EQ(a.uv[2][0], u1);
    EXPECT_FLOAT_EQ(a.uv[2][1], v1);
    // Tile 0 starts past the 9-texel border and ends 9 texels before the next tile's block.
    const QuadUVs first = AtlasCellUVs(0, 0);
    EXPECT_FLOAT_EQ(first.uv[0][0], 9.0f / 2048);
    EXPECT_FLOAT_EQ(first.uv[1][0], 137.0f / 2048);
    const float expected[4][4][2] = {
        {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}},
        {{u0, v1}, {u0, v0}, {u1, v0}, {u1, v1}},
        {{u1, v1}, {u0, v1}, {u0, v0}, {u1, v0}},
        {{u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}},
    };
    for (int r = 0; r < 4; ++r) {
        const QuadUVs q = AtlasCellUVs(15, r);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(q.uv[c][0], expected[r][c][0]) << r << " " << c;
            EXPECT_FLOAT_EQ(q.uv[c][1], expected[r][c][1]) << r << " " << c;
        }
    }
}

TEST_F(TerrainPatchesTest, PatchRangeFollowsTheCameraCellAndStaysOnTheGrid) {
    struct Case {
        int32_t x, z, view;
        PatchRange expected;
    } cases[] = {
        {100, 100, 32, {8, 8, 17, 17}},
        {0, 0, 32, {0, 0, 5, 5}},
        {511, 511, 32, {59, 59, 63, 63}},
        {-40, 600, 10, {0, 63, 0, 63}},
    };
    for (const Case& c : cases) {
        const PatchRange r = TerrainPatchRange(c.x, c.z, c.view);
        EXPECT_EQ(r.x0, c.expected.x0) << c.x;
        EXPECT_EQ(r.z0, c.expected.z0) << c.x;
        EXPECT_EQ(r.x1, c.expected.x1) << c.x;
        EXPECT_EQ(r.z1, c.expected.z1) << c.x;
    }
}

TEST_F(TerrainPatchesTest, DecorationCellsRunFromTheFarRingToTheCamera) {
    SceneState.cameraCellX = 200;
    SceneState.cameraCellZ = 300;
    RenderVars.view = 32;
    SelectTerrainPatches();
    // Rings 64 down to 1 around (400, 600), then the camera's own cell.
    int expected = 1;
    for (int r = 1; r <= 64; ++r) expected += 8 * r;
    ASSERT_EQ(TerrainPatchList.count, expected);
    EXPECT_EQ(Listed(0), std::make_pair(400 - 64, 600 + 64));
    EXPECT_EQ(Listed(expected - 1), std::make_pair(400, 600));
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < expected; ++i) cells.push_back(Listed(i));
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(std::unique(cells.begin(), cells.end()), cells.end()) << "a cell listed twice";

    // The same 1024-unit cell: the list stays; r.view 200 starts the rings at 240.
    TerrainPatchList.count = 7;
    SceneState.cameraCellX = 201;
    SelectTerrainPatches();
    EXPECT_EQ(TerrainPatchList.count, 7);
    RenderVars.view = 200;
    SelectTerrainPatches();
    EXPECT_EQ(Listed(0), std::make_pair(402 - 240, 600 + 240));

    // Cells off the grid or without a marker are left out; a hidden outdoors lists nothing.
    SectorMarkers[1 * kMarkerGridSide + 1] = kMarkerEmpty;
    SceneState.cameraCellX = 0;
    SceneState.cameraCellZ = 0;
    RenderVars.view = 1;
    SelectTerrainPatches();
    // Rings 2 and 1 and the camera's cell, of which the 3 x 3 corner on the grid is listed.
    EXPECT_EQ(TerrainPatchList.count, 8);  // (1, 1) has no marker
    SectorLocator.viewMask = 0x40;
    SelectTerrainPatches();
    EXPECT_EQ(TerrainPatchList.count, 0);
}

TEST_F(TerrainPatchesTest, PatchesHoldTheirCellsQuadsAndBoundsAtTheMapEdge) {
    TerrainHeights[3 * kTerrainGridSide + 2] = 640;  // cell (2, 3)
    TerrainTextureIndex[0] = kNoTerrainTexture;      // cell (0, 0): no quad
    TerrainTextureIndex[1] = 15;
    TerrainCellFlags[0 * kMarkerGridSide + 1] = kCellDiagonal | 2;  // cell (1, 0)
    // A cliff along the last row and column of the map.
    for (int i = 0; i < kTerrainGridSide; ++i) {
        TerrainHeights[511 * kTerrainGridSide + i] = 6400;
        TerrainHeights[i * kTerrainGridSide + 511] = 6400;
    }
    SelectTerrainPatches();
    const TerrainPatch& p = TerrainPatchAt(0, 0);
    EXPECT_EQ(p.vertexCount, 81);
    EXPECT_EQ(p.quadCount, 63);
    EXPECT_FLOAT_EQ(p.vertices[3 * 9 + 2].y, 640.0f);
    EXPECT_FLOAT_EQ(p.vertices[3 * 9 + 2].x, 1024.0f);
    EXPECT_FLOAT_EQ(p.vertices[3 * 9 + 2].z, 1536.0f);
    EXPECT_FLOAT_EQ(p.maxY, 640.0f);
    EXPECT_FLOAT_EQ(p.maxX, 4096.0f);
    EXPECT_EQ(p.quadFirst[0], 1 | kQuadOtherDiagonal);
    const QuadUVs turned = AtlasCellUVs(15, 2);
    EXPECT_FLOAT_EQ(p.stage1[0].uv[0][0], turned.uv[0][0]);
    EXPECT_FLOAT_EQ(p.stage0[0].uv[0][0], 1.0f / 128);
    EXPECT_FLOAT_EQ(p.stage0[0].uv[2][0], 2.0f / 128);
    // The last patch: its vertices stop at cell 511 and the last row and column make no quad.
    const TerrainPatch& last = TerrainPatchAt(63, 63);
    EXPECT_FLOAT_EQ(last.maxX, 511.0f * 512);
    EXPECT_EQ(last.quadCount, 49);
    EXPECT_EQ(last.roughness20, 100);
    EXPECT_EQ(CalcTerrainSlope(63, 63, 400), 100);
    EXPECT_EQ(CalcTerrainSlope(0, 0, 4), 10);   // the bump at (2, 3)
    EXPECT_EQ(CalcTerrainSlope(0, 0, -10), 0);  // an empty window
}

// The ground drawn over a cell is the ground the height query and the collision put things
// on: the split diagonal is read from the same cell flags. A peak at one corner makes the two
// splits differ by hundreds of units away from the shared diagonal.
TEST_F(TerrainPatchesTest, DrawnSplitIsTheSplitThingsStandOn) {
    constexpr int kX = 3, kZ = 2;  // cell (3, 2) of patch (0, 0)
    TerrainHeights[kZ * kTerrainGridSide + kX + 1] = 1024;  // its corner (x + 1, z)
    // The height of the drawn triangles at (x, z), the triangles taken as the drawer takes
    // them from the quad's first vertex and its split bit.
    auto drawnHeight = [](const TerrainPatch& p, float x, float z) {
        const int q = kZ * kTerrainPatchCells + kX;  // every cell of the patch has a quad
        const int first = p.quadFirst[q] & ~kQuadOtherDiagonal;
        const int a = first, b = first + 1, c = first + kPatchVertexSide + 1, d = first + kPatchVertexSide;
        const bool other = (p.quadFirst[q] & kQuadOtherDiagonal) != 0;
        const int tris[2][3] = {{a, b, other ? d : c}, {other ? b : a, c, d}};
        for (const auto& t : tris) {
            const Vec3 &p0 = p.vertices[t[0]], &p1 = p.vertices[t[1]], &p2 = p.vertices[t[2]];
            const float den = (p1.z - p2.z) * (p0.x - p2.x) + (p2.x - p1.x) * (p0.z - p2.z);
            const float w0 = ((p1.z - p2.z) * (x - p2.x) + (p2.x - p1.x) * (z - p2.z)) / den;
            const float w1 = ((p2.z - p0.z) * (x - p2.x) + (p0.x - p2.x) * (z - p2.z)) / den;
            const float w2 = 1.0f - w0 - w1;
            if (w0 >= -1e-4f && w1 >= -1e-4f && w2 >= -1e-4f) return w0 * p0.y + w1 * p1.y + w2 * p2.y;
        }
        return -1.0f;
    };
    for (const uint16_t flags : {uint16_t(0), kCellDiagonal}) {
        TerrainCellFlags[kZ * kMarkerGridSide + kX] = flags;
        ClearRenderCaches();
        const TerrainPatch& p = TerrainPatchAt(0, 0);
        // One point in each quarter of the cell, off both diagonals.
        for (const auto& f : {std::pair{0.8f, 0.3f}, std::pair{0.3f, 0.2f}, std::pair{0.2f, 0.7f}, std::pair{0.7f, 0.8f}}) {
            const float x = (float(kX) + f.first) * 512.0f, z = (float(kZ) + f.second) * 512.0f;
            EXPECT_NEAR(drawnHeight(p, x, z), GetLandHeight(x, z), 2.0f)
                << "flags " << flags << " at " << f.first << ", " << f.second;
        }
    }
}

// Patches are built on their first use after a map load and kept until the next reset.
TEST_F(TerrainPatchesTest, PatchesAreRebuiltOnlyAfterAMapReset) {
    TerrainHeights[5 * kTerrainGridSide + 5] = 100;
    SelectTerrainPatches();
    EXPECT_FLOAT_EQ(TerrainPatchAt(0, 0).maxY, 100.0f);
    TerrainHeights[5 * kTerrainGridSide + 5] = 300;
    SelectTerrainPatches();
    EXPECT_FLOAT_EQ(TerrainPatchAt(0, 0).maxY, 100.0f);
    ClearRenderCaches();
    EXPECT_FLOAT_EQ(TerrainPatchAt(0, 0).maxY, 300.0f);
}

} // namespace
