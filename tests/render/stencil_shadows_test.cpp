// Shadow volumes built on the processor: the silhouette of a box against hand-counted edges,
// the claim and cancel of sector edges with their caps, the room of the side mesh, and the
// near-plane test that picks the method.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/core.h"
#include "render/model_drawing_local.h"
#include "render/scene_local.h"
#include "render/shadow_fixture.h"
#include "render/stencil_shadows_local.h"
#include "sim/sim.h"
#include "support/test_support.h"
#include "world/world.h"

namespace {

using namespace vec3;

class ShadowVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Camera = CameraRecord{};
        CameraProjection = {32.0f, 32.0f};
        ScreenRectSet(ViewportRect, 64, 48);
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        ModelFaceMask = kDefaultModelFaceMask;
        AllocShadowVolume(StencilShadowVolume);
        ClearShadowVolume(StencilShadowVolume);
    }
    void TearDown() override {
        ClearShadowVolume(StencilShadowVolume);
        Camera = CameraRecord{};
    }
    // The light comes from `towards` (the direction to the light).
    static void Sun(float x, float y, float z) { SetShadowLight(ShadowLight, x, y, z); }
};

struct Vec3Key {
    float x, y, z;
    bool operator<(const Vec3Key& o) const { return x != o.x ? x < o.x : (y != o.y ? y < o.y : z < o.z); }
    bool operator==(const Vec3Key& o) const { return x == o.x && y == o.y && z == o.z; }
};

// The side quads' near edges as unordered corner pairs.
std::set<std::pair<Vec3Key, Vec3Key>> NearEdges(const Mesh& side) {
    std::set<std::pair<Vec3Key, Vec3Key>> out;
    for (uint32_t f = 0; f < side.faceCount; ++f) {
        const Vec3 a = side.positions[side.faces[f].corner[0]], b = side.positions[side.faces[f].corner[1]];
        Vec3Key ka{a.x, a.y, a.z}, kb{b.x, b.y, b.z};
        if (kb < ka) std::swap(ka, kb);
        out.insert({ka, kb});
    }
    return out;
}

// Light from above, +x and +z: the lit sides are +y, +x and +z, whose union is bounded by a
// hexagon of six edges; the three edges between them and the three diagonals cancel.
TEST_F(ShadowVolumeTest, BoxSilhouetteIsTheHandCountedHexagon) {
    test::BoxModel box({0, 0, -500}, 10);
    Sun(1.0f, 2.0f, 0.5f);
    ASSERT_TRUE(BuildModelShadowVolume(StencilShadowVolume, &box.model()));
    const Mesh& side = StencilShadowVolume.side;
    ASSERT_EQ(side.faceCount, 6u);
    EXPECT_EQ(side.vertexCount, 24u);
    EXPECT_EQ(StencilShadowVolume.frontCap.faceCount, 0u);
    EXPECT_EQ(StencilShadowVolume.backCap.faceCount, 0u);
    const Vec3 l = Scale(ShadowLight.travelView, 1024.0f);
    for (uint32_t f = 0; f < side.faceCount; ++f) {
        const MeshFace& q = side.faces[f];
        EXPECT_EQ(side.faceFlags[f], 1u);
        EXPECT_EQ(q.corner[1], q.corner[0] + 1);
        EXPECT_EQ(q.corner[2], q.corner[0] + 3);
        EXPECT_EQ(q.corner[3], q.corner[0] + 2);
        const Vec3 a = side.positions[q.corner[0]], far = side.positions[q.corner[3]];
        EXPECT_NEAR(far.x - a.x, l.x, 1e-2f);
        EXPECT_NEAR(far.y - a.y, l.y, 1e-2f);
        EXPECT_NEAR(far.z - a.z, l.z, 1e-2f);
    }
    // The hexagon: the edges of the corner (+h, +h, +h)'s three sides that do not touch it.
    const auto edges = NearEdges(side);
    EXPECT_EQ(edges.size(), 6u);
    const Vec3Key corner{10, 10, -490};
    for (const auto& e : edges) EXPECT_FALSE(e.first == corner || e.second == corner) << "an edge from the lit corner";
}

// Faces sharing a bit with the skip mask cast nothing: with +x and +z masked only the top is
// left, a square of four edges; with every side masked nothing is built, but it still counts
// as built.
TEST_F(ShadowVolumeTest, MaskedFacesAreLeftOut) {
    test::BoxModel box({0, 0, -500}, 10);
    Sun(1.0f, 2.0f, 0.5f);
    box.FlagSide(1, 2);
    box.FlagSide(5, 2);
    ASSERT_TRUE(BuildModelShadowVolume(StencilShadowVolume, &box.model()));
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 4u);
    for (int s = 0; s < 6; ++s) box.FlagSide(s, 2);
    ASSERT_TRUE(BuildModelShadowVolume(StencilShadowVolume, &box.model()));
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 0u);
}

TEST_F(ShadowVolumeTest, NullModelAndFullSideMeshBuildNothing) {
    Sun(0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(BuildModelShadowVolume(StencilShadowVolume, nullptr));
    test::BoxModel box({0, 0, -500}, 10);
    // A side mesh left full: the volume is not built and must not be drawn as this caster's.
    StencilShadowVolume.side.faceCount = kShadowMeshFaces;
    EXPECT_FALSE(BuildModelShadowVolume(StencilShadowVolume, &box.model()));
    EXPECT_EQ(StencilShadowVolume.side.faceCount, kShadowMeshFaces);
}

// Two sun-facing quads sharing one edge, with a 6-vertex piece: the shared edge cancels, the
// six outer edges are extruded; a face listed twice cancels its own edges.
class SectorVolumeTest : public ShadowVolumeTest {
protected:
    void SetUp() override {
        ShadowVolumeTest::SetUp();
        // Ground at y = -100: corners 0-1-2-3 and 1-4-5-2, edges numbered by hand.
        positions_ = {{0, -100, -100}, {100, -100, -100}, {100, -100, -200}, {0, -100, -200},
                      {200, -100, -100}, {200, -100, -200}};
        faces_.resize(2);
        faces_[0] = MakeFace({0, 1, 2, 3}, {0, 1, 2, 3});
        faces_[1] = MakeFace({1, 4, 5, 2}, {4, 5, 6, 1});
        sector_ = Sector{};
        sector_.vertexCount = 6;
        sector_.faceCount = 2;
        sector_.edgeCount = 7;
        sector_.positions = positions_.data();
        sector_.faces = faces_.data();
        sector_.groupCount = 1;
        groupFaces_ = {0, 1};
        sector_.groups[1].faces = groupFaces_.data();
        sector_.groups[1].faceCount = 2;
        for (int i = 0; i < 6; ++i) view_[i] = positions_[size_t(i)];
        for (uint16_t& o : StencilShadowVolume.edgeOwner) o = kShadowEdgeFree;
        Sun(0.0f, 1.0f, 0.0f);
    }
    static SectorFace MakeFace(std::array<uint16_t, 4> c, std::array<uint32_t, 4> e) {
        SectorFace f{};
        for (int k = 0; k < 4; ++k) {
            f.corners[k] = c[size_t(k)];
            f.sideEdges[k] = e[size_t(k)];
        }
        f.normal = {0, 1, 0};
        return f;
    }
    std::vector<Vec3> positions_;
    std::vector<SectorFace> faces_;
    std::vector<uint16_t> groupFaces_;
    Sector sector_{};
    Vec3 view_[6];
};

TEST_F(SectorVolumeTest, SharedEdgeCancelsAndCapsFollowTheCornerOrder) {
    BuildSectorShadowVolume(StencilShadowVolume, sector_, 1, kShadowFrontCap | kShadowBackCap, view_, 6);
    EXPECT_EQ(StencilShadowVolume.edgeOwner[1], kShadowEdgeFree);
    EXPECT_EQ(StencilShadowVolume.edgeOwner[0], 0);
    EXPECT_EQ(StencilShadowVolume.edgeOwner[5], 1);
    EXPECT_EQ(StencilShadowVolume.edgeFirst[5], 4);
    EXPECT_EQ(StencilShadowVolume.edgeSecond[5], 5);
    ExtrudeSectorSilhouette(StencilShadowVolume, sector_, view_, 6);
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 6u);
    // Front cap: corner k in slot n - 1 - k; back cap in order, 16384 along the light.
    const Mesh& front = StencilShadowVolume.frontCap;
    const Mesh& back = StencilShadowVolume.backCap;
    ASSERT_EQ(front.faceCount, 2u);
    ASSERT_EQ(back.faceCount, 2u);
    EXPECT_EQ(front.faceFlags[0], 1u);
    for (int k = 0; k < 4; ++k) {
        const Vec3 f = front.positions[front.faces[0].corner[3 - k]];
        EXPECT_EQ(f.x, positions_[size_t(faces_[0].corners[k])].x) << k;
        EXPECT_EQ(f.z, positions_[size_t(faces_[0].corners[k])].z) << k;
        const Vec3 b = back.positions[back.faces[0].corner[k]];
        EXPECT_EQ(b.x, positions_[size_t(faces_[0].corners[k])].x) << k;
        EXPECT_NEAR(b.y, -100.0f - 16384.0f, 0.5f) << k;
    }
}

TEST_F(SectorVolumeTest, FacesAwayFromTheSunOrListedTwiceCastNothing) {
    groupFaces_ = {0, 0};
    BuildSectorShadowVolume(StencilShadowVolume, sector_, 1, 0, view_, 6);
    ExtrudeSectorSilhouette(StencilShadowVolume, sector_, view_, 6);
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 0u);
    groupFaces_ = {0, 1};
    Sun(0.0f, -1.0f, 0.0f);  // light from below: both faces look away
    BuildSectorShadowVolume(StencilShadowVolume, sector_, 1, 0, view_, 6);
    ExtrudeSectorSilhouette(StencilShadowVolume, sector_, view_, 6);
    EXPECT_EQ(StencilShadowVolume.side.faceCount, 0u);
}

// The side mesh stops before either its faces or its vertices would overflow.
TEST_F(SectorVolumeTest, SideMeshStopsAtEitherCapacity) {
    BuildSectorShadowVolume(StencilShadowVolume, sector_, 1, 0, view_, 6);
    Mesh& side = StencilShadowVolume.side;
    struct Case {
        uint32_t faces, vertices, expectedQuads;
    } cases[] = {
        {kShadowMeshFaces - 1, 0, 1},
        {kShadowMeshFaces, 0, 0},
        {100, kShadowMeshVertices - 5, 1},
        {100, kShadowMeshVertices - 3, 0},
        {100, kShadowMeshVertices - 8, 2},
    };
    for (const Case& c : cases) {
        side.faceCount = c.faces;
        side.vertexCount = c.vertices;
        ExtrudeSectorSilhouette(StencilShadowVolume, sector_, view_, 6);
        EXPECT_EQ(side.faceCount, c.faces + c.expectedQuads) << c.faces << " " << c.vertices;
        EXPECT_EQ(side.vertexCount, c.vertices + 4 * c.expectedQuads) << c.faces << " " << c.vertices;
        EXPECT_LE(side.vertexCount, kShadowMeshVertices);
    }
    ClearShadowVolume(StencilShadowVolume);
}

// The camera at the origin looking along -z, 64 x 48 pixels.
TEST_F(ShadowVolumeTest, VisibilityPicksTheMethodFromTheNearPlane) {
    struct Case {
        const char* what;
        Vec3 sun;  // towards the light
        Vec3 p;
        float r;
        uint32_t want, mask;
    } cases[] = {
        {"wholly in front", {0, 1, 0}, {0, 0, -1000}, 100, kVolumeDepthPass, 0xF},
        {"behind the camera, shadow going up and back", {0, -1, 0}, {0, 0, 1000}, 100, 0, 0xF},
        {"both ends off the right edge", {0, 1, 0}, {5000, 0, -1000}, 100, 0, 0xF},
        {"caster around the near plane", {0, 1, 0}, {0, 0, -50}, 100, kVolumeDepthFail, kVolumeDepthFail | 1},
        {"axis crossing the near plane on screen", {0, 0, -1}, {0, 0, -1000}, 10,
         kVolumeDepthFail | kShadowFrontCap, kVolumeDepthFail | kShadowFrontCap | 1},
    };
    for (const Case& c : cases) {
        Sun(c.sun.x, c.sun.y, c.sun.z);
        EXPECT_EQ(TestShadowVolumeVisible(c.p.x, c.p.y, c.p.z, c.r) & c.mask, c.want) << c.what;
    }
}

} // namespace
