#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "core/core.h"
#include "net/net.h"
#include "script/action_links.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/area_links.h"
#include "script/engine_vars.h"
#include "script/trigger_blocks_local.h"
#include "script/triggers.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using Hits = std::vector<std::string>;

Hits gHits;

void CommandHit(const char*, const char* value) { gHits.push_back(value ? value : ""); }

// Triggers over the hall/yard sectors; the command "hit x" records "x" so a frame's commands
// can be compared in order.
class TriggerPass : public test::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        ListCommands({"float", "procedure", "action", "trigger", "waypoint", "a.start", "a.return", "t.lock",
                      "t.unlock", "hit"});
        RegisterConsoleCommand("hit", CommandHit);
        gHits.clear();
        TriggerActivatorAuth = 0;
        std::memset(Characters, 0, sizeof Characters);
        CharacterCount = 0;
    }
    void TearDown() override {
        CharacterCount = 0;
        ActionTest::TearDown();
    }

    void Define(const std::string& cfg) {
        RunCfg(cfg);
        Link_Actions();
    }
    static int32_t TriggerIndex(const char* name) {
        for (int32_t i = 1; i < Triggers.count; ++i)
            if (std::strcmp(Triggers.records[i].name, name) == 0) return i;
        ADD_FAILURE() << name;
        return 0;
    }
    // Puts the player's feet at (x, y, z); triggers test the point 80 units higher.
    static void PlaceAt(float x, float y, float z) {
        ServerPlayers[0].position[0] = x;
        ServerPlayers[0].position[1] = y;
        ServerPlayers[0].position[2] = z;
    }
    static Hits Frame() {
        gHits.clear();
        UpdateTriggers();
        return gHits;
    }
};

// A 100-unit cube at the hall's origin: reached within 98 units sideways, 150 in height.
const char* const kPlate = "trigger plate(hall)\n{\ncenter 0 0 0\nbox_size 100 100 100\ncommand \"hit plate\"\n}\n";

TEST_F(TriggerPass, TouchRunsEveryFrameInsideAndAutoLockRunsOnceUntilUnlocked) {
    Define(std::string(kPlate) +
           "trigger latch(hall)\n{\ncenter 1000 0 0\nbox_size 100 100 100\nauto_lock\ncommand hit latch\n}\n");
    PlaceAt(0, -80, 0);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Frame(), Hits{"plate"});
    PlaceAt(500, -80, 0);
    EXPECT_EQ(Frame(), Hits{});

    PlaceAt(1000, -80, 0);
    EXPECT_EQ(Frame(), Hits{"latch"});
    EXPECT_EQ(Frame(), Hits{});
    EXPECT_EQ(Frame(), Hits{});
    ExecuteCommandLine("t.unlock latch", 0);
    EXPECT_EQ(Frame(), Hits{"latch"});
    EXPECT_EQ(Frame(), Hits{});
}

TEST_F(TriggerPass, BoxAndSphereTolerancesAroundTheSecondOrigin) {
    Sectors[0].secondOrigin = {5000, 0, 0};
    Define("trigger box(hall)\n{\ncenter 0 0 0\nbox_size 200 200 200\ncommand hit box\n}\n"
           "trigger ball(hall)\n{\ncenter 0 0 3000\nradius 100\ncommand hit ball\n}\n");
    const struct {
        float x, y, z;
        Hits hits;
    } cases[] = {
        // Box: 100 + 48 sideways, 100 + 100 in height, the test point 80 above the feet.
        {5147.5f, 0, 0, {"box"}},   {5148.5f, 0, 0, {}},     {4852.5f, 0, 0, {"box"}},
        {5000, 0, 147.5f, {"box"}}, {5000, 0, -148.5f, {}},  {5000, 119.5f, 0, {"box"}},
        {5000, 120.5f, 0, {}},      {5000, -279.5f, 0, {"box"}}, {5000, -280.5f, 0, {}},
        {147.5f, 0, 0, {}},  // the sector's second origin counts
        // Sphere: |d| < 100 + 48.
        {5000, -80, 3147.5f, {"ball"}}, {5000, -80, 3148.5f, {}}, {5104, -80 + 104, 3000, {"ball"}},
        {5105, -80 + 105, 3000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        PlaceAt(c.x, c.y, c.z);
        EXPECT_EQ(Frame(), c.hits);
    }
}

TEST_F(TriggerPass, AuthorisationRefusesPlayersLoudlyAndCharactersSilently) {
    Define("trigger vault(hall)\n{\ncenter 0 0 0\nbox_size 100 100 100\nautorize 3\ncommand hit open\n"
           "command_auto hit auto\ncommand_nonauto hit denied\n}\n"
           "trigger cage(yard)\n{\ncenter 0 0 5000\nbox_size 100 100 100\nact_by_char\nautorize 3\n"
           "command hit cage\ncommand_nonauto hit denied\n}\n");
    PlaceAt(0, -80, 0);
    ServerPlayers[0].autorize = 0x3;  // bits 1 and 2, not 4
    EXPECT_EQ(Frame(), Hits{"denied"});
    EXPECT_EQ(Frame(), Hits{"denied"});
    ServerPlayers[0].autorize = 0x4;
    EXPECT_EQ(Frame(), (Hits{"auto", "open"}));

    // Characters: a touch of a trigger that is not for characters, a missing bit, the dead
    // and the inert do nothing; an authorised living one activates "cage".
    PlaceAt(0, -80, -9000);
    Character& guard = Characters[0];
    CharacterCount = 1;
    guard.health = 100;
    guard.aiState = 1;
    guard.position = {0, -80, 0};
    guard.autorize = 0x4;
    EXPECT_EQ(Frame(), Hits{});
    guard.position = {0, -80, 5000};
    guard.autorize = 0x1;
    EXPECT_EQ(Frame(), Hits{});
    guard.autorize = 0x4;
    EXPECT_EQ(Frame(), Hits{"cage"});
    guard.aiState = 2;
    EXPECT_EQ(Frame(), Hits{});
    guard.aiState = 1;
    guard.health = 0;
    EXPECT_EQ(Frame(), Hits{});
}

TEST_F(TriggerPass, ShotsAndUseArriveThroughSetTriggerState) {
    Define("trigger target(hall:door)\n{\nact_by_shot\naction none\ncommand hit target\n}\n"
           "trigger lever(yard)\n{\ncenter 0 0 0\nbox_size 100 100 100\nact_by_use\ncommand hit lever\n}\n"
           "trigger safe(hall:lift)\n{\ncenter 0 0 4000\nbox_size 100 100 100\nact_by_use\naction none\n"
           "autorize 2\ncommand hit safe\ncommand_nonauto hit refused\n}\n");
    const int32_t target = TriggerIndex("target"), lever = TriggerIndex("lever"), safe = TriggerIndex("safe");
    PlaceAt(0, -80, -9000);

    SetTriggerState(target, kTriggerByShot);
    EXPECT_EQ(Frame(), Hits{"target"});
    SetTriggerState(target, kTriggerByUse);  // not a use trigger
    EXPECT_EQ(Frame(), Hits{});

    // A use trigger keeps the touch until the use arrives.
    PlaceAt(0, -80, 0);
    EXPECT_EQ(Frame(), Hits{});
    EXPECT_EQ(Frame(), Hits{});
    EXPECT_EQ(Triggers.records[lever].state, kTriggerByTouch);
    SetTriggerState(lever, kTriggerByUse);
    EXPECT_EQ(Frame(), Hits{"lever"});

    // A refused use is answered once; an unauthorised touch before an authorised use is not
    // held against the user.
    PlaceAt(0, -80, 4000);
    EXPECT_EQ(Frame(), Hits{});
    SetTriggerState(safe, kTriggerByUse);
    SetTriggerState(safe, kTriggerByUse);
    EXPECT_EQ(Frame(), Hits{"refused"});
    EXPECT_EQ(Frame(), Hits{});
    TriggerActivatorAuth = 0x2;
    SetTriggerState(safe, kTriggerByUse);
    EXPECT_EQ(Frame(), Hits{"safe"});

    for (int32_t bad : {-1, 0, Triggers.count, 100000}) SetTriggerState(bad, kTriggerByShot);
    EXPECT_EQ(Frame(), Hits{});
}

// A character stepping onto a floor of a group with a trigger touches it as a character and
// with its own activator bits; the bits of whoever moved before are back afterwards.
TEST_F(TriggerPass, CharactersTouchGroupTriggersWithTheirOwnActivatorBits) {
    Define("trigger gate(yard:gate)\n{\nact_by_char\naction none\nautorize 3\ncommand hit gate\n"
           "command_nonauto hit denied\n}\n"
           "trigger bell(hall:lift)\n{\nact_by_shot\naction none\ncommand hit bell\n}\n");
    constexpr uint16_t kGateGroup = 5, kBellGroup = 6;
    const GGroup savedGate = GGroups.groups[kGateGroup], savedBell = GGroups.groups[kBellGroup];
    GGroups.groups[kGateGroup].trigger = TriggerIndex("gate");
    GGroups.groups[kBellGroup].trigger = TriggerIndex("bell");
    PlaceAt(0, -80, -9000);
    CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    type.boundWidth = 40.0f;
    type.boundHeight = 200.0f;
    Character& guard = Characters[0];
    CharacterCount = 1;
    guard.typeRecord = &type;
    guard.health = 100;
    guard.aiState = 3;
    guard.scale = 1.0f;
    guard.sector = -1;
    constexpr float kX = 100000.0f, kZ = 100000.0f, kFloor = 100.0f;
    struct Case {
        uint16_t group;
        uint32_t autorize;
        Hits hits;
    } cases[] = {
        {kGateGroup, 0x4, {"gate"}},
        {kGateGroup, 0x6, {"gate"}},
        {kGateGroup, 0x1, {"denied"}},   // without the trigger's bit
        {kGateGroup, 0x0, {"denied"}},
        {kBellGroup, 0x4, {}},           // not a trigger for characters
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.group << " " << k.autorize);
        ClearClipContext(ClipContextMain);
        ClipContextMain.points[0] = {kX - 500, kFloor, kZ - 500};
        ClipContextMain.points[1] = {kX + 500, kFloor, kZ - 500};
        ClipContextMain.points[2] = {kX + 500, kFloor, kZ + 500};
        ClipContextMain.points[3] = {kX - 500, kFloor, kZ + 500};
        ClipContextMain.surfaces[0] = {};
        ClipContextMain.surfaces[0].group = k.group;
        ClipContextMain.surfaces[0].body = -1;
        ClipContextMain.surfaces[0].normal = {0, 1, 0};
        ClipContextMain.surfaceCount = 1;
        ClipContextMain.pointCount = 4;
        ClipContextMain.touchMode = 4;  // as a characters' gather leaves it
        guard.position = {kX, kFloor - 10.0f, kZ};
        guard.autorize = k.autorize;
        TriggerActivatorAuth = 0x8;
        MoveCharacterBy(guard, {4.0f, 0.0f, 0.0f});
        EXPECT_EQ(guard.position.y, kFloor);  // it stood on the floor
        EXPECT_EQ(TriggerActivatorAuth, 0x8u);
        EXPECT_EQ(Frame(), k.hits);
    }
    ClearClipContext(ClipContextMain);
    GGroups.groups[kGateGroup] = savedGate;
    GGroups.groups[kBellGroup] = savedBell;
}

TEST_F(TriggerPass, TheUseKeyUsesTheTriggerThePlayerLooksAtAgainWhileHeld) {
    Define("trigger lever(yard)\n{\ncenter 0 0 0\nbox_size 100 100 100\nact_by_use\ncommand hit lever\n}\n"
           "trigger safe(hall:lift)\n{\ncenter 0 0 4000\nbox_size 100 100 100\nact_by_use\naction none\n"
           "autorize 2\ncommand hit safe\ncommand_nonauto hit refused\n}\n");
    const int32_t lever = TriggerIndex("lever"), safe = TriggerIndex("safe");
    PlaceAt(0, -80, -9000);
    Player& player = ServerPlayers[0];
    player.keys = kKeyUse;
    SetEngineFloat(EngineVarIndexes.allowUse, static_cast<float>(lever));
    for (int frame = 0; frame < 2; ++frame) {
        MovePlayer(player, 1.0f / 64.0f, 1);
        EXPECT_EQ(Frame(), Hits{"lever"}) << frame;
    }
    // The player's own authorisation goes with the use.
    SetEngineFloat(EngineVarIndexes.allowUse, static_cast<float>(safe));
    MovePlayer(player, 1.0f / 64.0f, 1);
    EXPECT_EQ(Frame(), Hits{"refused"});
    player.autorize = 2;
    MovePlayer(player, 1.0f / 64.0f, 1);
    EXPECT_EQ(Frame(), Hits{"safe"});
    // A trigger number past the table is ignored.
    for (int32_t bad : {Triggers.count, 100000}) {
        SetEngineFloat(EngineVarIndexes.allowUse, static_cast<float>(bad));
        MovePlayer(player, 1.0f / 64.0f, 1);
        EXPECT_EQ(Frame(), Hits{});
    }
    SetEngineFloat(EngineVarIndexes.allowUse, 0.0f);
    player = Player{};
}

// The use probe's trace names the last use trigger whose centre lies near the segment, even
// one behind a wall; the centre must project inside the segment.
TEST_F(TriggerPass, AUseTraceNamesTheUseTriggerNearTheSegment) {
    Sectors[0].secondOrigin = {5000, 0, 0};
    Define("trigger lever(hall)\n{\ncenter 0 0 0\nradius 100\nact_by_use\ncommand hit lever\n}\n"
           "trigger knob(hall)\n{\ncenter 0 0 3000\nbox_size 10 10 10\nact_by_use\ncommand hit knob\n}\n"
           "trigger plate(hall)\n{\ncenter 0 0 6000\nradius 100\ncommand hit plate\n}\n"
           "trigger twin(hall)\n{\ncenter 0 0 9000\nradius 100\nact_by_use\ncommand hit twin\n}\n"
           "trigger latch(hall)\n{\ncenter 0 0 9000\nradius 100\nact_by_use\ncommand hit latch\n}\n");
    const int32_t lever = TriggerIndex("lever"), knob = TriggerIndex("knob"), latch = TriggerIndex("latch");
    const struct {
        Vec3 start, end;
        int32_t expected;
    } cases[] = {
        {{5099, 0, -200}, {5099, 0, 200}, lever},   // 99 from the centre: within its radius
        {{5101, 0, -200}, {5101, 0, 200}, 0},       // 101: past it
        {{-200, 0, 0}, {200, 0, 0}, 0},             // the second origin counts
        {{5000, 0, 50}, {5000, 0, 500}, 0},         // the centre lies before the segment's start
        {{5079, 0, 2900}, {5079, 0, 3100}, knob},   // no radius: 80
        {{5081, 0, 2900}, {5081, 0, 3100}, 0},
        {{5000, 0, 5900}, {5000, 0, 6100}, 0},      // not a use trigger
        {{5000, 0, 8900}, {5000, 0, 9100}, latch},  // the last of two wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << ", " << c.start.z);
        TraceSegmentRecord& s = SharedTrace.segments[0];
        SharedTrace.count = 1;
        s.start = c.start;
        s.end = c.end;
        TraceSegment(SharedTrace, kTraceUseTriggers);
        EXPECT_EQ(s.hitD, c.expected);
        EXPECT_EQ(s.hitKind, c.expected ? static_cast<int32_t>(kTraceUseTriggers) : kTraceNothing);
    }
    // A locked use trigger is passed over and loses its state.
    ExecuteCommandLine("t.lock latch", 0);
    Triggers.records[latch].state = kTriggerByTouch;
    TraceSegmentRecord& s = SharedTrace.segments[0];
    s.start = {5000, 0, 8900};
    s.end = {5000, 0, 9100};
    TraceSegment(SharedTrace, kTraceUseTriggers);
    EXPECT_EQ(s.hitD, TriggerIndex("twin"));
    EXPECT_EQ(Triggers.records[latch].state, 0u);

    // The player's use probe (on the frame clock's 0.2-second tick) offers the lever to the
    // use key: the eyes 220 over the feet look along -z past the lever's centre.
    Player& player = ServerPlayers[0];
    player = Player{};
    PlaceAt(5000, -220, 300);
    FrameTime.tick200 = 1.0f;
    MovePlayer(player, 1.0f / 64.0f, 1);
    FrameTime.tick200 = 0.0f;
    EXPECT_EQ(EngineFloat(EngineVarIndexes.allowUse), static_cast<float>(lever));
    SetEngineFloat(EngineVarIndexes.allowUse, 0.0f);
    player = Player{};
}

TEST_F(TriggerPass, ADoorOpensWaitsClosesAndOpensAgain) {
    // Linked by an explicit thread target, and by the action found on the trigger's group.
    for (const char* actionLine : {"action door hall:door\n", ""}) {
        SCOPED_TRACE(actionLine);
        ClearActionTables();
        ClearTriggersAndSwitches();
        Define(std::string("action door(hall:door)\n{\n{\ntime 1\n}\n}\n") + "trigger doortrig(hall:door)\n{\n" +
               actionLine +
               "center 0 0 0\nbox_size 100 100 100\ncommand \"a.start door;hit open\"\n"
               "command_off \"a.return door;hit close\"\n}\n");
        Action& door = Actions.records[0];
        PlaceAt(0, -80, 0);
        EXPECT_EQ(Frame(), Hits{"open"});
        ASSERT_EQ(door.threadCount, 1);
        EXPECT_EQ(door.threads[0].state, kThreadGoOn);
        EXPECT_EQ(Frame(), Hits{});
        EXPECT_EQ(door.threadCount, 1);

        // The run loop ends the thread: "Done", then removed.
        door.threads[0].state = kThreadDone;
        RemoveActionThread(0, 0);
        EXPECT_EQ(Frame(), Hits{"close"});
        ASSERT_EQ(door.threadCount, 1);
        EXPECT_EQ(door.threads[0].state, kThreadGoBack);
        EXPECT_EQ(Frame(), Hits{});

        door.threads[0].state = kThreadSleep;
        RemoveActionThread(0, 0);
        EXPECT_EQ(Frame(), Hits{"open"});
        EXPECT_EQ(door.threads[0].state, kThreadGoOn);
    }
}

TEST_F(TriggerPass, ACommandOffThatStartsNothingLeavesTheGoBackMarker) {
    Define("action door(hall:door)\n{\n{\ntime 1\n}\n}\n"
           "trigger doortrig(hall:door)\n{\naction door hall:door\ncenter 0 0 0\nbox_size 100 100 100\n"
           "command hit on\ncommand_off hit off\n}\n");
    Actions.records[0].threads[0].state = kThreadDone;
    PlaceAt(0, -80, 0);
    EXPECT_EQ(Frame(), Hits{"off"});
    EXPECT_EQ(Actions.records[0].threads[0].state, kThreadGoBack);
    EXPECT_EQ(Frame(), Hits{"on"});
}

TEST_F(TriggerPass, PassingThroughASwitchTogglesOnceAndBackingOutTwice) {
    Define("trigger gate(hall)\n{\ncenter 0 0 0\nbox_size 100 100 100\ndirection 1 0 0\n"
           "switch hit first\nswitch hit second\n}\n"
           "trigger gate2(yard)\n{\ncenter 0 0 9000\nbox_size 100 100 100\ndirection 0 0 1\nswitch hit first\n}\n");
    const Trigger& gate = Triggers.records[TriggerIndex("gate")];
    const Trigger& gate2 = Triggers.records[TriggerIndex("gate2")];
    ASSERT_EQ(gate.switchIndex, gate2.switchIndex);
    // Walks along x through the gate; the commands each step runs.
    const struct {
        float x;
        Hits hits;
    } walk[] = {
        {-300, {}}, {0, {"first"}}, {0, {}}, {300, {}},        // through, along the direction
        {0, {"second"}}, {300, {"first"}},                      // in from the far side, backed out
        {0, {"second"}}, {-300, {}},                            // through against the old direction
    };
    for (size_t step = 0; step < std::size(walk); ++step) {
        SCOPED_TRACE(step);
        PlaceAt(walk[step].x, -80, 0);
        EXPECT_EQ(Frame(), walk[step].hits);
        // Runs that end past the gate leave its direction reversed on every trigger of the switch.
        if (step == 3) {
            EXPECT_EQ(gate.direction.x, -1.0f);
            EXPECT_EQ(gate2.direction.z, -1.0f);
        }
    }
    EXPECT_EQ(gate.direction.x, 1.0f);
    EXPECT_EQ(Switches.records[gate.switchIndex].toggle, 0);
}

TEST_F(TriggerPass, IndexesOutsideTheirTablesAreNotFollowed) {
    Define(std::string(kPlate));
    Trigger& plate = Triggers.records[TriggerIndex("plate")];
    plate.sector = 77;       // no such sector: the centre is taken in world units
    plate.action = 999;      // no such action: fires
    plate.switchIndex = 300; // no such switch
    PlaceAt(0, -80, 0);
    EXPECT_EQ(Frame(), Hits{"plate"});
    PlaceAt(0, -80, 500);
    EXPECT_EQ(Frame(), Hits{});
}

TEST_F(TriggerPass, WaypointsCallTheirProcedureWithinTheirSize) {
    RunCfg("float exact\nfloat near\nprocedure at_exact\n{\nexact = exact + 1\n}\n"
           "procedure at_near\n{\nnear = near + 1\n}\n"
           "waypoint\n{\npos 1000 500 2000\nsize 0\ncall at_exact\n}\n"
           "waypoint\n{\npos 3000 500 2000\nsize 100\ncall at_near\n}\n"
           "waypoint\n{\npos 1000 500 2000\nsize 50\ncall nowhere\n}\n");
    LinkWaypoints();
    EXPECT_EQ(Waypoints.records[2].callProcedure, 0);
    const struct {
        float x, y, z;
        float exact, near;
    } cases[] = {
        {1000, 500, 2000, 1, 0}, {1000.25f, 500, 2000, 0, 0}, {3100, 500, 2000, 0, 1}, {3000, 600.5f, 2000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        SetVar("exact", 0);
        SetVar("near", 0);
        PlaceAt(c.x, c.y, c.z);
        Frame();
        EXPECT_EQ(Var("exact"), c.exact);
        EXPECT_EQ(Var("near"), c.near);
    }
    for (const std::string& line : ErrorLogLines()) EXPECT_EQ(line.find("nowhere"), std::string::npos);
}

TEST_F(TriggerPass, WaypointsMustNameExistingSectorsAndEmitters) {
    Emitter fan{};
    std::snprintf(fan.name, sizeof fan.name, "fan");
    Sectors[0].emitters = &fan;
    Sectors[0].emitterCount = 1;
    RunCfg("waypoint\n{\npos 1 1 1\n}\nwaypoint\n{\nemitter HALL:fan\n}\n");
    UpdateWayPointsPosition();
    RunCfg("waypoint\n{\nemitter hall:pump\n}\n");
    EXPECT_HALT(UpdateWayPointsPosition(), "Emitter not found pump in sector hall");
    Waypoints.count = 2;
    RunCfg("waypoint\n{\nemitter cellar:fan\n}\n");
    EXPECT_HALT(UpdateWayPointsPosition(), "WayPoint sector not found: cellar");
    Sectors[0].emitters = nullptr;
    Sectors[0].emitterCount = 0;
}

} // namespace
