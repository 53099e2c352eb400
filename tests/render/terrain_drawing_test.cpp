// The terrain pass on the recording device: which patches are drawn around the camera, the
// quads and triangles of a patch, the fade towards the far end of the view and the second
// layer, read back from the recorded draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/device_state_local.h"
#include "render/mirrors_local.h"
#include "render/render.h"
#include "render/scene_local.h"
#include "render/terrain.h"
#include "render/terrain_local.h"
#include "render/terrain_patches_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"

namespace {

constexpr float kDown = 1.5707964f;  // the pitch that looks straight down

class TerrainDrawingTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearGrids();
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        SectorLocator.viewMask = 0;
        SceneState.terrainPortalCount = 0;
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        ClearGrids();
        SectorLocator.viewMask = 0;
        Camera = CameraRecord{};
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    static void ClearGrids() {
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), uint16_t(0));
        std::fill(std::begin(TerrainTypes), std::end(TerrainTypes), uint8_t(0));
        std::fill(std::begin(TerrainCellFlags), std::end(TerrainCellFlags), uint16_t(0));
        std::fill(std::begin(TerrainColorMap), std::end(TerrainColorMap), 0x808080u);
        ClearRenderCaches();
        TerrainDraw = TerrainDrawRecord{};
    }
    // The camera at world (x, y, z) turned by yaw and pitch; the scene's camera cell with it.
    static void PlaceCamera(float x, float y, float z, float yaw, float pitch) {
        Camera = CameraRecord{};
        Camera.position = {x, y, z};
        Camera.yaw = yaw;
        Camera.pitch = pitch;
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(yaw, pitch, 0.0f);
        CalcInvCameraMatrix();
        SceneState.cameraCellX = TruncToInt(x) / 512;
        SceneState.cameraCellZ = TruncToInt(z) / 512;
    }
    static std::vector<std::shared_ptr<gfx::DrawSnapshot>> Draws() {
        std::vector<std::shared_ptr<gfx::DrawSnapshot>> out;
        for (const gfx::RecordedCall& c : gfx::Recording().calls)
            if (c.draw) out.push_back(c.draw);
        return out;
    }
    static std::vector<BatchVertex2> Vertices(const gfx::DrawSnapshot& d) {
        std::vector<BatchVertex2> v(d.vertices.size() / sizeof(BatchVertex2));
        if (!v.empty()) std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(BatchVertex2));
        return v;
    }
    // The world position of a drawn camera-space vertex.
    static Vec3 World(const BatchVertex2& v) {
        Vec3 w;
        TransformFromCamera(w, Vec3{v.x, v.y, v.z});
        return vec3::Add(w, Camera.position);
    }
    // The patches (column, row) the recorded draws came from.
    static std::set<std::pair<int, int>> DrawnPatches() {
        std::set<std::pair<int, int>> out;
        for (const auto& d : Draws()) {
            const std::vector<BatchVertex2> v = Vertices(*d);
            if (v.empty()) continue;
            float minX = 1e30f, minZ = 1e30f;
            for (const BatchVertex2& b : v) {
                const Vec3 w = World(b);
                minX = std::min(minX, w.x);
                minZ = std::min(minZ, w.z);
            }
            out.insert({int(std::lround(minX)) / 4096, int(std::lround(minZ)) / 4096});
        }
        return out;
    }

    gfx::DriverFactory previous_ = nullptr;
};

// Camera in cell (100, 100) 1000 units up, looking along -z with r.view 32: only patches of
// the 8..17 range in front of the camera and inside the view cone are drawn.
TEST_F(TerrainDrawingTest, PatchesAreDrawnInRangeInFrontOfTheCameraOnly) {
    RenderVars.view = 32;
    const float centre = 100.0f * 512 + 256;
    PlaceCamera(centre, 1000.0f, centre, 0.0f, 0.0f);
    DrawTerrain();
    const std::set<std::pair<int, int>> drawn = DrawnPatches();
    ASSERT_FALSE(drawn.empty());
    for (const auto& [column, row] : drawn) {
        EXPECT_GE(column, 8);
        EXPECT_LE(column, 17);
        EXPECT_GE(row, 8);
        EXPECT_LE(row, 12) << "a patch behind the camera";
    }
    EXPECT_TRUE(drawn.count({12, 12})) << "the camera's own patch";
    EXPECT_TRUE(drawn.count({12, 9})) << "the patch straight ahead";
    EXPECT_FALSE(drawn.count({8, 12})) << "a patch beside the camera, outside the view cone";
    // Each patch is one draw with one flush; the stages are set back to the default.
    EXPECT_EQ(Draws().size(), drawn.size());
    EXPECT_EQ(DeviceState.device->GetTextureStageState(1, gfx::kTssColorOp), uint32_t(gfx::kTopDisable));
    EXPECT_EQ(DeviceState.device->GetTextureStageState(0, gfx::kTssColorOp), uint32_t(gfx::kTopModulate2x));
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsCullMode), uint32_t(gfx::kCullNone));

    // A hidden outdoors, r.skipterrain, or a closed terrain portal draw nothing.
    struct Case {
        uint32_t viewMask;
        int32_t skip;
        int32_t portals;
    } hidden[] = {{0x40, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Case& c : hidden) {
        gfx::Recording().calls.clear();
        SectorLocator.viewMask = c.viewMask;
        RenderVars.skipterrain = c.skip;
        SceneState.terrainPortalCount = c.portals;
        // A plane the whole ground lies outside of.
        for (Vec3& p : SceneState.terrainPortalPlanes) p = Vec3{0.0f, 1.0f, 0.0f};
        DrawTerrain();
        EXPECT_TRUE(Draws().empty()) << c.viewMask << " " << c.skip << " " << c.portals;
    }
    SectorLocator.viewMask = 0;
    RenderVars.skipterrain = 0;
    SceneState.terrainPortalCount = 0;
}

// In the water-reflection pass the ground below the water plane is raised to it: a quad
// wholly under the water is not drawn and no drawn corner lies below the plane; outside the
// pass the same pit is drawn as it is.
TEST_F(TerrainDrawingTest, ReflectionPassRaisesGroundBelowTheWaterPlane) {
    RenderVars.view = 32;
    for (int z = 24; z <= 32; ++z)
        for (int x = 24; x <= 32; ++x) {
            const bool pit = x >= 26 && x <= 28 && z >= 26 && z <= 28;  // the corners of 4 quads
            TerrainHeights[z * kTerrainGridSide + x] = pit ? 0 : 400;
        }
    PlaceCamera(28.0f * 512, 6000.0f, 28.0f * 512, 0.0f, kDown);
    struct Case {
        int32_t active;
        uint32_t quads;
        float lowest;
    };
    for (const Case c : {Case{0, 64, 0.0f}, Case{1, 60, 200.0f}}) {
        gfx::Recording().calls.clear();
        MirrorState.reflectionPassActive = c.active;
        MirrorState.reflectionLevel = 200.0f;
        DrawTerrainPatch(3, 3);
        MirrorState = MirrorStateRecord{};
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u) << c.active;
        EXPECT_EQ(draws[0]->vertexCount, c.quads * 4) << c.active;
        float lowest = 1e30f;
        for (const BatchVertex2& v : Vertices(*draws[0])) lowest = std::min(lowest, World(v).y);
        EXPECT_NEAR(lowest, c.lowest, 0.5f) << c.active;
    }
}

// Looking straight down on patch (3, 3): a hole contributes no quad, the other diagonal
// splits its quad the other way, and the second layer pass repeats the quads with the
// second-layer tile.
TEST_F(TerrainDrawingTest, QuadsFollowHolesSplitsAndTheSecondLayer) {
    RenderVars.view = 32;
    TerrainTextureIndex[25 * kTerrainGridSide + 25] = kNoTerrainTexture;  // cell (25, 25)
    TerrainCellFlags[24 * kMarkerGridSide + 24] = kCellDiagonal;  // cell (24, 24)
    TerrainTypes[24 * kTerrainGridSide + 24] = 15;
    PlaceCamera(28.0f * 512, 6000.0f, 28.0f * 512, 0.0f, kDown);
    DrawTerrainPatch(3, 3);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertexCount, 63u * 4);
    ASSERT_EQ(draws[0]->indices.size(), 63u * 6);
    // Quad 0 is cell (24, 24), split along its other diagonal: (a, b, d) and (b, c, d).
    EXPECT_EQ(std::vector<uint16_t>(draws[0]->indices.begin(), draws[0]->indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(draws[0]->indices.begin() + 6, draws[0]->indices.begin() + 12),
              (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
    const std::vector<BatchVertex2> first = Vertices(*draws[0]);
    const QuadUVs tile = AtlasCellUVs(0, 0), layer = AtlasCellUVs(15, 0);
    EXPECT_FLOAT_EQ(first[2].u2, tile.uv[2][0]);
    EXPECT_FLOAT_EQ(first[0].u, 24.0f / 128);  // the light-map window's coordinates
    EXPECT_EQ(first[0].diffuse, 0xFF808080u);

    gfx::Recording().calls.clear();
    SetVar("render_tr_alpha_pass", 1.0f);
    DrawTerrainPatch(3, 3);
    draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1]->indices, draws[0]->indices);
    EXPECT_FLOAT_EQ(Vertices(*draws[1])[2].u2, layer.uv[2][0]);
    SetVar("render_tr_alpha_pass", 0.0f);

    // Seen from below, every triangle faces away and nothing is drawn.
    gfx::Recording().calls.clear();
    PlaceCamera(28.0f * 512, -6000.0f, 28.0f * 512, 0.0f, -kDown);
    DrawTerrainPatch(3, 3);
    EXPECT_TRUE(Draws().empty());
}

// r.view 22: the far distance is 9216, so a vertex 10240 units away has alpha 128 and one
// 11264 away alpha 0; the colour map gives the vertex colours.
TEST_F(TerrainDrawingTest, FarVerticesFadeOutOverTwoThousandUnits) {
    RenderVars.view = 22;
    TerrainColorMap[20 * kTerrainGridSide + 0] = 0x00123456u;  // cell (0, 20)
    PlaceCamera(0.0f, 0.0f, 40.0f * 512, 0.0f, 0.0f);
    DrawTerrainPatch(0, 2);  // cells 16..24 ahead
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    struct Case {
        float z;
        uint32_t colour;
    } cases[] = {{20.0f * 512, 0x80123456u}, {18.0f * 512, 0x00808080u}, {24.0f * 512, 0xFF808080u}};
    for (const Case& c : cases) {
        bool found = false;
        for (const BatchVertex2& v : Vertices(*draws[0])) {
            const Vec3 w = World(v);
            if (std::fabs(w.x) < 0.5f && std::fabs(w.z - c.z) < 0.5f) {
                EXPECT_EQ(v.diffuse, c.colour) << c.z;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.z;
    }
}

TEST_F(TerrainDrawingTest, RoughnessOfThePatchUnderTheListener) {
    TerrainHeights[12 * kTerrainGridSide + 12] = 640;  // a bump near the centre of patch (1, 1)
    int32_t a = -1, b = -1;
    EXPECT_TRUE(TerrainPatchRoughness(1, 1, a, b));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 10);
    EXPECT_TRUE(TerrainPatchRoughness(40, 40, a, b));
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(TerrainPatchRoughness(64, 0, a, b));
    EXPECT_FALSE(TerrainPatchRoughness(0, -1, a, b));
    EXPECT_EQ(a, 0);
}

} // namespace
