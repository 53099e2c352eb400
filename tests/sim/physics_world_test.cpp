#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "world/world.h"
#include "body_entity.h"
#include "box_mesh.h"
#include "flat_ground_fixture.h"
#include "wall_sector.h"

namespace {

using test::BoxMesh;

constexpr float kGround = test::FlatGroundTest::kGround;
constexpr float kX = test::FlatGroundTest::kX;
constexpr float kZ = test::FlatGroundTest::kZ;
constexpr float kDt = 0.02f;

using test::CubeBody;

class PhysicsTest : public test::FlatGroundTest {
protected:
    void SetUp() override {
        FlatGroundTest::SetUp();
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        RequestPhysicsStep();  // no characters: no collider an earlier frame handed the step stays
    }
    static void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) StepPhysicsWorld(kDt);
    }
    static PhysicsBody& Body(int i) { return PhysicsWorldInstance.bodies[i]; }
    static const BodyState& State(int i) { return Body(i).states[Body(i).currentSlot]; }
    BoxMesh cube{32.0f, 32.0f, 32.0f};
};

TEST_F(PhysicsTest, ABoxFallsOntoTheFloorRestsAtItsHalfHeightAndSleeps) {
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 32.0f + 200.0f, kZ)), 0);
    Run(8.0f);
    const BodyState& s = State(0);
    EXPECT_NEAR(s.position.y, kGround + 32.0f, 1.6f);
    // The corners' impulses are resolved one after the other, so a flat landing tips the box
    // a little and it comes to rest near, not exactly at, the point below its drop.
    EXPECT_NEAR(s.position.x, kX, 24.0f);
    EXPECT_NEAR(s.position.z, kZ, 24.0f);
    EXPECT_NEAR(s.orientation.m[4], 1.0f, 0.01f);  // still upright
    EXPECT_TRUE(Body(0).flags & kBodyAsleep);
    EXPECT_TRUE(Body(0).resting);
    // Asleep, it is no longer stepped.
    const Vec3 before = s.position;
    StepPhysicsWorld(kDt);
    EXPECT_EQ(PhysicsWorldInstance.bodiesStepped, 0);
    EXPECT_EQ(State(0).position.y, before.y);
    // The published pose is what main-thread readers see.
    ASSERT_EQ(PhysicsBodies.count, 1);
    EXPECT_EQ(PhysicsBodies.bodies[0].position.y, before.y);
}

// With sleeping switched off a box (turned about the vertical) still comes to rest at its
// half height, and from then on it keeps exactly still: no step moves or turns it by as much
// as a rounding.
TEST_F(PhysicsTest, ABoxAtRestWithSleepingOffKeepsExactlyStill) {
    for (const float yaw : {0.0f, 0.3f, 0.7f, 1.1f, 2.0f, 2.9f}) {
        ResetPhysicsBodies();
        BodyDescription d = CubeBody(cube.mesh, kX, kGround + 32.0f + 100.0f, kZ);
        d.angles[0] = yaw;
        ASSERT_EQ(AddPhysicsBody(d), 0);
        SetPhysicsSleep(0);
        Run(4.0f);
        EXPECT_NEAR(State(0).position.y, kGround + 32.0f, 1.6f) << yaw;
        EXPECT_NEAR(State(0).orientation.m[4], 1.0f, 0.01f) << yaw;
        EXPECT_FALSE(Body(0).flags & kBodyAsleep) << yaw;
        EXPECT_TRUE(Body(0).resting) << yaw;
        const BodyState rest = State(0);
        for (int frame = 0; frame < 60; ++frame) {
            StepPhysicsWorld(frame % 2 ? kDt : 1.0f / 60.0f);
            ASSERT_EQ(PhysicsWorldInstance.bodiesStepped, 1);
            ASSERT_EQ(std::memcmp(&State(0).position, &rest.position, sizeof rest.position), 0) << yaw << " " << frame;
            ASSERT_EQ(std::memcmp(&State(0).orientation, &rest.orientation, sizeof rest.orientation), 0)
                << yaw << " " << frame;
        }
    }
}

// Crates without bounce set down one on another.
TEST_F(PhysicsTest, AStackOfThreeStaysStackedAndAPushWakesItsNeighbours) {
    for (int i = 0; i < 3; ++i) {
        BodyDescription d = CubeBody(cube.mesh, kX, kGround + 32.0f + 64.5f * i + 0.5f, kZ);
        d.elasticity = 0.0f;
        ASSERT_EQ(AddPhysicsBody(d), i);
    }
    Run(10.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(State(i).position.x, kX, 2.0f) << i;
        EXPECT_NEAR(State(i).position.z, kZ, 2.0f) << i;
        EXPECT_NEAR(State(i).position.y, kGround + 32.0f + 64.0f * i, 3.0f) << i;
        EXPECT_TRUE(Body(i).flags & kBodyAsleep) << i;
    }
    // A push on the middle box: it moves, and the bodies it touches wake with it.
    const float x = State(1).position.x;
    PushBody(1, {100.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    StepPhysicsWorld(kDt);
    EXPECT_GT(State(1).position.x, x);
    StepPhysicsWorld(kDt);
    EXPECT_FALSE(Body(0).flags & kBodyAsleep);
    EXPECT_FALSE(Body(1).flags & kBodyAsleep);
}

// The demo's crate: 128 units a side, mass 20, no bounce unless asked, a solid cube's inertia.
BodyDescription Crate(const Mesh& mesh, float x, float y, float z, float elasticity) {
    BodyDescription d{};
    d.position = {x, y, z};
    d.mass = 20.0f;
    d.elasticity = elasticity;
    d.friction = 0.6f;
    d.inertia = Mat3{{3.333f, 0, 0, 0, 3.333f, 0, 0, 0, 3.333f}};
    d.mesh = &mesh;
    return d;
}

// The player takes the middle crate out of a sleeping stack of three: holding it wakes it and
// its neighbours every frame, and the top crate, asleep on it, starts to fall within three
// steps and comes to rest on the bottom crate. So it does whichever crate was held still out
// of sight while the stack settled (its contacts then name no partner), and whether the stack
// was made bottom first or top first (the order of the steps).
TEST_F(PhysicsTest, TakingTheMiddleCrateOutOfASleepingStackDropsTheTopOne) {
    BoxMesh crate{64.0f, 64.0f, 64.0f};
    for (const bool topFirst : {false, true}) {
        for (int held = -1; held < 3; ++held) {
            SCOPED_TRACE(::testing::Message() << "top first " << topFirst << " held still " << held);
            ResetPhysicsBodies();
            RequestPhysicsStep();
            int body[3];  // by level, bottom to top
            for (int level = 0; level < 3; ++level) body[level] = topFirst ? 2 - level : level;
            for (int i = 0; i < 3; ++i) {
                const int level = topFirst ? 2 - i : i;
                ASSERT_EQ(AddPhysicsBody(Crate(crate.mesh, kX, kGround + 64.5f + 128.5f * level, kZ, 0.0f)), i);
            }
            if (held >= 0) SetBodyFlags(body[held], kBodyInactive);
            Run(1.0f);
            if (held >= 0) ClearBodyFlags(body[held], kBodyInactive);
            Run(6.0f);
            for (int level = 0; level < 3; ++level) {
                EXPECT_NEAR(State(body[level]).position.y, kGround + 64.0f + 128.0f * level, 2.0f) << level;
                ASSERT_TRUE(Body(body[level]).flags & kBodyAsleep) << level;
            }
            const int middle = body[1], top = body[2];
            const float topY = State(top).position.y;
            // The frame of the pick-up holds the crate where it lies; from the next on it hangs in
            // front of the player, stopped and kept awake.
            KeepBodyAwake(middle);
            StepPhysicsWorld(kDt);
            int frames = 0;
            const auto hold = [&] {
                {
                    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
                    PhysicsBodies.bodies[middle].position = {kX, kGround + 100.0f, kZ - 300.0f};
                }
                StopBody(middle);
                KeepBodyAwake(middle);
                StepPhysicsWorld(kDt);
            };
            for (; frames < 50 && State(top).position.y > topY - 1.0f; ++frames) hold();
            EXPECT_LE(frames, 3) << "the top crate hung over the gap";
            for (int i = 0; i < 60; ++i) hold();
            EXPECT_NEAR(State(top).position.y, kGround + 64.0f + 128.0f, 3.0f);  // on the bottom crate
        }
    }
}

// A crate let go 8 units above the floor lands within a few frames whatever the frame rate
// (a body starting from rest used to lose most of each frame and creep down at low rates),
// straight, at its half height, and then sleeps.
TEST_F(PhysicsTest, ACrateLetGoAboveTheFloorLandsInAFewFramesAtAnyFrameRate) {
    BoxMesh crate{64.0f, 64.0f, 64.0f};
    struct Case {
        float dt;
        int framesToLand;
    };
    for (const Case k : {Case{1.0f / 60.0f, 8}, Case{0.05f, 4}, Case{0.1f, 3}}) {
        ResetPhysicsBodies();
        ASSERT_EQ(AddPhysicsBody(Crate(crate.mesh, kX, kGround + 72.0f, kZ, 0.0f)), 0);
        for (int f = 0; f < k.framesToLand; ++f) StepPhysicsWorld(k.dt);
        EXPECT_GE(State(0).position.y, kGround + 64.0f - 0.1f) << k.dt;
        EXPECT_LE(State(0).position.y, kGround + 64.0f + 1.5f) << k.dt;  // the contact tolerance
        EXPECT_NEAR(State(0).position.x, kX, 0.1f) << k.dt;
        EXPECT_NEAR(State(0).position.z, kZ, 0.1f) << k.dt;
        EXPECT_TRUE(Body(0).resting) << k.dt;
        const float landed = State(0).position.y;
        // Sleep waits for the first second of world time and then 35 still frames.
        for (int f = 0; f < static_cast<int>(1.0f / k.dt) + 40; ++f) StepPhysicsWorld(k.dt);
        EXPECT_EQ(State(0).position.y, landed) << k.dt;
        EXPECT_TRUE(Body(0).flags & kBodyAsleep) << k.dt;
    }
}

// Three bouncy crates dropped onto one another a little askew settle into a standing stack
// and sleep.
TEST_F(PhysicsTest, ThreeBouncyCratesDroppedOntoEachOtherStandAndSleep) {
    BoxMesh crate{64.0f, 64.0f, 64.0f};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AddPhysicsBody(Crate(crate.mesh, kX + 3.0f * i, kGround + 70.0f + 140.0f * i, kZ, 0.2f)), i);
    Run(6.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(State(i).position.y, kGround + 64.0f + 128.0f * i, 1.5f * (i + 1)) << i;
        EXPECT_NEAR(State(i).position.x, kX + 3.0f * i, 6.0f) << i;
        EXPECT_NEAR(State(i).position.z, kZ, 6.0f) << i;
        EXPECT_NEAR(State(i).orientation.m[4], 1.0f, 0.01f) << i;
        EXPECT_TRUE(Body(i).flags & kBodyAsleep) << i;
    }
}

// The demo's outdoor stack as the area load leaves it: set down a hair apart, and the bottom
// crate held still (inactive, as a body out of sight is) while the two above it are stepped.
// A held body stays solid under them at any frame rate: they land on it and stand, and it is
// neither moved nor woken by them. Once it is stepped again the stack still stands.
TEST_F(PhysicsTest, CratesStandOnACrateHeldStillOutOfSight) {
    BoxMesh crate{64.0f, 64.0f, 64.0f};
    for (const float dt : {1.0f / 30.0f, 0.1f, 0.2f}) {
        SCOPED_TRACE(testing::Message() << "dt " << dt);
        ResetPhysicsBodies();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(AddPhysicsBody(Crate(crate.mesh, kX, kGround + 64.5f + 128.5f * i, kZ, 0.0f)), i);
        StepPhysicsWorld(dt);
        SetBodyFlags(0, kBodyInactive);
        StepPhysicsWorld(dt);
        const Vec3 held = State(0).position;
        const uint32_t heldFlags = Body(0).flags;
        for (int f = 0; f < static_cast<int>(3.0f / dt); ++f) StepPhysicsWorld(dt);
        EXPECT_EQ(State(0).position.y, held.y);
        EXPECT_EQ(State(0).position.x, held.x);
        EXPECT_EQ(Body(0).flags, heldFlags);
        for (int i = 1; i < 3; ++i) {
            EXPECT_NEAR(State(i).position.y, held.y + 128.0f * i, 1.5f * (i + 1)) << i;
            EXPECT_NEAR(State(i).position.x, kX, 2.0f) << i;
            EXPECT_NEAR(State(i).orientation.m[4], 1.0f, 0.01f) << i;
        }
        ClearBodyFlags(0, kBodyInactive);
        for (int f = 0; f < static_cast<int>(3.0f / dt); ++f) StepPhysicsWorld(dt);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(State(i).position.y, kGround + 64.0f + 128.0f * i, 1.5f * (i + 1)) << i;
    }
}

// One standing character of `type` whose axis is 10 units beyond the crate's +x side, so that
// the side's edges pass 2 units inside its cylinder.
void StandCharacterBesideTheCrate(CharacterType& type) {
    type = CharacterType{};
    type.boundWidth = 12.0f;
    type.boundHeight = 100.0f;
    std::memset(static_cast<void*>(Characters), 0, sizeof(Character));
    Characters[0].typeRecord = &type;
    Characters[0].aiState = 1;
    Characters[0].health = 100.0f;
    Characters[0].position = {kX + 32.0f + 10.0f, kGround, kZ};
    CharacterCount = 1;
    GameVars.characters = 1;
}

// A character stands beside a crate so that no corner but the crate's edges reach into its
// cylinder: the edges push the crate out sideways, touch it, and a crate moving at it hard
// enough costs it health and plays its hit.
TEST_F(PhysicsTest, CrateEdgesPushOffACharacterAndAHardOneHurtsIt) {
    CharacterType type;
    StandCharacterBesideTheCrate(type);
    struct Case {
        float speed, mass;
        bool hurt;
    };
    for (const Case k : {Case{0.0f, 10.0f, false}, Case{0.25f, 10.0f, false}, Case{1.0f, 100.0f, true}}) {
        ResetPhysicsBodies();
        Characters[0].health = 100.0f;
        Characters[0].hitThisFrame = 0;
        BodyDescription d = CubeBody(cube.mesh, kX, kGround + 32.0f + 0.5f, kZ, k.mass);
        d.velocity = {k.speed, 0.0f, 0.0f};
        ASSERT_EQ(AddPhysicsBody(d), 0);
        RequestPhysicsStep();
        StepPhysicsWorld(kDt);
        FinishPhysicsStep();
        const PhysicsBody& body = Body(0);
        int32_t sideways = 0;
        for (int32_t i = 0; i < body.contactCount; ++i)
            if (body.contacts[i].normal.x < -0.5f) ++sideways;
        EXPECT_GT(sideways, 0) << k.speed;
        if (k.speed == 0.0f) {
            EXPECT_NEAR(State(0).position.x, kX - 2.0f, 0.3f);
        }
        EXPECT_EQ(Characters[0].health, k.hurt ? 95.0f : 100.0f) << k.speed;
        EXPECT_EQ(Characters[0].hitThisFrame, k.hurt ? 1 : 0) << k.speed;
    }
    GameVars.characters = 0;
    CharacterCount = 0;
    std::memset(static_cast<void*>(Characters), 0, sizeof(Character));
}

// The characters the last frame handed to the step belong to the area: after its release the
// next area's first step, run before that area's frame has handed its own, meets none of them
// and hurts no character of the new area under an old index.
TEST_F(PhysicsTest, AnAreaReleaseForgetsTheCharactersHandedToTheStep) {
    CharacterType type;
    StandCharacterBesideTheCrate(type);
    RequestPhysicsStep();
    StepPhysicsWorld(kDt);  // the step has taken the character over

    ResetPhysicsBodies();
    Characters[0].position = {kX + 5000.0f, kGround, kZ};  // the new area's character 0, far away
    BodyDescription d = CubeBody(cube.mesh, kX, kGround + 32.0f + 0.5f, kZ, 100.0f);
    d.velocity = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(AddPhysicsBody(d), 0);
    StepPhysicsWorld(kDt);
    FinishPhysicsStep();
    int32_t sideways = 0;
    for (int32_t i = 0; i < Body(0).contactCount; ++i) sideways += Body(0).contacts[i].normal.x < -0.5f ? 1 : 0;
    EXPECT_EQ(sideways, 0);
    EXPECT_EQ(Characters[0].health, 100.0f);
    EXPECT_EQ(Characters[0].hitThisFrame, 0);
    GameVars.characters = 0;
    CharacterCount = 0;
    std::memset(static_cast<void*>(Characters), 0, sizeof(Character));
}

TEST_F(PhysicsTest, AnExplosionPushesBodiesAwayLessWithDistanceAndStraightUpAtItsCentre) {
    const float y = kGround + 3000.0f;
    const float offsets[4] = {0.0f, 200.0f, 400.0f, 900.0f};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX + offsets[i], y, kZ + 5000.0f * i)), i);
    StepPhysicsWorld(kDt);  // published poses
    for (int i = 0; i < 4; ++i) {
        // At the height the bodies have fallen to, so that body 0 is exactly at its centre.
        const Vec3 c = {kX, State(i).position.y, kZ + 5000.0f * i};
        MakeRadialDamage(c, 800.0f, 0.0f, -1, 0);
    }
    StepPhysicsWorld(kDt);
    EXPECT_GT(State(0).velocity.y, State(3).velocity.y + 1.0f);  // the centre: up
    EXPECT_NEAR(State(0).velocity.x, 0.0f, 1e-3f);
    EXPECT_GT(State(1).velocity.x, State(2).velocity.x);
    EXPECT_GT(State(2).velocity.x, 0.0f);
    EXPECT_EQ(State(3).velocity.x, 0.0f);  // beyond the radius
}

TEST_F(PhysicsTest, BadBodiesAreRefusedAndTheWorldHoldsAtMost1024) {
    const float bad[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float mass : bad) EXPECT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 40, kZ, mass)), -1) << mass;
    BodyDescription noMesh = CubeBody(cube.mesh, kX, kGround + 40, kZ);
    noMesh.mesh = nullptr;
    EXPECT_EQ(AddPhysicsBody(noMesh), -1);
    EXPECT_EQ(PhysicsWorldInstance.bodyCount, 0);

    for (int i = 0; i < kMaxBodies; ++i) ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 40, kZ)), i);
    EXPECT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 40, kZ)), -1);
    EXPECT_EQ(PhysicsWorldInstance.bodyCount, kMaxBodies);
}

TEST_F(PhysicsTest, RemovingABodyInTheMiddleRenumbersEveryHolder) {
    for (int i = 0; i < 6; ++i) ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX + 100.0f * i, kGround + 40, kZ)), i);
    ClearGfxObjects();
    for (int i = 0; i < 6; ++i) {
        GfxObject object{};
        object.type = 1;
        object.body = i + 1;
        ASSERT_EQ(AddGfxObject(object), i);
    }
    ServerPlayers[0].carriedBody = 5 + 1;
    ServerPlayers[1].carriedBody = 3 + 1;
    StepPhysicsWorld(kDt);  // contacts and neighbour lists exist
    Body(4).neighbours[0] = &Body(3);
    Body(4).neighbours[1] = &Body(5);
    Body(4).neighbourCount = 2;

    RemoveBody(3);
    RemoveBody(99);  // out of range: nothing
    ASSERT_EQ(PhysicsWorldInstance.bodyCount, 5);
    const int expectedHolder[] = {0, 1, 2, -1, 3, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(GfxObjects.objects[i].body, expectedHolder[i] + 1) << i;
    }
    EXPECT_EQ(ServerPlayers[0].carriedBody, 4 + 1);
    EXPECT_EQ(ServerPlayers[1].carriedBody, 0);
    const float expectedX[] = {0, 100, 200, 400, 500};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(PhysicsBodies.bodies[i].position.x, kX + expectedX[i], 2.0f) << i;
        for (int c = 0; c < Body(i).contactCount; ++c) EXPECT_EQ(Body(i).contacts[c].body, &Body(i));
    }
    // The moved body's neighbour list lost the removed body and follows the one that moved.
    ASSERT_EQ(Body(3).neighbourCount, 1);
    EXPECT_EQ(Body(3).neighbours[0], &Body(4));

    ClearGfxObjects();
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
}

// Each body keeps count of its contacts with a partner body; the neighbour lists that wake a
// stack are made from it, so a stale count would leave a resting box out of them.
TEST_F(PhysicsTest, ThePartnerContactCountFollowsTheContactsThroughStepsAndRemovals) {
    SetPhysicsSleep(0);
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 32.0f, kZ)), 0);
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX + 4.0f, kGround + 96.5f, kZ)), 1);
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX + 300.0f, kGround + 40.0f, kZ)), 2);
    auto partnered = [](int i) {
        int n = 0;
        for (int c = 0; c < Body(i).contactCount; ++c) n += Body(i).contacts[c].partner != nullptr;
        return n;
    };
    bool topOnBottom = false, bottomListed = false;
    for (int step = 0; step < 60; ++step) {
        StepPhysicsWorld(kDt);
        for (int i = 0; i < PhysicsWorldInstance.bodyCount; ++i)
            ASSERT_EQ(Body(i).partnerContactCount, partnered(i)) << "body " << i << " step " << step;
        topOnBottom = topOnBottom || partnered(1) > 0;
        for (int k = 0; k < Body(1).neighbourCount; ++k) bottomListed = bottomListed || Body(1).neighbours[k] == &Body(0);
    }
    EXPECT_TRUE(topOnBottom);
    EXPECT_TRUE(bottomListed);
    EXPECT_EQ(partnered(2), 0);
    // The bottom box goes: the top box's contacts with it go, and so does their count.
    RemoveBody(0);
    for (int i = 0; i < PhysicsWorldInstance.bodyCount; ++i) EXPECT_EQ(Body(i).partnerContactCount, partnered(i)) << i;
    EXPECT_EQ(Body(0).partnerContactCount, 0);
    SetPhysicsSleep(1);
}

// The step a worker takes gives what the frame's own step gives, while the main thread reads
// the published poses and gathers body surfaces at the same time.
TEST_F(PhysicsTest, TheStepOnAWorkerThreadMatchesTheStepInTheFrame) {
    auto scene = [&] {
        ResetPhysicsBodies();
        for (int i = 0; i < 4; ++i) {
            BodyDescription d = CubeBody(cube.mesh, kX + 40.0f * i, kGround + 80.0f + 90.0f * i, kZ);
            d.angles[0] = 0.3f * i;
            d.angularVelocity = {0.5f * i, 0.0f, 0.2f};
            ASSERT_GE(AddPhysicsBody(d), 0);
        }
    };
    auto poses = [] {
        std::vector<float> out;
        for (int i = 0; i < PhysicsWorldInstance.bodyCount; ++i) {
            const BodyState& s = State(i);
            out.insert(out.end(), {s.position.x, s.position.y, s.position.z});
            out.insert(out.end(), std::begin(s.orientation.m), std::end(s.orientation.m));
        }
        return out;
    };
    constexpr int kSteps = 120;
    scene();
    for (int i = 0; i < kSteps; ++i) {
        RequestPhysicsStep();
        if (i == 30) PushBody(2, {0.0f, 3.0f, 1.0f}, 0.0f, 0.0f);
        StepPhysicsWorld(kDt);
    }
    const std::vector<float> inFrame = poses();

    scene();
    std::atomic<int> request{0}, done{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int taken = 0;
        while (!stop.load(std::memory_order_acquire)) {
            if (request.load(std::memory_order_acquire) == taken) {
                std::this_thread::yield();
                continue;
            }
            StepPhysicsWorld(kDt);
            done.store(++taken, std::memory_order_release);
        }
    });
    auto clip = std::make_unique<ClipContext>();
    for (int i = 0; i < kSteps; ++i) {
        RequestPhysicsStep();
        if (i == 30) PushBody(2, {0.0f, 3.0f, 1.0f}, 0.0f, 0.0f);
        request.store(i + 1, std::memory_order_release);
        while (done.load(std::memory_order_acquire) != i + 1) {
            ClearClipContext(*clip);
            CollectBodySurfaces(*clip, -1, kX, kGround, kZ);
            EXPECT_EQ(IsBodyInactive(0), 0);
        }
    }
    stop.store(true, std::memory_order_release);
    worker.join();
    EXPECT_EQ(poses(), inFrame);
}

}  // namespace

namespace {

TraceSegmentRecord Trace(const Vec3& start, const Vec3& end, uint32_t mask) {
    SharedTrace.segments[0].start = start;
    SharedTrace.segments[0].end = end;
    TraceSegment(SharedTrace, mask);
    return SharedTrace.segments[0];
}

TEST_F(PhysicsTest, TracesFindTheNearestOfTerrainAndBodiesAndMissOnBadEnds) {
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 100.0f, kZ)), 0);
    test::BodyEntities entities(32.0f);
    ASSERT_GE(entities.Ride(0), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 start, end;
        uint32_t mask;
        int32_t kind;
        int32_t hitA;
        Vec3 point, normal;
    };
    const Vec3 up{0, 1, 0};
    const Case cases[] = {
        // Straight down onto the box's top face, and with bodies masked out onto the terrain.
        {{kX, kGround + 500, kZ}, {kX, kGround - 100, kZ}, 0, 256, 0, {kX, kGround + 132, kZ}, up},
        {{kX, kGround + 500, kZ}, {kX, kGround - 100, kZ}, kTraceTerrain, 1, 0, {kX, kGround, kZ}, up},
        // Beside the box onto the terrain; from below the terrain nothing (its back side).
        {{kX + 200, kGround + 500, kZ}, {kX + 200, kGround - 100, kZ}, 0, 1, 0, {kX + 200, kGround, kZ}, up},
        {{kX + 200, kGround - 100, kZ}, {kX + 200, kGround + 20, kZ}, kTraceTerrain, -1, 0,
         {kX + 200, kGround + 20, kZ}, {0, 0, 0}},
        // Sideways into the box's -x face.
        {{kX - 300, kGround + 100, kZ}, {kX + 300, kGround + 100, kZ}, kTraceBodyEntities, 256, 0,
         {kX - 32, kGround + 100, kZ}, {-1, 0, 0}},
    };
    for (const Case& k : cases) {
        const TraceSegmentRecord s = Trace(k.start, k.end, k.mask);
        ASSERT_EQ(s.hitKind, k.kind) << k.start.x << " " << k.start.y << " mask " << k.mask;
        EXPECT_NEAR(s.hitPoint.x, k.point.x, 0.01f);
        EXPECT_NEAR(s.hitPoint.y, k.point.y, 0.01f);
        EXPECT_NEAR(s.hitPoint.z, k.point.z, 0.01f);
        EXPECT_NEAR(s.hitNormal.x, k.normal.x, 1e-4f);
        EXPECT_NEAR(s.hitNormal.y, k.normal.y, 1e-4f);
        if (k.kind != -1) {
            EXPECT_EQ(s.hitA, k.hitA);
            EXPECT_NEAR(s.hitDistance, phys::Length(phys::Sub(k.point, k.start)), 0.01f);
            EXPECT_EQ(s.end.y, s.hitPoint.y);  // the segment was shortened to the hit
        } else {
            EXPECT_EQ(s.hitDistance, kTraceNoHitDistance);
        }
    }
    // Non-finite ends hit nothing and leave a zero normal.
    const TraceSegmentRecord bad = Trace({kX, nan, kZ}, {kX, kGround - 100, kZ}, 0);
    EXPECT_EQ(bad.hitKind, kTraceNothing);
    EXPECT_EQ(bad.hitNormal.y, 0.0f);
    // An inactive body is not traced.
    Body(0).flags |= kBodyInactive;
    StepPhysicsWorld(kDt);
    EXPECT_EQ(Trace({kX, kGround + 500, kZ}, {kX, kGround - 100, kZ}, 0).hitKind, 1);
    // The floor trace over open terrain finds no sector.
    int32_t sector = 7, group = 7;
    EXPECT_FALSE(TraceFloor({kX, kGround + 10, kZ}, sector, group));
    EXPECT_EQ(sector, -1);
    EXPECT_EQ(group, 0);
}

// A script writes a segment through the "tracer" view, traces it with "trace_vector" and
// reads the hit back in the view's order.
TEST_F(PhysicsTest, TheTracerViewSetsASegmentAndShowsItsHit) {
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 100.0f, kZ)), 0);
    test::BodyEntities entities(32.0f);
    ASSERT_GE(entities.Ride(0), 0);
    const float set[kTraceViewWritable] = {1, 42, kX, kGround + 500, kZ, kX, kGround - 100, kZ};
    ASSERT_TRUE(SetTraceView(0, set));
    TraceVector(static_cast<int32_t>(kTraceBodyEntities));
    float view[kTraceViewSize];
    ASSERT_TRUE(GetTraceView(0, view));
    EXPECT_EQ(view[0], 1.0f);
    EXPECT_EQ(view[1], 42.0f);
    EXPECT_EQ(view[2], kX);
    EXPECT_NEAR(view[9], kGround + 132.0f, 0.01f);   // hit point y, the box's top
    EXPECT_NEAR(view[12], 1.0f, 1e-4f);              // hit normal y
    EXPECT_EQ(view[14], 256.0f);                     // hit kind
    EXPECT_EQ(view[15], 0.0f);                       // HitA: the body
    // Segments outside the record are refused; the count stays within it.
    EXPECT_FALSE(GetTraceView(-1, view));
    EXPECT_FALSE(GetTraceView(kTraceSegments, view));
    EXPECT_FALSE(SetTraceView(kTraceSegments, set));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float count;
        int32_t kept;
    } counts[] = {{99.0f, kTraceSegments}, {-3.0f, 0}, {nan, 0}, {5.0f, 5}};
    for (const auto& c : counts) {
        const float write[kTraceViewWritable] = {c.count, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(SetTraceView(3, write));
        EXPECT_EQ(SharedTrace.count, c.kept) << c.count;
    }
}

}  // namespace

namespace {

// A wall 600 units east of the box, facing west, in sector 0 placed at (kX, kGround, kZ):
// its faces carry material 3 and belong to sector group 1 (global group 33).
class MultiTraceTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        savedMaterial = TerrainTextureMaterials[0];
        TerrainTextureMaterials[0] = 0x55;
        entities = std::make_unique<test::BodyEntities>(32.0f);  // clears the placed content
        wall.Place({kX, kGround, kZ});
    }
    void TearDown() override {
        test::WallSector::Remove();
        entities.reset();
        TerrainTextureMaterials[0] = savedMaterial;
        PhysicsTest::TearDown();
    }
    uint32_t savedMaterial = 0;
    std::unique_ptr<test::BodyEntities> entities;
    test::WallSector wall;
};

struct MultiCase {
    Vec3 start, end;
    int32_t kind, hitA, hitB, hitD;
    Vec3 point, normal;
};

void ExpectSegment(const TraceSegmentRecord& s, const MultiCase& k, int index) {
    SCOPED_TRACE(index);
    ASSERT_EQ(s.hitKind, k.kind);
    EXPECT_NEAR(s.hitPoint.x, k.point.x, 0.01f);
    EXPECT_NEAR(s.hitPoint.y, k.point.y, 0.01f);
    EXPECT_NEAR(s.hitPoint.z, k.point.z, 0.01f);
    EXPECT_NEAR(s.hitNormal.x, k.normal.x, 1e-4f);
    EXPECT_NEAR(s.hitNormal.y, k.normal.y, 1e-4f);
    EXPECT_EQ(s.hitC, 0);
    if (k.kind == kTraceNothing) {
        EXPECT_EQ(s.hitDistance, kTraceNoHitDistance);
        return;
    }
    EXPECT_EQ(s.hitA, k.hitA);
    EXPECT_EQ(s.hitB, k.hitB);
    EXPECT_EQ(s.hitD, k.hitD);
    EXPECT_NEAR(s.hitDistance, phys::Length(phys::Sub(k.point, k.start)), 0.01f);
    EXPECT_EQ(s.end.x, k.end.x);  // the multi-segment trace never shortens a segment
}

// Every segment of one request keeps its own nearest hit; the hit values are those of the
// multi-segment form, and bodies take part with the entity bit.
TEST_F(MultiTraceTest, EachSegmentKeepsItsOwnHit) {
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 100.0f, kZ)), 0);
    ASSERT_GE(entities->Ride(0), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 up{0, 1, 0}, none{0, 0, 0};
    const Vec3 wallStart{kX + 300, kGround + 300, kZ + 100}, wallEnd{kX + 900, kGround + 300, kZ + 100};
    const MultiCase cases[] = {
        // Into the wall (the face's own normal comes back), then onto the box and the terrain.
        {wallStart, wallEnd, 8, 33, 3, 0, {kX + 600, kGround + 300, kZ + 100}, {-1, 0, 0}},
        {{kX, kGround + 500, kZ}, {kX, kGround - 100, kZ}, 256, 0, 0, 0, {kX, kGround + 132, kZ}, up},
        {{kX + 200, kGround + 500, kZ}, {kX + 200, kGround - 100, kZ}, 1, 0, 0x55, 0, {kX + 200, kGround, kZ}, up},
        // The terrain's back side, and a non-finite start: nothing.
        {{kX + 200, kGround - 100, kZ}, {kX + 200, kGround + 20, kZ}, -1, 0, 0, 0, {kX + 200, kGround + 20, kZ}, none},
        {{kX, nan, kZ}, {kX, kGround - 100, kZ}, -1, 0, 0, 0, {kX, kGround - 100, kZ}, none},
        {{kX - 300, kGround + 100, kZ}, {kX + 300, kGround + 100, kZ}, 256, 0, 0, 0, {kX - 32, kGround + 100, kZ}, {-1, 0, 0}},
    };
    const int count = static_cast<int>(std::size(cases));
    auto load = [&](const MultiCase* order) {
        SharedTrace.count = count;
        for (int k = 0; k < count; ++k) {
            SharedTrace.segments[k].start = order[k].start;
            SharedTrace.segments[k].end = order[k].end;
            SharedTrace.segments[k].hitC = 0x30;  // a stale value from an earlier trace
        }
    };
    load(cases);
    ASSERT_TRUE(TraceSegments(SharedTrace, 0));
    for (int k = 0; k < count; ++k) ExpectSegment(SharedTrace.segments[k], cases[k], k);

    // Sector pieces are culled with the first segment alone: with the wall shot second, the
    // box shot first, no segment finds the wall.
    MultiCase swapped[std::size(cases)];
    std::copy(std::begin(cases), std::end(cases), swapped);
    std::swap(swapped[0], swapped[1]);
    load(swapped);
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceSectors));
    EXPECT_EQ(SharedTrace.segments[1].hitKind, kTraceNothing);
    // The entity bit alone finds only the bodies.
    load(cases);
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceEntities));
    EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
    EXPECT_EQ(SharedTrace.segments[1].hitKind, 256);
    EXPECT_EQ(SharedTrace.segments[2].hitKind, kTraceNothing);
}

// "trace_multivectors" traces and pushes what it hit; a count beyond the record's segments is
// refused, every earlier hit is cleared and nothing is pushed.
TEST_F(MultiTraceTest, TheScriptTracePushesHitBodiesAndRefusesBadCounts) {
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, kGround + 100.0f, kZ)), 0);
    ASSERT_GE(entities->Ride(0), 0);
    auto sideways = [] {
        SharedTrace.count = 1;
        SharedTrace.segments[0].start = {kX - 300, kGround + 100, kZ};
        SharedTrace.segments[0].end = {kX + 300, kGround + 100, kZ};
    };
    for (const int32_t bad : {kTraceSegments + 1, -1, 1 << 30}) {
        sideways();
        ASSERT_TRUE(TraceSegments(SharedTrace, 0));
        ASSERT_EQ(SharedTrace.segments[0].hitKind, 256);
        SharedTrace.count = bad;
        EXPECT_FALSE(TraceSegments(SharedTrace, 0)) << bad;
        for (const TraceSegmentRecord& s : SharedTrace.segments) EXPECT_EQ(s.hitKind, kTraceNothing) << bad;
        TraceMultiVectors();
        StepPhysicsWorld(kDt);
        EXPECT_EQ(State(0).velocity.x, 0.0f) << bad;
    }
    sideways();
    TraceMultiVectors();
    EXPECT_EQ(SharedTrace.segments[0].hitKind, 256);
    StepPhysicsWorld(kDt);
    EXPECT_GT(State(0).velocity.x, 0.0f);  // pushed along the shot
}

}  // namespace
