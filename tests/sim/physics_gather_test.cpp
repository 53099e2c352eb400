#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/core.h"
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

}  // namespace
