#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "net/net.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/terrain_fixture.h"
#include "box_mesh.h"

namespace {

using PlayerControls = test::ProcedureTest;

TEST_F(PlayerControls, RunTheScriptsControlsHookEachCall) {
    RunCfg("float steps\nprocedure client_work_controls\n{\nsteps = steps + 1\n}\n");
    HookProcedures.clientWorkControls = 0;
    RunPlayerControls();  // no such hook: nothing runs
    EXPECT_EQ(Var("steps"), 0.0f);

    HookProcedures.clientWorkControls = FindProcedure("client_work_controls", 0);
    RunPlayerControls();
    RunPlayerControls();
    EXPECT_EQ(Var("steps"), 2.0f);
    HookProcedures.clientWorkControls = 0;
}

using test::WorldLayers;

constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;
constexpr float kGround = 1000.0f;
constexpr float kDt = 1.0f / 64.0f;

// A flat terrain field at kGround around (kX, kZ) and one player record standing on it with
// walking values of a playable size.
class PlayerMove : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        WorldLayers::Clear();
        const int32_t ci = static_cast<int32_t>(kX / 512), cj = static_cast<int32_t>(kZ / 512);
        for (int32_t j = cj - 12; j <= cj + 12; ++j) {
            for (int32_t i = ci - 12; i <= ci + 12; ++i) {
                TerrainTextureIndex[j * kTerrainGridSide + i] = 1;
                TerrainHeights[j * kTerrainGridSide + i] = static_cast<int16_t>(kGround);
            }
        }
        savedGame = GameVars;
        savedDebug = DebugVars;
        GameVars.walkspeed = 8;
        GameVars.runspeed = 16;
        GameVars.gforce = 12;
        GameVars.jumpforce = 2;
        GameVars.jumprunforce = 1;
        GameVars.pspeedOverJump = 4;
        GameVars.pspeedJumpAccel = 1;
        GameVars.pspeedfactorDefault = 64;
        GameVars.pspeedfactorLoss = 32;
        GameVars.pspeedfactorAirDefault = 8;
        GameVars.pspeedfactorAirLoss = 1;
        GameVars.pspeedupAccelLimit = 0.25f;
        GameVars.pspeeddnAccelLimit = 1.5f;
        DebugVars.fly = 0;
        DebugVars.noclip = 0;
        SlopeState = 0.0f;
        FrameTime.tick200 = 0.0f;
        p = Player{};
        p.used = 1;
        p.position[0] = kX;
        p.position[1] = kGround;
        p.position[2] = kZ;
        p.eyeHeight = 220.0f;
        p.fallReference = kGround;
    }
    void TearDown() override {
        GameVars = savedGame;
        DebugVars = savedDebug;
        SlopeState = 0.0f;
        HookProcedures.playerFallDamage = 0;
        WorldLayers::Clear();
        ProcedureTest::TearDown();
    }
    void Steps(int count, int32_t keys, int32_t authoritative = 1) {
        for (int i = 0; i < count; ++i) {
            p.keys = keys;
            MovePlayer(p, kDt, authoritative);
        }
    }
    float HorizontalSpeed() const { return std::hypot(p.velocity[0], p.velocity[2]); }

    Player p;
    GameVarsRecord savedGame;
    DebugVarsRecord savedDebug;
};

TEST_F(PlayerMove, WithEveryValueZeroNothingMoves) {
    GameVars = GameVarsRecord{};
    Steps(30, kKeyForward | kKeyRun | kKeyJump);
    EXPECT_EQ(p.position[0], kX);
    EXPECT_EQ(p.position[1], kGround);
    EXPECT_EQ(p.position[2], kZ);
    EXPECT_EQ(HorizontalSpeed(), 0.0f);
    EXPECT_TRUE(p.stateFlags & kStateOnGround);
    // No 0/0 from a jump with "g.runspeed" 0: the velocity stays a number.
    EXPECT_TRUE(std::isfinite(p.velocity[1]));
}

TEST_F(PlayerMove, WalksRunsBacksAndStopsAtTheSetSpeeds) {
    struct Case {
        int32_t keys;
        float speed;    // horizontal, units per 1/128 s
        float dx, dz;   // the direction of travel with yaw 0
    };
    const Case cases[] = {
        {kKeyForward, 8.0f, 0, -1},
        {kKeyForward | kKeyRun, 16.0f, 0, -1},
        {kKeyBack, 8.0f * 0.6f, 0, 1},
        {kKeyStrafeRight, 8.0f, 1, 0},
        {kKeyStrafeLeft, 8.0f, -1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Steps(2, 0);  // settle: on the ground
        ASSERT_TRUE(p.stateFlags & kStateOnGround);
        Steps(64, c.keys);
        EXPECT_NEAR(HorizontalSpeed(), c.speed, 0.05f) << c.keys;
        EXPECT_NEAR(p.position[1], kGround, 0.5f) << c.keys;
        const float mx = p.position[0] - kX, mz = p.position[2] - kZ;
        EXPECT_GT(mx * c.dx + mz * c.dz, 0.5f * c.speed * 128.0f * 64 * kDt) << c.keys;
        EXPECT_NEAR(mx * c.dz - mz * c.dx, 0.0f, 0.5f) << c.keys;
        Steps(64, 0);
        EXPECT_NEAR(HorizontalSpeed(), 0.0f, 1e-3f) << c.keys;
    }
}

TEST_F(PlayerMove, FallsLandsDipsTheEyesAndReportsTheFall) {
    RunCfg("float fall\nfloat calls\nprocedure player_falldamage\n{\nfall = param1\ncalls = calls + 1\n}\n");
    HookProcedures.playerFallDamage = FindProcedure("player_falldamage", 0);
    p.position[1] = kGround + 600.0f;
    p.fallReference = p.position[1];
    float lowestEyeSpeed = 0.0f;
    for (int i = 0; i < 400 && !(p.stateFlags & kStateOnGround); ++i) Steps(1, 0);
    ASSERT_TRUE(p.stateFlags & kStateOnGround);
    EXPECT_NEAR(p.position[1], kGround, 0.5f);
    EXPECT_NEAR(p.fallApex, kGround + 600.0f, 1.0f);
    lowestEyeSpeed = p.eyeHeightSpeed;
    EXPECT_LT(lowestEyeSpeed, -3.0f);  // the dip: (apex - ground) / 48, clamped at -4
    EXPECT_EQ(Var("calls"), 1.0f);
    // Measured from where the fall got faster than 5 units per tick.
    EXPECT_GT(Var("fall"), 400.0f);
    EXPECT_LT(Var("fall"), 600.0f);
    // Standing still: the eyes come back to rest and the report is not repeated.
    Steps(256, 0);
    EXPECT_NEAR(p.eyeHeight, 220.0f, 2.0f);
    EXPECT_EQ(Var("calls"), 1.0f);
    EXPECT_EQ(p.velocity[1], 0.0f);
}

TEST_F(PlayerMove, JumpsOffTheGroundAndComesBack) {
    Steps(2, 0);
    Steps(1, kKeyJump);
    EXPECT_FALSE(p.stateFlags & kStateOnGround);
    // The achieved climb of the first step is what the velocity keeps: up, bounded by the cap.
    EXPECT_GT(p.position[1], kGround);
    float highest = p.position[1];
    int airborne = 0;
    for (; airborne < 400 && !(p.stateFlags & kStateOnGround); ++airborne) {
        Steps(1, 0);
        highest = std::fmax(highest, p.position[1]);
    }
    EXPECT_LT(airborne, 400);
    // v0 = sqrt(2 x 12) units per 1/128 s under 12 a second: apex v0^2 / (2 g) x 128 units.
    EXPECT_NEAR(highest - kGround, 24.0f / 24.0f * 128.0f, 16.0f);
    EXPECT_NEAR(p.position[1], kGround, 0.5f);
}

TEST_F(PlayerMove, NonFiniteInputsLeaveTheRecordUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.velocity[0] = nan;
    Steps(1, kKeyForward);
    EXPECT_TRUE(std::isfinite(p.velocity[0]));
    EXPECT_TRUE(std::isfinite(p.position[0]));

    Player before = p;
    MovePlayer(p, nan, 1);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    p.position[1] = std::numeric_limits<float>::infinity();
    before = p;
    MovePlayer(p, kDt, 1);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);

    // dt 0 divides nothing; a huge velocity is cut into at most 256 sub-steps.
    p.position[1] = kGround;
    p.keys = 0;
    MovePlayer(p, 0.0f, 1);
    EXPECT_TRUE(std::isfinite(p.position[1]));
    p.velocity[0] = 1e30f;
    MovePlayer(p, kDt, 1);
    EXPECT_TRUE(std::isfinite(p.position[0]));
}

TEST_F(PlayerMove, DebugFlightCoversItsFixedDistanceAndNoclipNeverStands) {
    p.keys = kKeyDebugFlight | kKeyForward;
    MovePlayer(p, kDt, 1);
    const float moved = std::hypot(p.position[0] - kX, p.position[1] - kGround, p.position[2] - kZ);
    EXPECT_NEAR(moved, 96.0f * kDt * 128.0f, 0.5f);

    SetUp();
    DebugVars.noclip = 1;
    Steps(4, 0);
    EXPECT_FALSE(p.stateFlags & kStateOnGround);
    EXPECT_LT(p.position[1], kGround);  // no floor holds it
}

TEST_F(PlayerMove, WaterSetsTheSwimmingFlagsAndJumpRisesToTheSurface) {
    // A water body 300 units deep over a terrain basin.
    const int32_t ci = static_cast<int32_t>(kX / 512), cj = static_cast<int32_t>(kZ / 512);
    for (int32_t j = cj - 4; j <= cj + 4; ++j)
        for (int32_t i = ci - 4; i <= ci + 4; ++i) {
            TerrainHeights[j * kTerrainGridSide + i] = static_cast<int16_t>(kGround - 300.0f);
            WaterIndex[j * kTerrainGridSide + i] = 0;
        }
    WaterBodies[0].levelF = kGround;
    WaterBodies[0].bottom = -1048576.0f;
    WaterBodyCount = 1;
    struct Case {
        float feet;
        uint16_t set, clear;
    };
    const Case cases[] = {
        {kGround - 205.0f, kStateEyesUnderWater | kStateSwimming, kStateFeetInWater},
        {kGround - 100.0f, kStateFeetInWater | kStateSwimming, kStateEyesUnderWater},
        {kGround - 3.0f, 0, kStateFeetInWater | kStateEyesUnderWater},
    };
    for (const Case& c : cases) {
        p.position[1] = c.feet;
        p.velocity[1] = 0.0f;
        DebugVars.noclip = 1;  // hold the height still while only the flags are read
        GameVars.gforce = 0;
        Steps(1, 0);
        EXPECT_EQ(p.stateFlags & c.set, c.set) << c.feet;
        EXPECT_EQ(p.stateFlags & c.clear, 0) << c.feet;
    }
    // Swimming with jump held: the player rises toward the surface and floats there.
    DebugVars.noclip = 0;
    GameVars.gforce = 12;
    p.position[1] = kGround - 100.0f;
    p.velocity[1] = 0.0f;
    Steps(1, 0);
    Steps(200, kKeyJump);
    EXPECT_GT(p.position[1], kGround - 160.0f);
    EXPECT_LT(p.position[1], kGround);
    EXPECT_TRUE(p.stateFlags & kStateSwimming);
}

TEST_F(PlayerMove, APredictionKeepsTheFlagsAndSkipsFallDamage) {
    RunCfg("float calls\nprocedure player_falldamage\n{\ncalls = calls + 1\n}\n");
    HookProcedures.playerFallDamage = FindProcedure("player_falldamage", 0);
    p.position[1] = kGround + 300.0f;
    p.fallReference = p.position[1];
    p.stateFlags = kStateFeetInWater;
    Steps(200, 0, 0);
    EXPECT_EQ(p.stateFlags, kStateFeetInWater);
    EXPECT_EQ(Var("calls"), 0.0f);
}

TEST_F(PlayerMove, ACarriedBodyNumberIsCheckedOnEveryCall) {
    for (int32_t bad : {-5, 1, 1000}) {
        p.carriedBody = bad;
        p.throwCharge = 0.5f;
        Steps(1, 0);
        EXPECT_EQ(p.carriedBody, 0) << bad;  // no body 0 exists: dropped
        EXPECT_EQ(p.throwCharge, 0.0f) << bad;
    }
    EXPECT_EQ(PlayerBodyIndex(-1), -1);
    EXPECT_EQ(PlayerBodyIndex(kMaxPlayers), -1);
}

} // namespace

namespace {

TEST_F(PlayerMove, PicksUpChargesAndThrowsACarriedBody) {
    RunCfg("float thrown\nprocedure player_throwobjectsound\n{\nthrown = param1\n}\n");
    HookProcedures.playerThrowObjectSound = FindProcedure("player_throwobjectsound", 0);
    PhysicsBodyState bodies[2] = {};
    bodies[0].inactive = 1;
    PhysicsBodies.bodies = bodies;
    PhysicsBodies.count = 2;
    SetEngineFloat(EngineVarIndexes.allowKeepObj, 2.0f);  // body 1 was looked at
    Steps(1, kKeyUse);
    EXPECT_EQ(p.carriedBody, 2);
    EXPECT_NEAR(p.useCooldown, 0.3f - kDt, 1e-4f);
    // The same press charges nothing until the cool-down is over, then 2 a second up to 1.
    Steps(18, kKeyUse);
    EXPECT_EQ(p.throwCharge, 0.0f);
    Steps(3, kKeyUse);
    EXPECT_GT(p.throwCharge, 0.0f);
    Steps(64, kKeyUse);
    EXPECT_EQ(p.throwCharge, 1.0f);
    // Held in front of the eyes' base: 80 units along the view (yaw 0 looks toward -z).
    EXPECT_NEAR(bodies[1].position.x, p.position[0], 0.01f);
    EXPECT_NEAR(bodies[1].position.y, p.position[1] + 100.0f, 0.01f);
    EXPECT_NEAR(std::fabs(bodies[1].position.z - p.position[2]), 80.0f, 0.01f);
    Steps(1, 0);
    EXPECT_EQ(Var("thrown"), 1.0f);
    EXPECT_EQ(p.carriedBody, 0);
    EXPECT_EQ(p.throwCharge, 0.0f);
    // An inactive body is never carried.
    SetEngineFloat(EngineVarIndexes.allowKeepObj, 1.0f);
    p.useCooldown = 0.0f;
    Steps(1, kKeyUse);
    EXPECT_EQ(p.carriedBody, 0);
    PhysicsBodies.bodies = nullptr;
    PhysicsBodies.count = 0;
    HookProcedures.playerThrowObjectSound = 0;
    SetEngineFloat(EngineVarIndexes.allowKeepObj, 0.0f);
}

} // namespace

namespace {

// The player record of PlayerMove beside a stack of two crates of the real physics world.
class CarryMove : public PlayerMove {
protected:
    void SetUp() override {
        PlayerMove::SetUp();
        test::EnsurePhysics();
        ResetPhysicsBodies();
        DebugVars.physics = 1;
        FrameTime.frameCounter = 0;
        for (int i = 0; i < 2; ++i) {
            BodyDescription d{};
            d.position = {kX + 1000.0f, kGround + 32.0f + 64.5f * i + 0.5f, kZ};
            d.mass = 10.0f;
            d.friction = 0.5f;
            const float inertia = d.mass / 3.0f * 0.125f;  // a solid cube of half size 32 units
            d.inertia = Mat3{{inertia, 0, 0, 0, inertia, 0, 0, 0, inertia}};
            d.mesh = &cube.mesh;
            ASSERT_EQ(AddPhysicsBody(d), i);
        }
        for (int i = 0; i < 500; ++i) StepPhysicsWorld(kStep);
        ASSERT_TRUE(Body(0).flags & kBodyAsleep);
        ASSERT_TRUE(Body(1).flags & kBodyAsleep);
    }
    void TearDown() override {
        DebugVars.physics = 0;
        FrameTime.frameCounter = 0;
        ResetPhysicsBodies();
        PlayerMove::TearDown();
    }
    static PhysicsBody& Body(int i) { return PhysicsWorldInstance.bodies[i]; }
    static BodyState& State(int i) { return Body(i).states[Body(i).currentSlot]; }
    static constexpr float kStep = 0.02f;
    test::BoxMesh cube{32.0f, 32.0f, 32.0f};
};

TEST_F(CarryMove, ABodyInHandIsHeldStillKeptAwakeAndRelinkedOnOddFrames) {
    p.carriedBody = 2;  // the upper crate
    // A prediction leaves the physics world alone: nothing wakes, nothing moves.
    Steps(1, 0, 0);
    StepPhysicsWorld(kStep);
    EXPECT_EQ(PhysicsWorldInstance.bodiesStepped, 0);
    EXPECT_NEAR(PhysicsBodies.bodies[1].position.x, kX + 1000.0f, 2.0f);

    // The real move takes it in hand: its old motion is dropped and it wakes, and so does
    // the crate it was resting on.
    State(1).velocity = {40.0f, 0.0f, 0.0f};
    State(1).angularVelocity = {0.0f, 3.0f, 0.0f};
    for (int32_t frame = 0; frame < 150; ++frame) {
        FrameTime.frameCounter = frame;
        Steps(1, 0);
        // The first odd frame links it into the grid where it now is, above the terrain.
        if (frame < 2) {
            EXPECT_EQ((PhysicsBodies.bodies[1].flags & kBodyGridLinked) != 0, frame == 1);
        }
        StepPhysicsWorld(kStep);
        if (frame == 0) {
            EXPECT_FALSE(Body(0).flags & kBodyAsleep);
        }
        // Still in hand it never rests long enough to fall asleep.
        ASSERT_FALSE(Body(1).flags & kBodyAsleep) << frame;
        EXPECT_LE(Body(1).restTime, kStep) << frame;
        EXPECT_LT(std::fabs(State(1).velocity.x), 1.0f) << frame;
        EXPECT_LT(std::fabs(State(1).angularVelocity.y), 0.1f) << frame;
    }
    EXPECT_NEAR(State(1).position.x, p.position[0], 8.0f);
    EXPECT_NEAR(State(1).position.z, p.position[2] - 80.0f, 8.0f);
    EXPECT_NEAR(State(1).position.y, p.position[1] + 100.0f, 8.0f);
    p.carriedBody = 0;
}

// Let go, the body leaves the hand 48 units farther ahead, along the view at the charge x 120
// over its mass, turning a little about a random lever.
TEST_F(CarryMove, AThrowLeavesTheHandFartherAheadAlongTheViewWithALittleSpin) {
    p.carriedBody = 2;
    for (int32_t frame = 0; frame < 3; ++frame) {
        Steps(1, 0);
        StepPhysicsWorld(kStep);
    }
    p.pitch = -0.2f;  // a little up
    p.throwCharge = 0.5f;
    const float x = p.position[0], z = p.position[2];
    Steps(1, 0);
    EXPECT_EQ(p.carriedBody, 0);
    EXPECT_EQ(p.throwCharge, 0.0f);
    StepPhysicsWorld(kStep);
    // Velocity units: 128 world units a second. No longer held, the body is touched by the
    // player as it leaves, which adds a mover's push (10 over its mass) the same way.
    const float speed = 0.5f * 120.0f / 10.0f;
    EXPECT_LT(State(1).velocity.z, -speed * std::cos(0.2f) + 0.3f);
    EXPECT_GT(State(1).velocity.z, -speed * std::cos(0.2f) - 1.0f - 0.3f);
    EXPECT_NEAR(State(1).velocity.y, speed * std::sin(0.2f), 0.5f);
    EXPECT_NEAR(State(1).velocity.x, 0.0f, 0.3f);
    const float flown = speed * std::cos(0.2f) * 128.0f * kStep;
    EXPECT_NEAR(State(1).position.z, z - 80.0f - 48.0f - flown, 4.0f);
    EXPECT_NEAR(State(1).position.x, x, 4.0f);
    // A lever of at most 0.05 (in 128-unit lever units) each way: some turn, never a wild spin.
    const float spin = std::sqrt(Vec3LengthSq(State(1).angularVelocity));
    EXPECT_GT(spin, 0.0f);
    EXPECT_LT(spin, 0.05f * std::sqrt(3.0f) * 0.5f * 120.0f / (10.0f / 3.0f * 0.125f));
}

} // namespace
