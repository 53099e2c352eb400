#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "core/core.h"
#include "sim/clip_surfaces_local.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "world/world.h"
#include "box_mesh.h"
#include "flat_ground_fixture.h"

namespace {

using test::BoxMesh;

// The bound that lets gathering rule a body out whole: only for shapes whose faces are flat
// and strictly convex with unit normals.
TEST(PhysicsGatherBound, FlatConvexShapesOnly) {
    BoxMesh cube{32.0f, 32.0f, 32.0f};
    const float bound = phys::ShapeGatherBound(cube.mesh);
    EXPECT_GE(bound, 32.0f * std::sqrt(3.0f));
    EXPECT_LT(bound, 60.0f);

    BoxMesh twisted{32.0f, 32.0f, 32.0f};
    twisted.mesh.positions[7].y += 8.0f;  // a corner lifted out of its three faces' planes
    EXPECT_TRUE(std::isinf(phys::ShapeGatherBound(twisted.mesh)));

    BoxMesh unnormalised{32.0f, 32.0f, 32.0f};
    unnormalised.mesh.faceNormals[2] = Vec3{0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(std::isinf(phys::ShapeGatherBound(unnormalised.mesh)));

    BoxMesh folded{32.0f, 32.0f, 32.0f};
    folded.mesh.positions[folded.mesh.faces[0].corner[2]] = folded.mesh.positions[folded.mesh.faces[0].corner[1]];
    EXPECT_TRUE(std::isinf(phys::ShapeGatherBound(folded.mesh)));
}

class PhysicsGatherTest : public test::FlatGroundTest {
protected:
    void SetUp() override {
        FlatGroundTest::SetUp();
        std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);
    }
    void TearDown() override {
        FlatGroundTest::TearDown();
        std::memset(SectorMarkers, 0, sizeof SectorMarkers);
    }
    int AddBox(float x, float z, const Vec3& velocity) {
        BodyDescription d{};
        d.position = {x, kGround + 32.0f, z};
        d.velocity = velocity;
        d.mass = 10.0f;
        d.elasticity = 0.2f;
        d.friction = 0.5f;
        d.inertia = Mat3{{0.4f, 0, 0, 0, 0.4f, 0, 0, 0, 0.4f}};
        d.mesh = &cube.mesh;
        return AddPhysicsBody(d);
    }
    static int FacesOf(int body) {
        int faces = 0;
        for (uint32_t f = 0; f < phys::PhysicsScratchMesh.faceCount; ++f)
            faces += phys::ScratchFaceOwners[f] == &PhysicsWorldInstance.bodies[body] ? 1 : 0;
        return faces;
    }
    BoxMesh cube{32.0f, 32.0f, 32.0f};
};

// A body's gathering takes the faces of the bodies its frame's motion can reach, however many
// ground cells lie between them, and leaves out those it cannot reach; bodies added later in
// the table and far off the grid's cells do not disturb it.
TEST_F(PhysicsGatherTest, TakesTheBodiesInReachWhateverCellsLieBetween) {
    struct Case {
        float speed;  // units of 128 world units a second, toward +x
        float gap;    // centre distance to the other box
        bool reached;
    };
    // 150 moves 384 units in the frame (a search over a few cells), 300 moves 768 (the search
    // spans so many cells that every body is looked at).
    for (const Case c : {Case{0.0f, 80.0f, true}, Case{0.0f, 400.0f, false}, Case{150.0f, 400.0f, true},
                         Case{150.0f, 700.0f, false}, Case{-150.0f, 500.0f, false}, Case{300.0f, 700.0f, true},
                         Case{300.0f, 1400.0f, false}}) {
        ResetPhysicsBodies();
        ASSERT_EQ(AddBox(kX, kZ, {c.speed, 0.0f, 0.0f}), 0);
        ASSERT_EQ(AddBox(kX + c.gap, kZ, {}), 1);
        ASSERT_EQ(AddBox(kX + 60000.0f, kZ - 60000.0f, {}), 2);
        GatherBodyWorldSurfaces(PhysicsWorldInstance.bodies[0], 0.02f);
        EXPECT_EQ(FacesOf(1) > 0, c.reached) << c.speed << " " << c.gap;
        EXPECT_EQ(FacesOf(2), 0);
    }
    // Inside a step the same: the fast box travels most of the way and stops at the far one
    // instead of passing through it.
    ResetPhysicsBodies();
    ASSERT_EQ(AddBox(kX, kZ, {300.0f, 0.0f, 0.0f}), 0);
    ASSERT_EQ(AddBox(kX + 700.0f, kZ, {}), 1);
    StepPhysicsWorld(0.02f);
    const PhysicsBody& fast = PhysicsWorldInstance.bodies[0];
    const PhysicsBody& hit = PhysicsWorldInstance.bodies[1];
    EXPECT_GT(fast.states[fast.currentSlot].position.x, kX + 500.0f);
    EXPECT_LT(fast.states[fast.currentSlot].position.x, hit.states[hit.currentSlot].position.x - 32.0f);
}

// The faces a body lends to the gathering of a body beside it follow its pose from step to
// step: also when the pose was changed between steps (a loaded game, a moving group) and when
// a body removed before it moved it to another slot.
TEST_F(PhysicsGatherTest, ABodysFacesFollowItsPoseChangedBetweenSteps) {
    SetPhysicsSleep(0);
    // The lent faces of body `other` and whether they all lie on the side of x beyond `side`.
    auto lentFacesBeyond = [&](int other, float side) {
        int faces = 0;
        bool beyond = true;
        const Mesh& m = phys::PhysicsScratchMesh;
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            if (phys::ScratchFaceOwners[f] != &PhysicsWorldInstance.bodies[other]) continue;
            ++faces;
            for (uint32_t corner : m.faces[f].corner) beyond = beyond && (m.positions[corner].x - kX) * side > 0.0f;
        }
        return faces > 0 && beyond;
    };
    ASSERT_EQ(AddBox(kX + 3000.0f, kZ, {}), 0);
    ASSERT_EQ(AddBox(kX, kZ, {}), 1);
    ASSERT_EQ(AddBox(kX + 70.0f, kZ, {}), 2);
    for (int s = 0; s < 3; ++s) StepPhysicsWorld(1.0f / 60.0f);
    GatherBodyWorldSurfaces(PhysicsWorldInstance.bodies[1], 1.0f / 60.0f);
    EXPECT_TRUE(lentFacesBeyond(2, 1.0f));

    // Moved to the other side between steps, as a loaded game moves it.
    PhysicsBody& moved = PhysicsWorldInstance.bodies[2];
    moved.states[moved.currentSlot].position.x = kX - 70.0f;
    GatherBodyWorldSurfaces(PhysicsWorldInstance.bodies[1], 1.0f / 60.0f);
    EXPECT_TRUE(lentFacesBeyond(2, -1.0f));
    StepPhysicsWorld(1.0f / 60.0f);
    GatherBodyWorldSurfaces(PhysicsWorldInstance.bodies[1], 1.0f / 60.0f);
    EXPECT_TRUE(lentFacesBeyond(2, -1.0f));

    // The far body removed: the other two move down a slot, the moved one to slot 1.
    RemoveBody(0);
    PhysicsBody& slid = PhysicsWorldInstance.bodies[1];
    slid.states[slid.currentSlot].position.x = kX + 70.0f;
    StepPhysicsWorld(1.0f / 60.0f);
    GatherBodyWorldSurfaces(PhysicsWorldInstance.bodies[0], 1.0f / 60.0f);
    EXPECT_TRUE(lentFacesBeyond(1, 1.0f));
    SetPhysicsSleep(1);
}

// The physics step's gathering leaves out only surfaces lying wholly beyond its reach on the
// ground plane; the others come as the full gathering gives them, in the same order. A reach
// that is not a finite number leaves nothing out.
TEST_F(PhysicsGatherTest, TheLimitedGatheringLeavesOutOnlyWhatLiesBeyondItsReach) {
    for (int32_t j = 0; j < kTerrainGridSide; ++j)
        for (int32_t i = 0; i < kTerrainGridSide; ++i)
            TerrainHeights[j * kTerrainGridSide + i] = static_cast<uint16_t>(kGround + float((i * 7 + j * 13) % 200));
    auto full = std::make_unique<ClipContext>();
    auto within = std::make_unique<ClipContext>();
    constexpr float kInfinite = std::numeric_limits<float>::infinity();
    constexpr uint32_t kKinds = kClipTerrain | kClipDecorations | kClipSectors;
    struct Case {
        float dx, dz, reach;
        bool leavesSome;
    };
    for (const Case c : {Case{0.0f, 0.0f, 10.0f, true}, Case{300.0f, -200.0f, 100.0f, true},
                         Case{-255.0f, 255.0f, 600.0f, true}, Case{0.0f, 0.0f, 0.0f, true},
                         Case{100.0f, 100.0f, 5000.0f, false}, Case{100.0f, 100.0f, kInfinite, false},
                         Case{100.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(), false}}) {
        const float x = kX + c.dx, z = kZ + c.dz;
        CollectClipSurfaces(*full, x, kGround, z, kKinds, 20.0f, 0x40000004u);
        CollectClipSurfacesWithin(*within, x, kGround, z, kKinds, 20.0f, 0x40000004u, x, z, c.reach);
        int32_t kept = 0, left = 0;
        for (int32_t s = 0; s < full->surfaceCount; ++s) {
            const Vec3* p = &full->points[s * kClipPointsPerSurface];
            if (kept < within->surfaceCount &&
                std::memcmp(p, &within->points[kept * kClipPointsPerSurface], sizeof(Vec3) * kClipPointsPerSurface) == 0 &&
                std::memcmp(&full->surfaces[s], &within->surfaces[kept], sizeof(ClipSurface)) == 0) {
                ++kept;
                continue;
            }
            ++left;
            float minX = p[0].x, maxX = p[0].x, minZ = p[0].z, maxZ = p[0].z;
            for (int k = 1; k < kClipPointsPerSurface; ++k) {
                minX = std::min(minX, p[k].x), maxX = std::max(maxX, p[k].x);
                minZ = std::min(minZ, p[k].z), maxZ = std::max(maxZ, p[k].z);
            }
            const float ox = std::max({minX - x, x - maxX, 0.0f}), oz = std::max({minZ - z, z - maxZ, 0.0f});
            EXPECT_GT(ox * ox + oz * oz, c.reach * c.reach) << "surface " << s << " reach " << c.reach;
        }
        EXPECT_EQ(kept, within->surfaceCount) << c.reach;  // nothing new, nothing out of order
        EXPECT_GT(kept, 0) << c.reach;
        EXPECT_EQ(left > 0, c.leavesSome) << c.reach;
    }
}

}  // namespace
