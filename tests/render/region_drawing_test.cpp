// The decorations of the marker grid on the recording device: a decoration loaded from a
// resource list is drawn where its cell puts it, turned by the cell's quarter-turn bits; the
// cull, range, fade and level-of-detail rules decide what is drawn and with which alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/device_state_local.h"
#include "render/render.h"
#include "render/terrain_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "tools/kdata/map_writer.h"
#include "tools/kdata/model_writer.h"
#include "world/world.h"

namespace {

constexpr int32_t kColumn = 100, kRow = 100;
constexpr float kFootX = kColumn * 256.0f + 128.0f, kFootZ = kRow * 256.0f + 128.0f, kFootY = 300.0f;

// A double-sided box object from lo to hi (seen from any side), textured.
kdata::ModelObjectDesc Box(std::array<float, 3> lo, std::array<float, 3> hi) {
    kdata::ModelObjectDesc object = kdata::BoxObject(lo, hi);
    object.uvs1.assign(object.faces.size(), {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    object.faceFlags.assign(object.faces.size(), 1);  // double-sided: seen from any side
    return object;
}

class RegionDrawingTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        test::ResetResourceState();
        ClearResourceListTables();
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        SectorMarkers[Cell()] = 0;
        MarkerHeights[Cell()] = uint16_t(kFootY);
        TerrainCellFlags[Cell()] = 1 << 2;  // a quarter turn
    }
    void TearDown() override {
        SectorMarkers[Cell()] = kMarkerEmpty;
        MarkerHeights[Cell()] = 0;
        TerrainCellFlags[Cell()] = 0;
        ReleaseRscModels();
        ClearResourceListTables();
        Camera = CameraRecord{};
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    static size_t Cell() { return size_t(kRow) * kMarkerGridSide + kColumn; }

    // One decoration record: a near box 100 x 100 x 40 (x, y, z) and a far box twice as
    // wide, switching at `lod` x r.viewbmp units.
    void LoadDecoration(uint32_t flags, int32_t lod) {
        kdata::ModelFileDesc model;
        model.objects = {Box({-50, 0, -20}, {50, 100, 20}), Box({-100, 0, -20}, {100, 100, 20})};
        folder.Write("data/models/t/plant.cmf", kdata::ModelFile(model));
        kdata::RscFileSpec rsc;
        kdata::RscModel plant;
        plant.flags = flags;
        plant.file = "t\\plant.cmf";
        rsc.models = {plant};
        std::vector<uint8_t> bytes = kdata::RscFile(rsc);
        std::memcpy(&bytes[16 + 12], &lod, 4);  // the record head follows the 16-byte header
        folder.Write("t.rsc", bytes);
        ResourceListFile file;
        OpenResourceList(file, "t.rsc");
        ReadTerrainTextureSection(file);
        ReadModelSection(file);
    }
    // The camera `distance` units south of the foot at its height, looking north (along -z).
    static void LookFrom(float distance) {
        Camera = CameraRecord{};
        Camera.position = {kFootX, kFootY, kFootZ + distance};
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
    }
    struct Drawn {
        Vec3 lo, hi;     // world bounds of the drawn vertices
        uint32_t alpha;  // of the first vertex
    };
    static std::vector<Drawn> DrawnModels() {
        std::vector<Drawn> out;
        for (const auto& d : test::RecordedDraws()) {
            const std::vector<BatchVertex> v = test::BatchVertices(*d);
            if (v.empty()) continue;
            Drawn m{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, v[0].diffuse >> 24};
            for (const BatchVertex& b : v) {
                Vec3 w;
                TransformFromCamera(w, Vec3{b.x, b.y, b.z});
                w = vec3::Add(w, Camera.position);
                m.lo = {std::min(m.lo.x, w.x), std::min(m.lo.y, w.y), std::min(m.lo.z, w.z)};
                m.hi = {std::max(m.hi.x, w.x), std::max(m.hi.y, w.y), std::max(m.hi.z, w.z)};
            }
            out.push_back(m);
        }
        return out;
    }
    gfx::DriverFactory previous_ = nullptr;
};

TEST_F(RegionDrawingTest, DecorationStandsOnItsCellTurnedByItsBits) {
    LoadDecoration(kDecorationNoSway, 0);
    LookFrom(1500.0f);
    gfx::Recording().calls.clear();
    ASSERT_GT(EngineVarIndexes.mdlDist, 0);
    SetEngineFloat(EngineVarIndexes.mdlDist, -100.0f);
    DrawSectorRegion(kColumn, kRow);
    const std::vector<Drawn> drawn = DrawnModels();
    ASSERT_EQ(drawn.size(), 1u);
    // Its draw sees its own distance in "mdl_dist", not the one left by what was drawn before.
    EXPECT_FLOAT_EQ(EngineFloat(EngineVarIndexes.mdlDist), 1500.0f);
    const Drawn& m = drawn[0];
    // The 100-wide, 40-deep box turned a quarter: 40 along x, 100 along z, on the marker height.
    EXPECT_NEAR(m.lo.x, kFootX - 20.0f, 0.5f);
    EXPECT_NEAR(m.hi.x, kFootX + 20.0f, 0.5f);
    EXPECT_NEAR(m.lo.z, kFootZ - 50.0f, 0.5f);
    EXPECT_NEAR(m.hi.z, kFootZ + 50.0f, 0.5f);
    EXPECT_NEAR(m.lo.y, kFootY, 0.5f);
    EXPECT_NEAR(m.hi.y, kFootY + 100.0f, 0.5f);
    EXPECT_EQ(m.alpha, 255u);
    // Without the turn bits it stands as modelled.
    TerrainCellFlags[Cell()] = 0;
    gfx::Recording().calls.clear();
    DrawSectorRegion(kColumn, kRow);
    ASSERT_EQ(DrawnModels().size(), 1u);
    EXPECT_NEAR(DrawnModels()[0].hi.x, kFootX + 50.0f, 0.5f);
}

// With "r.tnlmodels" a decoration is drawn from its uploaded mesh, not by the processor.
TEST_F(RegionDrawingTest, DecorationsTakeTheHardwarePathWithTnlModels) {
    LoadDecoration(kDecorationNoSway, 0);
    LookFrom(1500.0f);
    RenderVars.tnl = RenderVars.tnlmodels = 1;
    gfx::Recording().calls.clear();
    DrawSectorRegion(kColumn, kRow);
    EXPECT_TRUE(DrawnModels().empty());
    EXPECT_FALSE(gfx::Recording().Named("DrawIndexedPrimitive").empty());
    RenderVars.tnl = RenderVars.tnlmodels = 0;
    gfx::Recording().calls.clear();
    DrawSectorRegion(kColumn, kRow);
    EXPECT_EQ(DrawnModels().size(), 1u);
    EXPECT_TRUE(gfx::Recording().Named("DrawIndexedPrimitive").empty());
}

TEST_F(RegionDrawingTest, RangeFadeAndWhatIsNotADecoration) {
    LoadDecoration(kDecorationNoSway, 0);
    struct Row {
        const char* what;
        float distance;
        int32_t view, flora;
        uint16_t marker;
        int32_t models;   // draws expected
        uint32_t alpha;   // of the drawn model
    } rows[] = {
        {"near", 1500.0f, 10, 1, 0, 1, 255},
        {"fading: 800 past far 3072", 3872.0f, 10, 1, 0, 1, 155},
        {"faded out before the view's end", 5115.0f, 10, 1, 0, 0, 0},
        {"r.flora off", 1500.0f, 10, 0, 0, 0, 0},
        {"behind the camera", -1500.0f, 10, 1, 0, 0, 0},
        {"empty cell", 1500.0f, 10, 1, kMarkerEmpty, 0, 0},
        {"a sector file marker", 1500.0f, 10, 1, 256, 0, 0},
        {"no such record", 1500.0f, 10, 1, 7, 0, 0},
    };
    for (const Row& r : rows) {
        RenderVars.view = r.view;
        RenderVars.flora = r.flora;
        SectorMarkers[Cell()] = r.marker;
        LookFrom(r.distance);
        gfx::Recording().calls.clear();
        DrawSectorRegion(kColumn, kRow);
        const std::vector<Drawn> drawn = DrawnModels();
        ASSERT_EQ(int32_t(drawn.size()), r.models) << r.what;
        if (r.models) {
            EXPECT_EQ(drawn[0].alpha, r.alpha) << r.what;
        }
    }
    const float refs[][2] = {{3000.0f, 160.0f}, {7000.0f, 96.0f}, {4000.0f, 155.0f}};
    for (const auto& c : refs) EXPECT_FLOAT_EQ(DecorationAlphaRef(c[0]), c[1]) << c[0];
}

TEST_F(RegionDrawingTest, FarModelTakesOverAndCrossFades) {
    LoadDecoration(kDecorationNoSway, 100);  // with r.viewbmp 12 the far model from 1200 units
    TerrainCellFlags[Cell()] = 0;
    RenderVars.viewbmp = 12;
    struct Row {
        float distance;
        int32_t mlods, crossfade;
        std::vector<std::pair<float, uint32_t>> draws;  // half width along x, alpha
    } rows[] = {
        {1500.0f, 0, 0, {{50.0f, 255}}},
        {1100.0f, 1, 1, {{50.0f, 255}}},
        {1800.0f, 1, 0, {{100.0f, 255}}},
        {1800.0f, 1, 1, {{100.0f, 255}}},                  // lod 600: past the cross-fade
        {1500.0f, 1, 1, {{100.0f, 191}, {50.0f, 63}}},    // lod 300: f = 0.75
    };
    for (const Row& r : rows) {
        RenderVars.mlods = r.mlods;
        RenderVars.crossfadelods = r.crossfade;
        LookFrom(r.distance);
        gfx::Recording().calls.clear();
        DrawSectorRegion(kColumn, kRow);
        const std::vector<Drawn> drawn = DrawnModels();
        ASSERT_EQ(drawn.size(), r.draws.size()) << r.distance;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].hi.x - kFootX, r.draws[i].first, 0.5f) << r.distance << " draw " << i;
            EXPECT_EQ(drawn[i].alpha, r.draws[i].second) << r.distance << " draw " << i;
        }
    }
}

} // namespace
