/*
 * Exercises graphics object types and their three lists. Types are taken from each ".draw"
 * procedure together with its init, run, done and collision hooks. Objects on the main list are
 * spawned, aged per frame, moved, bounced off sector faces, led along paths and ended by the water
 * rule. Server objects raise a game event that carries their client hook when they end, and bodies
 * are renumbered on every list. A client copy read from raw state bytes drops bad records, clears
 * references that make no sense locally and bounds its clocks. The config's float counters record
 * how many times each hook ran.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// Types named by their ".draw" procedures; hooks count what ran.
constexpr const char* kTypes = R"(float inits
float runs
float dones
float hits
float svdones
procedure spark.draw
{
}
procedure spark.init
{
  inits = inits + 1
}
procedure spark.run
{
  runs = runs + 1
}
procedure spark.done
{
  dones = dones + 1
}
procedure mute.draw
{
}
procedure smoke.drawlater
{
}
procedure smoke.init
{
  exit
}
procedure ball.draw
{
}
procedure ball.init
{
  lifetime 10
}
procedure ball.run
{
  check_collision
}
procedure ball.collision
{
  hits = hits + 1
}
procedure drop.draw
{
}
procedure drop.init
{
  lifetime 10
}
procedure drop.run
{
  check_waterhit
}
procedure drop.done
{
  dones = dones + 1
}
procedure hard.draw
{
}
procedure hard.init
{
  lifetime 10
}
procedure hard.run
{
  check_collision
}
procedure hard.collision
{
  reflect 0.9, 100, 300
}
procedure shell.draw
{
}
procedure shell.init
{
  inits = inits + 1
  lifetime 0.05
}
procedure shell.svdone
{
  svdones = svdones + 1
}
procedure shell.cldone
{
}
procedure spin.draw
{
}
procedure spin.init
{
  lifetime 1
}
procedure spin.run
{
  runs = runs + 1
  done
  lifetime 10
}
)";

class GfxObjectLists : public test::ProcedureTest {
protected:
    // The types are built only after the config has defined the procedures they are read from;
    // building them first would find no ".draw" procedures.
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearGameObjects();
        ClearGameEvents();
        FrameTime = FrameTimeRecord{};
        GfxScriptState = {};
        RunCfg(kTypes);
        Create_GFX_VTL();
    }
    // Sector 0 and the count are restored from what was saved at construction, or by
    // MakeFloorAndWall, so tests that build no geometry put back what they found.
    void TearDown() override {
        ClearGameObjects();
        ClearGameEvents();
        ClearGfxObjectTypes();
        DebugVars.theMatrixHasYou = 0;
        SectorCount = savedSectorCount;
        Sectors[0] = savedSector;
        ProcedureTest::TearDown();
    }
    // dt is the same frame in seconds, so 16 ms moves an object at 1000 units/s by 16 units.
    void Frame(int32_t ms) {
        FrameTime.ms = ms;
        FrameTime.dt = static_cast<float>(ms) / 1000.0f;
        UpdateGfxObjects();
    }
    // Sector 0 with group 1: a floor at y 0 and a wall at x 100 facing -x.
    void MakeFloorAndWall() {
        // Saved so TearDown can undo the borrowed sector slot.
        savedSector = Sectors[0];
        savedSectorCount = SectorCount;
        positions = {{-1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, 1000}, {-1000, 0, 1000},
                     {100, -1000, -1000}, {100, 1000, -1000}, {100, 1000, 1000}, {100, -1000, 1000}};
        faces.assign(2, SectorFace{});
        // Face 0 winds 0, 3, 2, 1 for the floor at y 0, and face 1 is the wall plane x = 100
        // facing -x.
        const uint16_t corners[2][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}};
        for (int f = 0; f < 2; ++f) std::memcpy(faces[f].corners, corners[f], sizeof corners[f]);
        faces[0].normal = {0, 1, 0};
        faces[1].normal = {-1, 0, 0};
        groupFaces = {0, 1};
        Sector& s = Sectors[0];
        s = Sector{};
        s.vertexCount = 8;
        s.faceCount = 2;
        s.positions = positions.data();
        s.faces = faces.data();
        s.groupCount = 2;
        s.groups[1].faces = groupFaces.data();
        s.groups[1].faceCount = 2;
        // A hit reports this global number as hitGroup, not the group index 1.
        s.groups[1].globalNumber = 33;
        SectorCount = 1;
    }
    // The ball's init gives lifetime 10 and its run checks collision against sector 0, group 1.
    GfxObject& Ball(const Vec3& at, const Vec3& speed) {
        const int32_t k = SpawnGfxObjectByType(GetGfxObjectIndex("ball"), at);
        EXPECT_GE(k, 0);
        GfxObject& o = GfxObjects.objects[k];
        o.speed = speed;
        o.collisionSector = 0;
        o.collisionGroup = 1;
        return o;
    }

    // The sector only points into these vectors, so they must outlive every frame of the test.
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<uint16_t> groupFaces;
    Sector savedSector = Sectors[0];
    int32_t savedSectorCount = SectorCount;
};

TEST_F(GfxObjectLists, TypesComeFromDrawProceduresWithTheirHooks) {
    // Types are spark, mute, smoke, ball, drop, hard, shell and spin, after the reserved record 0.
    EXPECT_EQ(GfxObjectTypeCount(), 9);  // record 0 plus eight types
    const GfxObjectType* spark = FindGfxObjectTypeRecord(GetGfxObjectIndex("spark"));
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->init, FindProcedure("spark.init", 0));
    EXPECT_EQ(spark->run, FindProcedure("spark.run", 0));
    EXPECT_EQ(spark->done, FindProcedure("spark.done", 0));
    EXPECT_EQ(spark->collision, 0);
    EXPECT_NE(GetGfxObjectIndex("smoke"), 0);  // ".draw" followed by more letters
    bool logged = false;
    for (const std::string& l : RenderLogLines()) logged |= l == "GFX objects allocated: 9";
    EXPECT_TRUE(logged);

    // A type without an init, and one whose init refuses, never make objects.
    EXPECT_EQ(SpawnGfxObjectByType(GetGfxObjectIndex("mute"), {0, 0, 0}), -1);
    EXPECT_EQ(SpawnGfxObjectByType(GetGfxObjectIndex("smoke"), {0, 0, 0}), -1);
    EXPECT_EQ(SpawnGfxObject("smoke", {0, 0, 0}), -1);
    EXPECT_EQ(SpawnGfxObjectByType(0, {0, 0, 0}), -1);
    EXPECT_EQ(GfxObjects.count, 0);
    EXPECT_EQ(SpawnGfxObject("nothing", {0, 0, 0}), -1);
    bool shown = false;
    for (const std::string& l : NewConsoleLines()) shown |= l == "Object nothing not found.";
    EXPECT_TRUE(shown);

    // The init runs once per object made; a frozen world makes nothing.
    EXPECT_EQ(SpawnGfxObjectByType(GetGfxObjectIndex("spark"), {1, 2, 3}), 0);
    EXPECT_EQ(SpawnGfxObject("spark", {4, 5, 6}), 1);
    EXPECT_EQ(Var("inits"), 2.0f);
    EXPECT_EQ(Var("index"), 0.0f);
    // A new object starts at its spawn point, with x and z size 1, no hit sector and an identity
    // rotation.
    for (const GfxObject& o : {GfxObjects.objects[0], GfxObjects.objects[1]}) {
        EXPECT_EQ(o.startPosition.z, o.position.z);
        EXPECT_EQ(o.size.x, 1.0f);
        EXPECT_EQ(o.size.z, 1.0f);
        EXPECT_EQ(o.hitSector, -1);
        EXPECT_EQ(o.rotation.m[0], 1.0f);
        EXPECT_EQ(o.rotation.m[4], 1.0f);
        EXPECT_EQ(o.rotation.m[1], 0.0f);
    }
    EXPECT_EQ(GfxObjects.objects[1].position.z, 6.0f);
    // With the world frozen, spawning fails on both lists and the frame neither ages objects nor
    // runs any hooks.
    DebugVars.theMatrixHasYou = 1;
    EXPECT_EQ(SpawnGfxObjectByType(GetGfxObjectIndex("spark"), {0, 0, 0}), -1);
    EXPECT_EQ(SpawnGameObject(GetGfxObjectIndex("shell"), {0, 0, 0}, 1), -1);
    Frame(16);  // nothing ages either
    EXPECT_EQ(GfxObjects.objects[0].age, 0);
    EXPECT_EQ(GfxObjects.count, 2);
    EXPECT_EQ(Var("inits"), 2.0f);
}

TEST_F(GfxObjectLists, ObjectsAgeStepAndEnd) {
    const int32_t spark = GetGfxObjectIndex("spark");
    // The first step sets age to 1 and each later step adds the frame's ms: 1 + 16 + 16 = 33 after
    // three steps. A start delay of 40 skips the first two frames (32 ms) before steps begin.
    struct Case {
        int32_t lifetime;
        int32_t startDelay;
        int frames;   // of 16 ms
        float runs;   // after them
        bool alive;
        int32_t age;
    } cases[] = {
        {0, 0, 1, 1, true, 1},        // stepped once whatever its lifetime
        {0, 0, 2, 1, false, 0},       // and gone in the next frame
        {1, 0, 2, 1, false, 0},
        {100, 0, 3, 3, true, 33},
        {100, 40, 2, 0, true, 0},     // waiting: neither ages nor steps
        {100, 40, 3, 1, true, 1},     // then starts at age 1
    };
    for (const Case& c : cases) {
        ClearGfxObjects();
        SetVar("runs", 0);
        SetVar("dones", 0);
        ASSERT_EQ(SpawnGfxObjectByType(spark, {0, 0, 0}), 0);
        GfxObjects.objects[0].lifetime = c.lifetime;
        GfxObjects.objects[0].startDelay = c.startDelay;
        GfxObjects.objects[0].speed = {1000, 0, 0};
        for (int f = 0; f < c.frames; ++f) Frame(16);
        SCOPED_TRACE(testing::Message() << "lifetime " << c.lifetime << " delay " << c.startDelay << " frames " << c.frames);
        EXPECT_EQ(Var("runs"), c.runs);
        EXPECT_EQ(GfxObjects.count, c.alive ? 1 : 0);
        EXPECT_EQ(Var("dones"), c.alive ? 0.0f : 1.0f);
        if (c.alive) {
            EXPECT_EQ(GfxObjects.objects[0].age, c.age);
            // Speed 1000 over 0.016 s moves x by 16 per run step.
            EXPECT_FLOAT_EQ(GfxObjects.objects[0].position.x, 16.0f * c.runs);
        }
    }
}

// spin's run hook calls done and then sets a new lifetime; by the test's name this leaves the age
// negative, so each frame runs the hook twice (2 runs, then 4) and the object stays.
TEST_F(GfxObjectLists, AHookKeepingTheAgeNegativeGetsOneFurtherStepPerFrame) {
    ASSERT_EQ(SpawnGfxObjectByType(GetGfxObjectIndex("spin"), {0, 0, 0}), 0);
    Frame(16);
    EXPECT_EQ(Var("runs"), 2.0f);
    Frame(16);
    EXPECT_EQ(Var("runs"), 4.0f);
    EXPECT_EQ(GfxObjects.count, 1);
}

TEST_F(GfxObjectLists, BouncesLoseSpeedAndComeToRestOnTheFloor) {
    MakeFloorAndWall();
    // Into the wall at 1000 units/s: back at half the speed, 8 units in front of it.
    GfxObject& wall = Ball({95, 500, 0}, {1000, 0, 0});
    wall.age = 1;
    Frame(16);
    EXPECT_EQ(Var("hits"), 1.0f);
    EXPECT_NEAR(wall.speed.x, -500.0f, 0.5f);
    EXPECT_NEAR(wall.position.x, 92.0f, 0.01f);
    EXPECT_EQ(wall.hitSector, 0);
    EXPECT_EQ(wall.hitGroup, 33);
    EXPECT_EQ(wall.flags & kGfxAtRest, 0);  // a wall never brings an object to rest
    ClearGfxObjects();

    // Onto the floor: a fast fall bounces up at half the speed, a slow one rests.
    GfxObject& fast = Ball({0, 5, 0}, {0, -2000, 0});
    fast.age = 1;
    Frame(16);
    EXPECT_NEAR(fast.speed.y, 1000.0f, 0.5f);
    EXPECT_NEAR(fast.position.y, 8.0f, 0.01f);
    EXPECT_EQ(fast.flags & kGfxAtRest, 0);
    ClearGfxObjects();
    // At -1000 the halved bounce is too slow, so speed and spin are zeroed and kGfxAtRest is set.
    GfxObject& slow = Ball({0, 5, 0}, {0, -1000, 0});
    slow.age = 1;
    slow.angularSpeed = {1, 2, 3};
    Frame(16);
    EXPECT_EQ(slow.speed.y, 0.0f);
    EXPECT_EQ(slow.angularSpeed.z, 0.0f);
    EXPECT_NE(slow.flags & kGfxAtRest, 0);
    const Vec3 rested = slow.position;
    Frame(16);
    EXPECT_EQ(slow.position.y, rested.y);  // no more steps, still ageing
    EXPECT_EQ(slow.age, 33);
    // The hit counter is never reset, so it counts all three balls.
    EXPECT_EQ(Var("hits"), 3.0f);
}

// An object on a path goes where the path lies in the world: the path's keys count from its
// origin (an emitter's sector placement).
TEST_F(GfxObjectLists, AnObjectOnAPathFollowsItWhereThePathIsPlaced) {
    // The last slot is borrowed and restored at the end of the test.
    constexpr int32_t kSlot = kPathSlotCount - 1;
    PathRecord& path = Paths[kSlot].record;
    const PathRecord saved = path;
    path = PathRecord{};
    path.keyCount = 2;
    path.keyFormat = 1;
    path.keys[1].position = {100.0f, 0.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
        path.keys[k].time = 1.0f;
        path.keys[k].basis = Mat3{{0, -1, 0, 1, 0, 0, 0, 0, 1}};  // row 1, the tangent, along x
    }
    path.totalTime = 1.0f;
    // Keys are relative to this origin, so key 0 lands at (5000, 0, 7000).
    path.origin = {5000.0f, 0.0f, 7000.0f};
    GfxObject& o = Ball({0, 0, 0}, {0, 0, 0});
    o.collisionSector = -1;
    o.path = kSlot;
    // Collision is off (sector -1), and the start position lies on the path itself.
    o.startPosition = {0.0f, 0.0f, 0.0f};  // on the path itself
    Frame(16);
    EXPECT_NEAR(o.position.x, 5000.0f, 0.5f);
    EXPECT_NEAR(o.position.y, 0.0f, 0.01f);
    EXPECT_NEAR(o.position.z, 7000.0f, 0.01f);
    // After a further 480 ms of the 1 s path, x lies between the two keys' placed positions, which
    // are 100 apart.
    for (int f = 0; f < 30; ++f) Frame(16);
    EXPECT_GT(o.position.x, 5010.0f);
    EXPECT_LT(o.position.x, 5100.0f);
    EXPECT_NEAR(o.position.y, 0.0f, 0.01f);
    EXPECT_NEAR(o.position.z, 7000.0f, 0.01f);
    path = saved;
}

TEST_F(GfxObjectLists, TheWaterRulePutsAnObjectOnTheSurfaceAndEndsItInTheSameFrame) {
    // No water here: the level is the lowest there is, so only an object that must stay
    // under water (flag bit 0 clear) is past it.
    const int32_t drop = GetGfxObjectIndex("drop");
    // Both drops start at y 50, and only the second is given kGfxPostRender.
    ASSERT_EQ(SpawnGfxObjectByType(drop, {0, 50, 0}), 0);
    ASSERT_EQ(SpawnGfxObjectByType(drop, {0, 50, 0}), 1);
    GfxObjects.objects[1].flags |= kGfxPostRender;
    Frame(16);
    ASSERT_EQ(GfxObjects.count, 1);
    EXPECT_EQ(Var("dones"), 1.0f);
    // The survivor carries kGfxPostRender, so it is the second spawn, moved down to slot 0 once
    // the first ended with its done hook.
    EXPECT_NE(GfxObjects.objects[0].flags & kGfxPostRender, 0);
    EXPECT_EQ(GfxObjects.objects[0].position.y, 50.0f);
}

TEST_F(GfxObjectLists, AHookMayChangeTheBounceAndTheMaximumSpeedStays) {
    MakeFloorAndWall();
    // Retyped after spawning, so hard's collision hook, reflect 0.9, 100, 300, decides the bounce:
    // 0.9 × 2000 = 1800, held to 300.
    GfxObject& hard = Ball({0, 5, 0}, {0, -2000, 0});
    hard.type = static_cast<uint16_t>(GetGfxObjectIndex("hard"));
    hard.age = 1;
    Frame(16);
    EXPECT_NEAR(hard.speed.y, 300.0f, 0.01f);  // 0.9 of 2000, held to 300
    ClearGfxObjects();
    // The next bounce takes the default share again but keeps the last maximum speed.
    GfxObject& ball = Ball({0, 5, 0}, {0, -2000, 0});
    ball.age = 1;
    Frame(16);
    EXPECT_NEAR(ball.speed.y, 300.0f, 0.01f);
    EXPECT_EQ(ball.flags & kGfxAtRest, 0);
}

TEST_F(GfxObjectLists, ServerObjectsRunInitOnceAndTellTheClientsWhenTheyEnd) {
    const int32_t shell = GetGfxObjectIndex("shell");
    // The creation value 7 is stored, yet startPosition.x is 0 rather than the spawn x.
    ASSERT_EQ(SpawnGameObject(shell, {1, 2, 3}, 7), 0);
    EXPECT_EQ(Var("inits"), 1.0f);
    EXPECT_EQ(ServerGfxObjects.objects[0].creationValue, 7);
    EXPECT_EQ(ServerGfxObjects.objects[0].startPosition.x, 0.0f);
    // Lifetime 0.05 s is 50 ms; the object survives one 30 ms update and ends in the second,
    // running svdone with vector.x equal to the spawn x of 1.
    FrameTime.ms = 30;
    FrameTime.dt = 0.03f;
    UpdateServerGfxObjects();
    EXPECT_EQ(ServerGfxObjects.count, 1);
    UpdateServerGfxObjects();
    EXPECT_EQ(ServerGfxObjects.count, 0);
    EXPECT_EQ(Var("svdones"), 1.0f);
    EXPECT_EQ(Var("vector.x"), 1.0f);
    // Word 6 of the event carries cldone, the client hook; svdone does not count as one.
    ASSERT_EQ(GameEvents.count, 1);
    EXPECT_EQ(GameEvents.events[0].kind, kGameEventGfxHook);
    EXPECT_EQ(GameEvents.events[0].words[6], FindProcedure("shell.cldone", 0));
    EXPECT_TRUE(IsClientGfxHookProcedure(FindProcedure("shell.cldone", 0)));
    EXPECT_FALSE(IsClientGfxHookProcedure(FindProcedure("shell.svdone", 0)));

    // A full list refuses before any hook runs.
    for (int k = 0; k < kMaxServerGfxObjects; ++k) ServerGfxObjects.objects[k].type = static_cast<uint16_t>(shell);
    ServerGfxObjects.count = kMaxServerGfxObjects;
    SetVar("inits", 0);
    EXPECT_EQ(SpawnGameObject(shell, {0, 0, 0}, 0), -1);
    EXPECT_EQ(Var("inits"), 0.0f);
}

// The body field holds the body number + 1. When the physics world removes a body, holders on
// both lists follow: the removed body's holder loses it, later ones move down one.
TEST_F(GfxObjectLists, RemovingABodyRenumbersTheLaterHolders) {
    const int32_t shell = GetGfxObjectIndex("shell");
    // Stored values are body + 1, so 3, 5 and 2 hold bodies 2, 4 and 1.
    for (int32_t body : {3, 5, 2}) {
        GfxObject o{};
        o.type = static_cast<uint16_t>(shell);
        o.lifetime = 1000;
        const int32_t k = AddServerGfxObject(o);
        ASSERT_GE(k, 0);
        ServerGfxObjects.objects[k].body = body;
    }
    GfxObject mainHolder{};
    mainHolder.type = static_cast<uint16_t>(shell);
    mainHolder.body = 6;
    ASSERT_EQ(AddGfxObject(mainHolder), 0);
    // The holder of 3 drops to 0, later bodies 5 and 6 become 4 and 5, and the earlier 2 stays.
    RenumberGfxObjectBodies(2);  // the body held as 3
    std::vector<int32_t> bodies = {ServerGfxObjects.objects[0].body, ServerGfxObjects.objects[1].body,
                                   ServerGfxObjects.objects[2].body};
    EXPECT_EQ(bodies, (std::vector<int32_t>{0, 4, 2}));
    EXPECT_EQ(GfxObjects.objects[0].body, 5);
}

TEST_F(GfxObjectLists, TheClientCopyKeepsOnlyWhatMakesSenseHere) {
    const int32_t spark = GetGfxObjectIndex("spark");
    GfxObject good{};
    good.type = static_cast<uint16_t>(spark);
    good.lifetime = 50;
    good.body = 12;
    good.path = 40;             // no such path here
    good.collisionSector = 200;  // nor sector
    good.collisionGroup = 3;
    good.hitSector = 9;
    good.hitGroup = 4;
    GfxObject badType = good;
    badType.type = 99;
    GfxObject badFloat = good;
    badFloat.speed.y = std::nanf("");
    // Each record takes kGfxObjectBytes, written one after another in the order read back.
    std::vector<uint8_t> bytes(3 * kGfxObjectBytes);
    WriteGfxObject(good, bytes.data());
    WriteGfxObject(badType, bytes.data() + kGfxObjectBytes);
    WriteGfxObject(badFloat, bytes.data() + 2 * kGfxObjectBytes);
    // The unknown type 99 and the NaN speed are each rejected, leaving only the first record.
    ReplaceClientGfxObjectsFromState(bytes.data(), 3);
    ASSERT_EQ(ClientGfxObjects.count, 1);
    const GfxObject& o = ClientGfxObjects.objects[0];
    EXPECT_EQ(o.body, 1);
    EXPECT_EQ(o.path, 0);
    EXPECT_EQ(o.collisionSector, -1);
    EXPECT_EQ(o.collisionGroup, 0);
    EXPECT_EQ(o.hitSector, -1);
    EXPECT_EQ(o.hitGroup, 0);

    // Only animated: the age stops at lifetime - 1, a bodied object does not move.
    ClientGfxObjects.objects[0].body = 0;
    ClientGfxObjects.objects[0].speed = {100, 0, 0};
    FrameTime.ms = 40;
    FrameTime.dt = 0.04f;
    UpdateClientGfxObjects();
    UpdateClientGfxObjects();
    EXPECT_EQ(ClientGfxObjects.count, 1);
    EXPECT_EQ(ClientGfxObjects.objects[0].age, 49);
    EXPECT_FLOAT_EQ(ClientGfxObjects.objects[0].position.x, 8.0f);
}

// A hostile state's clocks at the ends of their range: the frame's update must not overflow
// them (adding its ms to the age, or taking lifetime - 1), and a sane age and lifetime pass.
TEST_F(GfxObjectLists, TheClientCopyBoundsTheClocksItSteps) {
    const int32_t spark = GetGfxObjectIndex("spark");
    struct Case {
        int32_t age, lifetime;
        int32_t keptAge, keptLifetime;
    } cases[] = {
        {INT32_MAX, INT32_MAX, kGfxClockBound, kGfxClockBound},
        {INT32_MIN, INT32_MIN, -kGfxClockBound, -kGfxClockBound},
        {INT32_MAX - 5, INT32_MIN, kGfxClockBound, -kGfxClockBound},
        {120, 5000, 120, 5000},
    };
    // Each case round-trips through the state bytes before its clocks are checked and then
    // stepped.
    for (const Case& c : cases) {
        GfxObject o{};
        o.type = static_cast<uint16_t>(spark);
        o.age = c.age;
        o.lifetime = c.lifetime;
        o.speed = {10, 0, 0};
        std::vector<uint8_t> bytes(kGfxObjectBytes);
        WriteGfxObject(o, bytes.data());
        ReplaceClientGfxObjectsFromState(bytes.data(), 1);
        ASSERT_EQ(ClientGfxObjects.count, 1);
        const GfxObject& kept = ClientGfxObjects.objects[0];
        EXPECT_EQ(kept.age, c.keptAge) << c.age;
        EXPECT_EQ(kept.lifetime, c.keptLifetime) << c.lifetime;
        FrameTime.ms = 1000;
        FrameTime.dt = 1.0f;
        for (int frame = 0; frame < 3; ++frame) UpdateClientGfxObjects();
        // Three 1000 ms frames may add at most 3000 to the kept age, and the age must stay between
        // the kept age and lifetime − 1.
        EXPECT_LE(kept.age, std::max(kept.lifetime - 1, c.keptAge + 3000)) << c.age;
        EXPECT_GE(kept.age, std::min(kept.lifetime - 1, c.keptAge)) << c.age;
    }
}

} // namespace
