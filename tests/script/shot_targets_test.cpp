// What the traces reach of the script side: the trigger of a shot sector group, use triggers
// beside the single trace's segment, and the players' posed bodies in a multi-segment shot.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "script/setup_types_local.h"
#include "script/trigger_blocks_local.h"
#include "sim/sim.h"
#include "sim/wall_sector.h"
#include "world/world.h"

namespace {

constexpr float kX = 100000.0f + 256.0f;
constexpr float kZ = 100000.0f + 256.0f;
constexpr float kGround = 1000.0f;

// A wall 600 units east of (kX, kGround, kZ), facing west, in sector 0 whose group 1 is global
// group 33; trigger 1 belongs to that group and trigger 2 is a use trigger 200 units east.
class ShotTargets : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);
        for (Player& p : ServerPlayers) p = Player{};
        wall.Place({kX, kGround, kZ});
        GGroups.groups[33].trigger = 1;
        Triggers.count = 3;
        Triggers.records[1] = Trigger{};
        Triggers.records[1].sector = -1;
        Triggers.records[2] = Trigger{};
        Triggers.records[2].flags = kTriggerByUse;
        Triggers.records[2].sector = -1;
        Triggers.records[2].center = {kX + 200, kGround + 100, kZ + 50};
    }
    void TearDown() override {
        ClearTriggersAndSwitches();
        Triggers.records[1] = Trigger{};
        Triggers.records[2] = Trigger{};
        GGroups.groups[33] = GGroup{};
        test::WallSector::Remove();
        std::memset(SectorMarkers, 0, sizeof SectorMarkers);
        for (Player& p : ServerPlayers) p = Player{};
        PlayerResources.modelSet = ModelSet{};
        if (body) ReleaseScratchModel(body);
        ProcedureTest::TearDown();
    }
    static void Shoot(int k, const Vec3& from, const Vec3& to) {
        SharedTrace.segments[k].start = from;
        SharedTrace.segments[k].end = to;
    }
    test::WallSector wall;
    Model* body = nullptr;
};

TEST_F(ShotTargets, AShotGroupFaceMarksItsTriggerShot) {
    SharedTrace.count = 2;
    Shoot(0, {kX, kGround + 100, kZ + 300}, {kX, kGround + 100, kZ - 300});  // misses the wall
    Shoot(1, {kX, kGround + 100, kZ}, {kX + 1000, kGround + 100, kZ});
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceTerrain));  // sectors not asked for
    EXPECT_EQ(Triggers.records[1].state, 0u);
    Shoot(0, {kX, kGround + 100, kZ}, {kX + 1000, kGround + 100, kZ});
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceSectors));
    ASSERT_EQ(SharedTrace.segments[1].hitKind, 8);
    EXPECT_EQ(SharedTrace.segments[1].hitA, 33);
    EXPECT_EQ(Triggers.records[1].state, 2u);
    EXPECT_EQ(Triggers.records[2].state, 0u);
}

// The sector build lists a group's faces in the group alone: the traces find the wall where
// the group has moved it (200 units farther east), report the group (its number in the sector
// for the single trace, its global number for the multi-segment one), and a shot at it fires
// the group's "act_by_shot" trigger in the next trigger update.
TEST_F(ShotTargets, AGroupIsHitWhereItStandsAndAShotFiresItsTrigger) {
    static int shots;
    shots = 0;
    ListCommands({"float", "string", "procedure", "wall_shot"});
    RegisterConsoleCommand("wall_shot", [](const char*, const char*) { ++shots; });
    Trigger& trigger = Triggers.records[1];
    trigger.flags = kTriggerByShot;
    trigger.action = -1;
    trigger.switchIndex = -1;
    std::strcpy(trigger.command, "wall_shot");
    wall.PlaceAsGroup({kX, kGround, kZ});
    wall.MoveGroup(200.0f);

    Shoot(0, {kX, kGround + 100, kZ}, {kX + 1000, kGround + 100, kZ});
    TraceSegment(SharedTrace, kTraceSectors);
    const TraceSegmentRecord& single = SharedTrace.segments[0];
    ASSERT_EQ(single.hitKind, 8);
    EXPECT_NEAR(single.hitPoint.x, kX + 800, 0.01f);
    EXPECT_EQ(single.hitA, 0);  // the sector
    EXPECT_EQ(single.hitD, 1);  // its group 1
    // Short of the moved wall: nothing, although the wall's old place lies on the way.
    Shoot(0, {kX, kGround + 100, kZ}, {kX + 700, kGround + 100, kZ});
    TraceSegment(SharedTrace, kTraceSectors);
    EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);

    SharedTrace.count = 1;
    Shoot(0, {kX, kGround + 100, kZ}, {kX + 1000, kGround + 100, kZ});
    ASSERT_TRUE(TraceSegments(SharedTrace, kTraceSectors));
    ASSERT_EQ(SharedTrace.segments[0].hitKind, 8);
    EXPECT_NEAR(SharedTrace.segments[0].hitPoint.x, kX + 800, 0.01f);
    EXPECT_EQ(SharedTrace.segments[0].hitA, 33);
    EXPECT_EQ(trigger.state, kTriggerByShot);
    UpdateTriggers();
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(trigger.state, 0u);
}

// Walking into the moved group's wall: the gathering takes it from the group's own list, the
// move stops at it where it stands now, reports its group and touches its trigger, with 4 for a
// character's gathering (face-flag mask 8) and 1 for the player's.
TEST_F(ShotTargets, MoversMeetAGroupWhereItStandsAndTouchItsTrigger) {
    wall.PlaceAsGroup({kX, kGround, kZ});
    wall.MoveGroup(200.0f);
    struct Case {
        uint32_t faceFlags;
        uint32_t touch;
    };
    for (const Case c : {Case{8u, kTriggerByChar}, Case{0x40000004u, kTriggerByTouch}}) {
        SCOPED_TRACE(c.faceFlags);
        Triggers.records[1].state = 0;
        Vec3 position{kX + 790, kGround, kZ};
        CollectClipSurfaces(ClipContextMain, position.x, position.y, position.z, 0, 300.0f, c.faceFlags);
        EXPECT_EQ(ClipContextMain.touchMode, int32_t(c.touch));
        MoveWithCollision(ClipContextMain, position, 32.0f, 240.0f, 74.0f);
        EXPECT_NEAR(position.x, kX + 800 - 32, 0.5f);
        EXPECT_EQ(ClipContextMain.contactGroup, 33u);
        EXPECT_EQ(Triggers.records[1].state, c.touch);
    }
    // Where the wall stood before the group moved, nothing is in the way.
    Vec3 position{kX + 590, kGround, kZ};
    CollectClipSurfaces(ClipContextMain, position.x, position.y, position.z, 0, 300.0f, 8u);
    MoveWithCollision(ClipContextMain, position, 32.0f, 240.0f, 74.0f);
    EXPECT_EQ(position.x, kX + 590);
    EXPECT_EQ(ClipContextMain.contactGroup, 0u);
}

TEST_F(ShotTargets, AUseTriggerBesideTheSegmentWinsOverTheWall) {
    struct Case {
        float offsetZ;  // of the segment from the trigger's centre
        uint32_t locked;
        float radius;
        int32_t kind, hitD;
    };
    const Case cases[] = {
        {50, 0, 0, 64, 2},      // within the default reach of 80
        {100, 0, 0, 8, 0},      // beyond it: the wall, without its group (the use pass clears it)
        {100, 0, 120, 64, 2},   // within its own radius
        {50, 1, 0, 8, 0},       // locked: passed over and its state cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetZ << " " << c.locked << " " << c.radius);
        Trigger& t = Triggers.records[2];
        t.locked = c.locked;
        t.radius = c.radius;
        t.state = 4;
        const float z = kZ + 50 + c.offsetZ;
        Shoot(0, {kX, kGround + 100, z}, {kX + 1000, kGround + 100, z});
        TraceSegment(SharedTrace, kTraceSectors | kTraceUseTriggers);
        const TraceSegmentRecord& s = SharedTrace.segments[0];
        EXPECT_EQ(s.hitKind, c.kind);
        EXPECT_EQ(s.hitD, c.hitD);
        EXPECT_NEAR(s.hitPoint.x, kX + 600, 0.01f);  // the wall's point stays
        EXPECT_EQ(t.state, c.locked ? 0u : 4u);
    }
    // Without the use bit the trigger is not looked at.
    Triggers.records[2] = Trigger{};
    Triggers.records[2].center = {kX + 200, kGround + 100, kZ + 50};
    Triggers.records[2].sector = -1;
    Shoot(0, {kX, kGround + 100, kZ + 50}, {kX + 1000, kGround + 100, kZ + 50});
    TraceSegment(SharedTrace, kTraceUseTriggers);
    EXPECT_EQ(SharedTrace.segments[0].hitKind, kTraceNothing);
    EXPECT_EQ(SharedTrace.segments[0].hitD, 0);
}

// The body model turned half round about the player's position: a box reaching 100 units
// toward +x and 20 toward -x stands 20 east and 100 west of him.
TEST_F(ShotTargets, PlayersAreHitOnTheirBodiesAndTheHostHearsTheMisses) {
    RunCfg("float bypassed\nprocedure player_bypasssound\n{\nbypassed = bypassed + 1\n}\n");
    HookProcedures.playerBypassSound = FindProcedure("player_bypasssound", 0);
    body = CreateScratchModel(12, 8);
    body->vertexCount = 8;
    static constexpr int kSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    const Vec3 lo{-20, 0, -20}, hi{100, 180, 20};
    for (int i = 0; i < 8; ++i)
        body->restPositions[i] = body->positions[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                                       (i & 4) ? hi.z : lo.z};
    uint32_t f = 0;
    for (const auto& s : kSides)
        for (const auto& t : {std::array<int, 3>{s[0], s[2], s[1]}, std::array<int, 3>{s[0], s[3], s[2]}}) {
            ModelFace& mf = body->faces[f++];
            mf = ModelFace{};
            for (int k = 0; k < 3; ++k) mf.corners[k] = uint16_t(t[k]);
            mf.tag = 7;
            mf.flags = 1u << 20;  // body part 3
        }
    body->faceCount = 12;
    PlayerResources.modelSet.modelCount = 1;
    PlayerResources.modelSet.models[0] = body;
    const float px = kX - 2000;
    for (int i : {0, 5}) {
        ServerPlayers[i].used = 1;
        ServerPlayers[i].position[0] = px;
        ServerPlayers[i].position[1] = kGround;
        ServerPlayers[i].position[2] = kZ + i * 3000.0f;  // player 5 far from the host
    }
    struct Case {
        float z;
        float curPlayer;
        int32_t kind, hitA;
        float x;
        int bypass;
    };
    const Case cases[] = {
        {kZ + 15000, -1, 32, 5, px + 20, 0},  // player 5, from the east
        {kZ, -1, 32, 0, px + 20, 0},          // the host, hit
        {kZ + 30, -1, -1, 0, 0, 1},           // beside the host's body: a near miss
        {kZ, 0, -1, 0, 0, 0},                 // the host's own shot
    };
    for (const Case& c : cases) {
        const float z = c.z;
        const int32_t kind = c.kind;
        SCOPED_TRACE(testing::Message() << z - kZ << " " << c.curPlayer);
        SetVar("bypassed", 0.0f);
        SetEngineFloat(EngineVarIndexes.curPlayer, c.curPlayer);
        SharedTrace.count = 1;
        Shoot(0, {px + 900, kGround + 90, z}, {px - 900, kGround + 90, z});
        ASSERT_TRUE(TraceSegments(SharedTrace, kTracePlayers));
        const TraceSegmentRecord& s = SharedTrace.segments[0];
        ASSERT_EQ(s.hitKind, kind);
        EXPECT_EQ(Var("bypassed"), float(c.bypass));
        if (kind == kTraceNothing) continue;
        EXPECT_EQ(s.hitA, c.hitA);
        EXPECT_NEAR(s.hitPoint.x, c.x, 0.01f);
        EXPECT_EQ(s.hitB, 7);
        EXPECT_EQ(s.hitC, 3);
    }
    HookProcedures.playerBypassSound = 0;
}

} // namespace
