// Decals on the processor: the in-place polygon clip, the gather windows (radius, height,
// facing), the decal model laid on flat ground, the triangle limit, the slot rules and the
// stepped move's sub-step count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/decals_local.h"
#include "sim/sim.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using namespace vec3;

constexpr float kCell = 512.0f;

// Flat ground at height 0 on cells 90..109 (both axes), no terrain elsewhere; the decal
// normal straight up.
class DecalTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(TerrainHeights, 0, sizeof TerrainHeights);
        std::memset(TerrainTextureIndex, 0xFF, sizeof TerrainTextureIndex);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        std::memset(LightMap, 0, sizeof LightMap);
        for (int j = 90; j < 110; ++j)
            for (int i = 90; i < 110; ++i) {
                TerrainTextureIndex[j * kTerrainGridSide + i] = 0;
                LightMap[size_t(4 * j) * kLightMapSide + size_t(4 * i)] = 0xFF306090u;
            }
        DecalNormal = {0.0f, 1.0f, 0.0f};
    }
    void TearDown() override {
        ReleaseScratchModel(slot_);
        std::memset(TerrainTextureIndex, 0, sizeof TerrainTextureIndex);
        std::memset(LightMap, 0, sizeof LightMap);
        DecalNormal = {0.0f, 1.0f, 0.0f};
        ClearClipContext(ClipContextMain);
    }
    static Vec3 Centre() { return {100.0f * kCell + 200.0f, 0.0f, 100.0f * kCell + 200.0f}; }
    Model* slot_ = nullptr;
};

void SetPolygon(std::initializer_list<Vec3> corners) {
    DecalPolygon.count = 0;
    for (const Vec3& c : corners) DecalPolygon.v[DecalPolygon.count++] = c;
}

void ClipWhole(const Vec3& p, const Vec3& n) {
    for (ClipVertexIndex = 0; ClipVertexIndex < DecalPolygon.count; ++ClipVertexIndex)
        ClipPolygonByPlane(p, n, ClipVertexIndex);
}

TEST(DecalClip, PlaneStepsKeepCutOrDropCorners) {
    struct Case {
        const char* what;
        Vec3 point, normal;
        int32_t corners;
    } cases[] = {
        {"wholly inside", {-20, 0, 0}, {1, 0, 0}, 4},
        {"wholly outside", {20, 0, 0}, {1, 0, 0}, 0},
        {"cut straight through", {0, 0, 0}, {1, 0, 0}, 4},
        {"one corner cut off", {5, 0, 5}, {-0.70710678f, 0, -0.70710678f}, 5},
    };
    for (const Case& c : cases) {
        SetPolygon({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}});
        ClipWhole(c.point, c.normal);
        EXPECT_EQ(DecalPolygon.count, c.corners) << c.what;
        for (int32_t k = 0; k < DecalPolygon.count; ++k)
            EXPECT_GE(Dot(Sub(DecalPolygon.v[k], c.point), c.normal), -1e-3f) << c.what << " corner " << k;
    }
}

// A square turned 45 degrees inside a smaller box loses its four tips: eight corners, and the
// visiting index stays in step with the inserts.
TEST(DecalClip, TurnedSquareInABoxBecomesAnOctagon) {
    SetPolygon({{0, 0, -14}, {14, 0, 0}, {0, 0, 14}, {-14, 0, 0}});
    SetupBoxClipPlanes(10.0f, 10.0f, 10.0f);
    for (int i = 0; i < 6; ++i) ClipWhole(DecalClipPlanes.point[i], DecalClipPlanes.normal[i]);
    EXPECT_EQ(DecalPolygon.count, 8);
    for (int32_t k = 0; k < DecalPolygon.count; ++k) {
        EXPECT_LE(std::fabs(DecalPolygon.v[k].x), 10.0f + 1e-3f) << k;
        EXPECT_LE(std::fabs(DecalPolygon.v[k].z), 10.0f + 1e-3f) << k;
    }
}

// Half-size 40 gathers within 256 (the reference point 128 above), 300 within 364.
TEST_F(DecalTest, GatherRadiusFollowsTheHalfSize) {
    BuildDecalModelInSlot(slot_, Centre(), 40, 40, 40, 1.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(DecalGatherPoint.y, 128.0f);
    BuildDecalModelInSlot(slot_, Centre(), 300, 300, 40, 1.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(DecalGatherPoint.y, 182.0f);
}

// Ground under a 100 x 100 box: the triangles cover its 200 x 200 square, one unit up, with
// texture coordinates spread over 0..1 and the light-map grey.
TEST_F(DecalTest, FlatGroundDecalCoversTheBox) {
    BuildDecalModelInSlot(slot_, Centre(), 100, 100, 50, 1.0f, 0.0f, 0);
    ASSERT_NE(slot_, nullptr);
    const Model& m = *slot_;
    ASSERT_GT(m.faceCount, 0u);
    EXPECT_EQ(m.vertexCount, 3 * m.faceCount);
    EXPECT_EQ(m.uvCount, 3 * m.faceCount);
    EXPECT_TRUE(m.flags & kDecalModelFlag);
    float area = 0.0f;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const ModelFace& face = m.faces[f];
        const Vec3 a = m.positions[face.corners[0]], b = m.positions[face.corners[1]], c = m.positions[face.corners[2]];
        area += 0.5f * Length(Cross(Sub(b, a), Sub(c, a)));
    }
    EXPECT_NEAR(area, 200.0f * 200.0f, 1.0f);
    const uint32_t grey = (0x30 + 0x60 + 0x90) / 3;
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        EXPECT_FLOAT_EQ(m.positions[v].y, 1.0f) << v;
        EXPECT_FLOAT_EQ(m.restPositions[v].y, 1.0f) << v;
        EXPECT_NEAR(m.uvs[v].u, m.positions[v].x / 200.0f + 0.5f, 1e-4f) << v;
        EXPECT_NEAR(m.uvs[v].v, m.positions[v].z / 200.0f + 0.5f, 1e-4f) << v;
        EXPECT_EQ(m.vertexWordsA[v], grey * 0x010101u) << v;
    }
}

// At the corner of the ground (cells from 90 on), only the quarter over the ground is made.
TEST_F(DecalTest, DecalStopsAtTheEdgeOfTheGround) {
    const Vec3 corner{90.0f * kCell, 0.0f, 90.0f * kCell};
    BuildDecalModelInSlot(slot_, corner, 100, 100, 50, 1.0f, 0.0f, 0);
    ASSERT_NE(slot_, nullptr);
    float area = 0.0f;
    for (uint32_t f = 0; f < slot_->faceCount; ++f) {
        const ModelFace& face = slot_->faces[f];
        const Vec3 a = slot_->positions[face.corners[0]], b = slot_->positions[face.corners[1]],
                   c = slot_->positions[face.corners[2]];
        area += 0.5f * Length(Cross(Sub(b, a), Sub(c, a)));
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(slot_->positions[face.corners[k]].x, -1e-3f);
            EXPECT_GE(slot_->positions[face.corners[k]].z, -1e-3f);
        }
    }
    EXPECT_NEAR(area, 100.0f * 100.0f, 1.0f);
}

// Facing and height windows: a sideways normal or a point too far above gathers nothing, and a
// slot model never given triangles is released; the shared blob model (flagged) is kept empty.
TEST_F(DecalTest, NothingGatheredReleasesOnlyAnUnflaggedSlot) {
    struct Case {
        const char* what;
        Vec3 normal;
        float y;
        bool gathered;
    } cases[] = {
        {"sideways normal", {1, 0, 0}, 0.0f, false},
        {"reference 1028 above the ground", {0, 1, 0}, 900.0f, false},
        {"reference 1018 above the ground", {0, 1, 0}, 890.0f, true},
    };
    for (const Case& c : cases) {
        DecalNormal = c.normal;
        Vec3 at = Centre();
        at.y = c.y;
        GatherDecalSurfaces(at.x, at.y, at.z, 256.0f, 0);
        EXPECT_EQ(ClipContextMain.surfaceCount > 0, c.gathered) << c.what;
    }
    DecalNormal = {1, 0, 0};
    BuildDecalModelInSlot(slot_, Centre(), 100, 100, 50, 1.0f, 0.0f, 0);
    EXPECT_EQ(slot_, nullptr);
    slot_ = NewDecalModel();
    slot_->flags = 0x8000;
    BuildDecalModelInSlot(slot_, Centre(), 100, 100, 50, 1.0f, 0.0f, 0);
    ASSERT_NE(slot_, nullptr);
    EXPECT_EQ(slot_->faceCount, 0u);
}

// A wide decal over many cells: each surface gives one triangle, and no polygon is added
// once 250 triangles exist.
TEST_F(DecalTest, TrianglesStopAtTheFanLimit) {
    // The box holds the whole ground; the reference point lies r / 2 = 3032 above the centre,
    // so the centre goes below the ground.
    Vec3 at = Centre();
    at.y = -2900.0f;
    BuildDecalModelInSlot(slot_, at, 6000, 6000, 4000, 1.0f, 0.0f, 0);
    ASSERT_NE(slot_, nullptr);
    EXPECT_EQ(slot_->faceCount, kDecalFanStart);
}

TEST(MoveObject, SubStepsAreBoundedAndBadInputIsIgnored) {
    EXPECT_EQ(MoveObjectSteps(100.0f, 32.0f), 9);
    EXPECT_EQ(MoveObjectSteps(100.0f, -16.0f), 26);  // the radius counts as 0
    EXPECT_EQ(MoveObjectSteps(1.0e12f, 0.0f), 4096);
    EXPECT_EQ(MoveObjectSteps(std::nanf(""), 0.0f), 4096);
    Vec3 p{10, 20, 30};
    MoveObject(p, {std::nanf(""), 0, 0}, 8.0f);
    EXPECT_EQ(p.x, 10.0f);
    MoveObject(p, {1, 0, 0}, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.x, 10.0f);
}

} // namespace
