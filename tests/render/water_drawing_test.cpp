// The water pass on the recording device: the wet quads of a lake seen from above, their
// corner coordinates, heights and alphas, the under-water alphas, the reflection-texture
// variant and what hides the water, read back from the recorded draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/device_state_local.h"
#include "render/render.h"
#include "render/scene_local.h"
#include "render/terrain.h"
#include "render/water_fixture.h"
#include "render/water_local.h"
#include "render/water_surfaces_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"

namespace {

constexpr float kDown = 1.5707964f;
constexpr int32_t kLevel = 300;
constexpr float kAmplitude = 2.0f;
constexpr int32_t kLakeFrom = 96, kLakeTo = 112;  // cells [from, to) both ways: patches 12 and 13

class WaterDrawingTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        test::ClearWaterGrids();
        test::AddWaterBody(kLevel, kAmplitude);
        test::MarkLake(kLakeFrom, kLakeTo);
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        SectorLocator.viewMask = 0;
        SceneState.terrainPortalCount = 0;
        RenderVars.view = 32;
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        test::ClearWaterGrids();
        WaterBodyCount = 0;
        SectorLocator.viewMask = 0;
        RenderVars.waterreflection = RenderVars.waterenvreflection = 0;
        Camera = CameraRecord{};
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    static void PlaceCamera(float x, float y, float z, float pitch) {
        Camera = CameraRecord{};
        Camera.position = {x, y, z};
        Camera.pitch = pitch;
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(0.0f, pitch, 0.0f);
        CalcInvCameraMatrix();
        SceneState.cameraCellX = TruncToInt(x) / 512;
        SceneState.cameraCellZ = TruncToInt(z) / 512;
    }
    static std::vector<std::shared_ptr<gfx::DrawSnapshot>> Draws() { return test::RecordedDraws(); }
    static std::vector<BatchVertex> Vertices(const gfx::DrawSnapshot& d) { return test::DrawVertices<BatchVertex>(d); }
    static Vec3 World(const BatchVertex& v) {
        Vec3 w;
        TransformFromCamera(w, Vec3{v.x, v.y, v.z});
        return vec3::Add(w, Camera.position);
    }

    gfx::DriverFactory previous_ = nullptr;
};

// Looking down on the lake from above and from below its surface: the quads lie on the lake
// (level within the wave height, cells moved at most 16 sideways), carry the tile's corner
// coordinates and a grey, and their alphas follow depth and angle above water, 20..160 below.
TEST_F(WaterDrawingTest, LakeQuadsCarryTheWavesCornersAndAlphas) {
    struct Case {
        float y;
        int32_t underWater;
        uint32_t minAlpha, maxAlpha;
    } const cases[] = {{4000.0f, 0, 1, 255}, {kLevel - 200.0f, 1, 20, 160}};
    const float centre = 104.0f * 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underWater);
        gfx::Recording().calls.clear();
        PlaceCamera(centre, c.y, centre, c.underWater ? -kDown : kDown);
        Camera.underWater = c.underWater;
        FrameTime.clockMs = 12345;
        DrawWater();
        const auto draws = Draws();
        ASSERT_FALSE(draws.empty());
        const QuadUVs corners = SetWaterUVs(0);
        size_t quads = 0;
        for (const auto& d : draws) {
            const std::vector<BatchVertex> v = Vertices(*d);
            ASSERT_EQ(v.size() % 4, 0u);
            ASSERT_EQ(d->indices.size(), v.size() / 4 * 6);
            for (size_t i = 0; i < v.size(); ++i) {
                const Vec3 w = World(v[i]);
                EXPECT_NEAR(w.y, float(kLevel), 6.0f * kAmplitude + 0.5f);
                EXPECT_GE(w.x, kLakeFrom * 512.0f - 17.0f);
                EXPECT_LE(w.x, (kLakeTo - 1) * 512.0f + 17.0f);
                EXPECT_FLOAT_EQ(v[i].u, corners.uv[i % 4][0]);
                EXPECT_FLOAT_EQ(v[i].v, corners.uv[i % 4][1]);
                const uint32_t alpha = v[i].diffuse >> 24, grey = v[i].diffuse & 0xFF;
                EXPECT_GE(alpha, c.minAlpha);
                EXPECT_LE(alpha, c.maxAlpha);
                EXPECT_EQ(v[i].diffuse & 0xFFFFFF, grey * 0x10101u);
            }
            EXPECT_EQ(std::vector<uint16_t>(d->indices.begin(), d->indices.begin() + 6),
                      (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
            quads += v.size() / 4;
        }
        // 15 x 15 quads have all four corners wet; those in view are drawn.
        EXPECT_GT(quads, 0u);
        EXPECT_LE(quads, 225u);
        EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsZWriteEnable), 1u);
    }
    Camera.underWater = 0;
}

// With the reflection texture asked for, each point's coordinates come from its place on the
// screen (around 0.5 in the middle), the nearest body is kept for the reflection pass and a
// near patch gets its detail pass; a hidden outdoors or a lake without a loaded body draws
// nothing.
TEST_F(WaterDrawingTest, EnvSurfaceUsesScreenCoordinatesAndHiddenWaterDrawsNothing) {
    const float centre = 104.0f * 512;
    PlaceCamera(centre, 2000.0f, centre, kDown);
    RenderVars.waterenvreflection = 1;
    DrawWater();
    auto draws = Draws();
    ASSERT_GE(draws.size(), 2u);
    ASSERT_EQ(draws.size() % 2, 0u) << "each patch: the surface and its detail pass";
    EXPECT_EQ(WaterDraw.nearestBody, 0);
    EXPECT_LT(WaterDraw.nearestDistance, kNoReflectionDistance);
    const std::vector<BatchVertex> surface = Vertices(*draws[0]), detail = Vertices(*draws[1]);
    ASSERT_EQ(surface.size(), detail.size());
    for (size_t i = 0; i < surface.size(); ++i) {
        EXPECT_GT(surface[i].u, -0.5f);
        EXPECT_LT(surface[i].u, 1.5f);
        EXPECT_GT(surface[i].v, -0.5f);
        EXPECT_LT(surface[i].v, 1.5f);
        EXPECT_TRUE(detail[i].u == 0.0f || detail[i].u == 4.0f);
    }
    RenderVars.waterenvreflection = 0;

    struct Hidden {
        uint32_t viewMask;
        int32_t bodies;
    } const hidden[] = {{0x40, 1}, {0, 0}};
    for (const Hidden& h : hidden) {
        gfx::Recording().calls.clear();
        SectorLocator.viewMask = h.viewMask;
        WaterBodyCount = h.bodies;
        DrawWater();
        EXPECT_TRUE(Draws().empty()) << h.viewMask << " " << h.bodies;
    }
}

} // namespace
