/*
 * Drives actions frame by frame over a four-vertex door panel on hall's group 1 and checks where
 * its vertices end up. Each test defines the action "door" through Define, which also runs
 * PrepareActionCommands, starts it with StartAction and advances time with Frame. Frame moves the
 * game clock, marks the sector as drawn and calls RunActions. Besides plain motion, the cases
 * cover end, loop, reverse and return handling, easing, time and frequency gates, pausing,
 * waiting, visibility, exports, restore, spawned objects and lights, bases, path following and a
 * reload in the middle of a pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "core/core.h"
#include "app/app.h"
#include "net/net.h"
#include "script/action_interpreter.h"
#include "script/action_interpreter_local.h"
#include "script/action_links_local.h"
#include "script/action_run.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/world_logic.h"
#include "sim/sim.h"
#include "tools/kdata/path_writer.h"
#include "world/world.h"

namespace {

// Absolute tolerance for comparing float positions.
constexpr float kTol = 1e-3f;

// The "hall" piece gets a door panel: group 1 holds four vertices from (0, 0, 0) to
// (10, 10, 0), pivot at the origin, drawn in every frame.
class ActionRun : public test::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        Sector& hall = Sectors[0];
        hall.vertexCount = 4;
        hall.positions = static_cast<Vec3*>(MemAlloc(EngineMemory, sizeof(Vec3) * 4));
        const Vec3 rest[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
        std::memcpy(hall.positions, rest, sizeof rest);
        SectorGroup& door = hall.groups[1];
        door.vertexCount = 4;
        door.vertices = static_cast<uint16_t*>(MemAlloc(EngineMemory, sizeof(uint16_t) * 4));
        for (uint16_t i = 0; i < 4; ++i) door.vertices[i] = i;
        door.basePosition = door.position = door.previousPosition = door.motionOffset = {0, 0, 0};
        Mat3SetIdentity(door.baseMatrix);
        door.matrix = door.previousMatrix = door.motionRotation = door.baseMatrix;
        door.flags = 0;
        FrameTime = FrameTimeRecord{};
        // A frame counter of 10 lies past the early frames in which UpdateWorldLogic leaves
        // actions alone.
        FrameTime.frameCounter = 10;
        hall.lastDrawnMs = 0;
        ClearGfxObjects();
        ClearGfxObjectTypes();
    }
    void TearDown() override {
        // Frees hall's vertex arrays and zeroes the counts; exports, graphics objects and frame
        // time are cleared as well.
        FreeSector(Sectors[0]);
        Sectors[0].vertexCount = 0;
        Sectors[0].groups[1].vertexCount = 0;
        ClearNamedValueArray(ActionExports);
        ClearGfxObjects();
        ClearGfxObjectTypes();
        FrameTime = FrameTimeRecord{};
        ActionTest::TearDown();
    }

    // An action "door" on hall:door with the options (one a line) and one section's lines.
    void Define(const std::string& options, const std::string& lines, const std::string& more = "") {
        // Preparation runs right after parsing, so points, exports and cache indexes are ready
        // before Start.
        RunCfg("action door(hall:door)\n{\n" + options + "{\n" + lines + "}\n" + more + "}\n");
        PrepareActionCommands(0);
    }
    int32_t Start() { return StartAction(0, "hall", "door"); }
    // Moves the clock by ms, stamps hall as drawn at the frame start, which -vactive threads
    // check, and runs actions in mode 0; RestoreRebuildsPosesWithoutTime passes 1 instead.
    void Frame(int32_t ms) {
        FrameTime.ms = ms;
        FrameTime.dt = static_cast<float>(ms) * 0.001f;
        FrameTime.gameMs += ms;
        FrameTime.frameStartMs = FrameTime.gameMs;
        Sectors[0].lastDrawnMs = static_cast<uint32_t>(FrameTime.frameStartMs);
        RunActions(0, FrameTime);
    }
    Action& Door() { return Actions.records[0]; }
    const Vec3& Vertex(int i) const { return Sectors[0].positions[i]; }
    // Vertex 1 rests at x 10, so a move of 100 along x reads 10 + 100·fraction.
    float DoorX() const { return Vertex(1).x; }
};

// Frames of 500 ms put the panel half way, at 60, after one frame and at the end, 110, after two.
// Plain and -noreturn threads are removed in frame 3, -reverse goes back over frames 3 and 4 and
// is removed at 10, and -return jumps back to 10 when removed. -looped wraps to the half-way pose
// again, and -looped -idle returns to rest after one pass and keeps its clock at 500.
TEST_F(ActionRun, ThreadPassesEndTurnAndLoop) {
    // Frames of 500 ms over a 1 s action that moves the panel 100 units along x (rest x 10).
    const struct {
        const char* options;
        std::vector<float> x;           // vertex 1's x after each frame
        std::vector<int> live;          // threads after each frame
        int endFrame;                   // frame whose events hold the removal (0 none)
    } cases[] = {
        {"", {60, 110, 110}, {1, 1, 0}, 3},
        {"-looped\n", {60, 110, 60, 110}, {1, 1, 1, 1}, 0},
        {"-reverse\n", {60, 110, 60, 10}, {1, 1, 1, 0}, 4},
        {"-reverse\n-looped\n", {60, 110, 60, 10, 60}, {1, 1, 1, 1, 1}, 0},
        {"-noreturn\n", {60, 110, 110}, {1, 1, 0}, 3},
        {"-return\n", {60, 110, 10}, {1, 1, 0}, 3},
        {"-looped\n-idle\n", {60, 110, 10, 10, 10}, {1, 1, 1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Fresh tables for each case, so the action is always index 0.
        ClearActionTables();
        Define(c.options, "time 1\nmove 100 0 0\n");
        ASSERT_EQ(Start(), 0);
        for (size_t f = 0; f < c.x.size(); ++f) {
            SCOPED_TRACE(f + 1);
            // Events are cleared before each frame, so only that frame's removal event is seen.
            ClearRecordEvents();
            Frame(500);
            EXPECT_NEAR(DoorX(), c.x[f], kTol);
            EXPECT_EQ(Door().threadCount, c.live[f]);
            const auto events = Events();
            if (static_cast<int>(f + 1) == c.endFrame) {
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(events[0], (std::vector<int>{0, kActionEventRemove, 0, -1}));
            } else {
                EXPECT_TRUE(events.empty());
            }
        }
        const std::string options = c.options;
        SectorGroup& group = Sectors[0].groups[1];
        if (options == "-reverse\n" || options == "-return\n") {
            EXPECT_EQ(Door().threads[0].state, kThreadSleep);
        }
        if (options.empty()) {
            EXPECT_EQ(Door().threads[0].state, kThreadDone);
        }
        if (options == "-looped\n-idle\n") {
            EXPECT_EQ(Door().threads[0].timeMs, 500);
        }
        // "-noreturn" keeps the last motion as the group's own: a second run starts there.
        EXPECT_NEAR(group.motionOffset.x, options == "-noreturn\n" ? 100.0f : 0.0f, kTol);
        if (options == "-noreturn\n") {
            ASSERT_EQ(Start(), 0);
            Frame(500);
            // The second run starts from the kept offset of 100, so half way reads 10 + 100 + 50 =
            // 160.
            EXPECT_NEAR(DoorX(), 160.0f, kTol);
        }
        // Puts the group offset and the vertices back to rest before the next case.
        group.motionOffset = {0, 0, 0};
        std::memcpy(Sectors[0].positions, Sectors[0].restPositions, sizeof(Vec3) * 4);
    }
}

// Going back, the clock keeps counting past the 1000 ms duration and the pose mirrors it. At 1250
// ms the panel stands where it stood at 750 ms, x 10 + 75 = 85, and it reaches rest at 2000 ms.
TEST_F(ActionRun, DoorOpensReturnsPausesAndContinues) {
    Define("", "time 1\nmove 100 0 0\n");
    ExecuteCommandLine("a.start door", 0);
    // Five frames of 250 ms run past the end; the thread is removed and the panel stays at 110.
    for (int i = 0; i < 5; ++i) Frame(250);
    EXPECT_NEAR(DoorX(), 110.0f, kTol);
    EXPECT_EQ(Door().threadCount, 0);

    ExecuteCommandLine("a.return door", 0);
    Frame(250);
    EXPECT_NEAR(DoorX(), 85.0f, kTol);
    ExecuteCommandLine("a.pause door", 0);
    Frame(250);
    Frame(250);
    EXPECT_NEAR(DoorX(), 85.0f, kTol);  // the pose holds, the clock stands
    EXPECT_EQ(Door().threads[0].timeMs, 1250);
    ExecuteCommandLine("a.continue door", 0);
    // Three more frames bring the clock from 1250 to 2000 ms.
    for (int i = 0; i < 3; ++i) Frame(250);
    EXPECT_NEAR(DoorX(), 10.0f, kTol);
    EXPECT_EQ(Door().threadCount, 0);
}

// Two looped sections of 1 s each, up then down, so 500 ms frames trace 60, 110, 60, 10 and round
// again.
TEST_F(ActionRun, LoopedLiftGoesUpAndDown) {
    Define("-looped\n", "time 1\nmove 0 100 0\n", "{\ntime 1\nmove 0 -100 0\n}\n");
    Start();
    const float expectedY[] = {60, 110, 60, 10, 60, 110};  // vertex 2 rests at y 10
    for (float y : expectedY) {
        Frame(500);
        EXPECT_NEAR(Vertex(2).y, y, kTol);
    }
    EXPECT_EQ(Door().threadCount, 1);
}

// Each case starts its thread at the given time through ActionStartTime and runs a frame of 0 ms,
// so only the easing shapes the fraction f, and vertex 1 reads 10 + 100·f.
TEST_F(ActionRun, EasingShapesTheFraction) {
    const struct {
        const char* easing;
        int32_t timeMs;
        float x;
    } cases[] = {
        {"", 500, 60.0f},
        {"accel 0.5\n", 500, 47.5f},       // (0.5·0.5 + 0.5)·0.5 = 0.375
        {"accel_x3 1\n", 500, 22.5f},      // 0.125
        {"accel_x3 -1\n", 500, 97.5f},     // 0.875
        {"accel_wave\n", 500, 60.0f},      // (cos 1.5π + 1) / 2 = 0.5
        {"accel_wave\n", 250, 24.6447f},   // (cos 1.25π + 1) / 2
        {"accel_wave2\n", 500, 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.easing) + std::to_string(c.timeMs));
        ClearActionTables();
        Define("", std::string(c.easing) + "time 1\nmove 100 0 0\n");
        // Given in seconds and taken when the thread starts; Frame(0) then applies that pose
        // without advancing the clock.
        ActionStartTime = static_cast<float>(c.timeMs) * 0.001f;
        Start();
        Frame(0);
        EXPECT_NEAR(DoorX(), c.x, kTol);
    }
}

// Over eight frames of 250 ms, or 2 s, "ontime 1" lets the next line run once, in the frame where
// the clock passed 1000 ms. The call after it runs every frame, and "frequency 2" gates create_gfx
// to twice a second, which gives four objects.
TEST_F(ActionRun, TimeAndFrequencyGates) {
    RunCfg("float once\nfloat every\nprocedure bump\n{\nonce = once + 1\n}\n"
           "procedure tick\n{\nevery = every + 1\n}\nprocedure spark.init\n{\naddbasespeed\n}\n");
    AddGfxObjectType("spark");
    Define("", "time 2\nontime 1\ncall bump\ncall tick\nfrequency 2\ncreate_gfx spark\n");
    Start();
    for (int i = 0; i < 8; ++i) Frame(250);
    EXPECT_EQ(Var("once"), 1.0f);   // the frame in which the time passed 1000 ms
    EXPECT_EQ(Var("every"), 8.0f);  // ungated: every frame
    EXPECT_EQ(GfxObjects.count, 4); // at 500, 1000, 1500 and 2000 ms
    // The spawned object takes the thread's sector, 0.
    EXPECT_EQ(GfxObjects.objects[0].hitSector, 0);
}

TEST_F(ActionRun, PausedThreadKeepsItsPoseAndRunsNoGatedLine) {
    RunCfg("float hits\nprocedure bump\n{\nhits = hits + 1\n}\n");
    // The thread pauses itself at 500 ms; the gate at 750 ms never opens.
    Define("", "time 1\nmove 100 0 0\nontime 0.5\npause\nintime 0.75 1\ncall bump\n");
    Start();
    ClearRecordEvents();
    for (int i = 0; i < 2; ++i) Frame(250);
    // Reaching "pause" at 500 ms records one pause event for action 0.
    EXPECT_EQ(Events(), (std::vector<std::vector<int>>{{0, kActionEventPause, 0, -1}}));
    for (int i = 0; i < 4; ++i) Frame(250);
    // Four more frames leave the clock and the pose at 500 ms, x 60.
    EXPECT_EQ(Door().threads[0].timeMs, 500);
    EXPECT_NEAR(DoorX(), 60.0f, kTol);
    EXPECT_EQ(Var("hits"), 0.0f);
    // Clearing the flag by hand resumes the thread; the next frame reaches 750 ms and opens the
    // gate.
    Door().threads[0].flags &= ~kThreadPaused;
    Frame(250);
    EXPECT_EQ(Var("hits"), 1.0f);
}

// Twenty frames of 100 ms cover both sections. Going back, return frame i matches forward frame 19
// - i, so positions mirror in time even around the pivot that the first section moved.
TEST_F(ActionRun, GoingBackMirrorsTheTime) {
    // The second section turns the panel about a point that the first section moved.
    Define("-reverse\n", "time 1\nvectorr 0 0 0\nmove 100 0 0\n",
           "{\ntime 1\nvectorr 0 0 0\nrotate 0 90 0\n}\n");
    Start();
    std::vector<std::vector<Vec3>> forward;
    for (int i = 0; i < 20; ++i) {
        Frame(100);
        forward.push_back({Vertex(0), Vertex(1), Vertex(2), Vertex(3)});
    }
    // Vertex 1 ends turned about the moved pivot (100, 0, 0): x·R gives (100, 0, -10).
    EXPECT_NEAR(Vertex(1).x, 100.0f, kTol);
    EXPECT_NEAR(Vertex(1).z, -10.0f, kTol);
    for (int i = 1; i < 20; ++i) {
        Frame(100);
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "back frame " << i << " vertex " << v);
            EXPECT_NEAR(Vertex(v).x, forward[19 - i][v].x, kTol);
            EXPECT_NEAR(Vertex(v).z, forward[19 - i][v].z, kTol);
        }
    }
}

TEST_F(ActionRun, VActiveThreadWaitsForItsSectorToBeDrawn) {
    Define("-vactive\n", "time 1\nmove 100 0 0\n");
    Start();
    Frame(250);
    EXPECT_NEAR(DoorX(), 35.0f, kTol);
    FrameTime.gameMs += 2000;  // the piece was last drawn 2 s ago
    FrameTime.frameStartMs = FrameTime.gameMs;
    FrameTime.ms = 250;
    // RunActions is called directly here, so lastDrawnMs stays 2 s behind and the clock does not
    // move.
    RunActions(0, FrameTime);
    EXPECT_EQ(Door().threads[0].timeMs, 250);
    Frame(250);  // drawn again
    EXPECT_EQ(Door().threads[0].timeMs, 500);
    EXPECT_NEAR(DoorX(), 60.0f, kTol);
}

// The untimed first section is a step taken once time passes 0. At 0 ms nothing moves; at 250 ms
// the step has raised vertex 1 by 50, and the second section is a quarter done, x 10 + 25 = 35.
TEST_F(ActionRun, SectionWithoutTimeWaitsForItsStartThenCompletes) {
    // The first section has no "time" line: it is a step at 0 ms.
    Define("", "move 0 50 0\n", "{\ntime 1\nmove 100 0 0\n}\n");
    Start();
    Frame(0);
    EXPECT_NEAR(Vertex(1).y, 0.0f, kTol);  // not begun at 0 ms
    Frame(250);
    EXPECT_NEAR(Vertex(1).y, 50.0f, kTol);
    EXPECT_NEAR(Vertex(1).x, 35.0f, kTol);
    // The zero-length first section must leave every vertex finite.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(Vertex(i).x) && std::isfinite(Vertex(i).y));
}

// "audio_setambient" hands the listener the value of a variable, 0 (the first ambient record)
// included; a literal below 1 does nothing and leaves the override at -1 (none).
TEST_F(ActionRun, AudioSetAmbientTakesAVariableOfZeroButNoLiteralBelowOne) {
    RunCfg("float amb\n");
    const struct {
        const char* line;
        int32_t override;
    } cases[] = {{"audio_setambient amb\n", 0}, {"audio_setambient 3\n", 3}, {"audio_setambient 0\n", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ClearActionTables();
        // Reset before each case, so an untouched override shows as -1.
        ListenerAmbientOverride = -1;
        Define("", std::string("time 1\n") + c.line);
        Start();
        Frame(250);
        EXPECT_EQ(ListenerAmbientOverride, c.override);
    }
    ListenerAmbientOverride = -1;
}

// Each case starts 1 ms before the end of a 1 s looped section. An axis of length zero turns
// nothing, and an axis of length 2 along y still turns vertex 1 from (10, 0, 0) to (0, 0, -10)
// without scaling. A one-degree rotate leaves the vertex in place, within 0.05.
TEST_F(ActionRun, ZeroRotationAxisTurnsNothing) {
    const struct {
        const char* line;
        Vec3 vertex1;
    } cases[] = {
        {"rotateaxis 0 0 0 90\n", {10, 0, 0}},
        {"rotateaxis 0 2 0 90\n", {0, 0, -10}},
        {"rotate 0 1 0\n", {10, 0, 0}},  // one degree or less turns nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ClearActionTables();
        Define("-looped\n", std::string("time 1\nvector 0 0 0\n") + c.line);
        ActionStartTime = 0.999f;
        Start();
        Frame(0);
        EXPECT_NEAR(Vertex(1).x, c.vertex1.x, 0.05f);
        EXPECT_NEAR(Vertex(1).z, c.vertex1.z, 0.05f);
        EXPECT_NEAR(Vertex(3).y, 10.0f, kTol);  // the panel keeps its size
    }
}

TEST_F(ActionRun, ExportsStayInsideTheVariableTable) {
    // "pos" is followed by five more variables; "last" is the last one declared.
    RunCfg("float pos\nfloat pos_y\nfloat pos_z\nfloat pos_a\nfloat pos_b\nfloat pos_c\nfloat last\n");
    Sectors[0].origin = {1000, 0, 0};
    // pos reads the group's world x, origin 1000 plus the move's 100. The writes that would start
    // at last, the final declared variable, are refused: last keeps its value, errors.log gains
    // two lines and the export entry's variable is cleared to 0.
    Define("-looped\n", "time 1\nmove 100 0 0\nexport_group pos\nexport_group last\ncenter 5 0 0\nexport last\n");
    // errors.log is emptied, so the lines counted below come only from this run.
    folder.Write("errors.log", std::string());
    const float after = Var("last");
    Start();
    Frame(500);
    Frame(500);
    EXPECT_NEAR(Var("pos"), 1100.0f, kTol);  // the group's position, world
    EXPECT_EQ(Var("last"), after);
    const std::string errors = folder.Read("errors.log");
    size_t lines = 0;
    for (char ch : errors) lines += ch == '\n';
    EXPECT_EQ(lines, 2u) << errors;  // one for the line, one for the export entry
    EXPECT_EQ(Door().exportVars[0], 0);
    Sectors[0].origin = {0, 0, 0};
}

// In mode 1, RunActions keeps the clock at 500 and does not run the call line again. position and
// previousPosition both come out at 3, the motion offset written above, not the 7 written to
// position.
TEST_F(ActionRun, RestoreRebuildsPosesWithoutTime) {
    RunCfg("float hits\nprocedure bump\n{\nhits = hits + 1\n}\n");
    Define("", "time 1\nmove 100 0 0\ncall bump\n");
    Start();
    Frame(500);
    EXPECT_EQ(Var("hits"), 1.0f);
    SectorGroup& door = Sectors[0].groups[1];
    door.position = {7, 7, 7};
    door.motionOffset = {3, 0, 0};
    FrameTime.ms = 500;
    RunActions(1, FrameTime);
    EXPECT_EQ(Door().threads[0].timeMs, 500);
    EXPECT_EQ(Var("hits"), 1.0f);
    EXPECT_NEAR(door.position.x, 3.0f, kTol);
    EXPECT_NEAR(door.previousPosition.x, 3.0f, kTol);
}

// UpdateWorldLogic leaves actions alone while frameCounter is 3, runs them from 4 on, and stops
// them again while the pause variable is nonzero.
TEST_F(ActionRun, WorldLogicRunsActionsAfterTheFirstFrames) {
    Define("", "time 1\nmove 100 0 0\n");
    Start();
    FrameTime.ms = 250;
    FrameTime.frameCounter = 3;
    UpdateWorldLogic(FrameTime);
    EXPECT_EQ(Door().threads[0].timeMs, 0);
    FrameTime.frameCounter = 4;
    UpdateWorldLogic(FrameTime);
    EXPECT_EQ(Door().threads[0].timeMs, 250);
    SetVar("pause", 1.0f);
    UpdateWorldLogic(FrameTime);
    EXPECT_EQ(Door().threads[0].timeMs, 250);
    SetVar("pause", 0.0f);
}

// Player 0 at x 140 is within 100 + 48 of the wait point, so the wait holds the clock. In frame 1
// the clock reaches 250, but the pass stops at the wait and the move after it does not run. A hold
// decided in one frame still applies in the next, so moving the player away frees the clock one
// frame later.
TEST_F(ActionRun, WaitHoldsTheClockWhileThePlayerIsNear) {
    Player& host = ServerPlayers[0];
    // Saved so that the host player can be put back at the end.
    const Player saved = host;
    Define("", "time 1\nvector 0 0 0\nwait 100 0 0\nmove 100 0 0\n");
    Start();
    host.position[0] = 140.0f;  // inside 100 + 48
    Frame(250);
    EXPECT_NEAR(DoorX(), 10.0f, kTol);  // the call ended at the "wait"
    Frame(250);
    EXPECT_EQ(Door().threads[0].timeMs, 250);
    host.position[0] = 160.0f;
    Frame(250);  // held by the last frame's wait, then free
    EXPECT_EQ(Door().threads[0].timeMs, 250);
    EXPECT_NEAR(DoorX(), 35.0f, kTol);
    Frame(250);
    EXPECT_EQ(Door().threads[0].timeMs, 500);
    host = saved;
}

// enum_names 1 with enum_start 3 and loop 2 turns "n" into n3 and n4, types 1 and 2. After
// enum_names 0, "ghost" is looked up as written and reported missing. The command in the second
// section runs although that section has not begun: a.settime 2 sets ActionStartTime.
TEST_F(ActionRun, NumberedSpawnsAndCommandsOfLaterSections) {
    RunCfg("procedure n3.init\n{\naddbasespeed\n}\nprocedure n4.init\n{\naddbasespeed\n}\n");
    AddGfxObjectType("n3");
    AddGfxObjectType("n4");
    Define("-looped\n", "time 1\nenum_names 1\nenum_start 3\nloop 2\ncreate_gfx n\nenum_names 0\n"
                        "loop 1\ncreate_gfx ghost\n",
           "{\ntime 1\ncommand a.settime 2\n}\n");
    Start();
    Frame(100);
    ASSERT_EQ(GfxObjects.count, 2);
    EXPECT_EQ(GfxObjects.objects[0].type, 1);
    EXPECT_EQ(GfxObjects.objects[1].type, 2);
    EXPECT_EQ(ActionStartTime, 2.0f);  // the later section, not begun, ran its command
    // Put back to 0 so that later starts begin at 0.
    ActionStartTime = 0.0f;
    const auto lines = Printed();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Object ghost not found."), lines.end());
}

// set_basis with an unknown name prints an error, and the next set_basis takes lift's frame.
// lift's first row is (0, 0, 1), so half of move 10 along x goes 5 along z, while vertex 1's x
// stays at 10.
TEST_F(ActionRun, SetBasisGivesLocalMovesAnotherGroupsFrame) {
    SectorGroup& lift = Sectors[0].groups[2];
    lift.position = {0, 50, 0};
    lift.matrix = Mat3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    Define("-looped\n", "time 1\ntrans_type 1\nset_basis nowhere\nset_basis lift\nmove 10 0 0\n");
    Start();
    Frame(500);
    EXPECT_NEAR(Vertex(1).x, 10.0f, kTol);
    EXPECT_NEAR(Vertex(1).z, 5.0f, kTol);  // along the basis's first row
    const auto lines = Printed();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "action: unknown sector or group name"), lines.end());
    Mat3SetIdentity(lift.matrix);
    lift.position = {0, 0, 0};
}

// A light made by an action takes the light direction (a row of the emitter's basis), the
// thread's sector and, from the current emitter, the group of faces its light may reach.
TEST_F(ActionRun, CreatedLightsTakeTheDirectionAndTheEmittersFaceGroup) {
    RunCfg("procedure glow.init\n{\nradius 300\n}\n");
    static Emitter lamp;
    lamp = Emitter{};
    std::snprintf(lamp.name, sizeof lamp.name, "lamp");
    lamp.rotation = Mat3{{1, 0, 0, 0, 0, 1, 0, -1, 0}};
    lamp.position = {5, 5, 5};
    lamp.precacheGroup = 3;
    Sectors[0].emitters = &lamp;
    Sectors[0].emitterCount = 1;
    const RenderVarsRecord savedRender = RenderVars;
    RenderVars.dynlights = 1;
    ClearDynamicLights();
    // Three lights: one before any emitter, one with lamp as the current emitter, and one after
    // "emitter nothing", which leaves no emitter, so its face group is 0 again.
    Define("", "time 1\nemitter_light_diry\ncreate_light glow\nemitter lamp\nemitter_light_diry\ncreate_light glow\n"
               "emitter nothing\ncreate_light glow\n");
    Start();
    Frame(100);
    ASSERT_EQ(DynamicLights.count, 3);
    const DynamicLight& plain = DynamicLights.lights[0];
    EXPECT_EQ(plain.direction.y, 1.0f);  // row 1 of the identity basis
    EXPECT_EQ(plain.precacheGroup, 0);
    EXPECT_EQ(plain.sector, 0);
    const DynamicLight& lit = DynamicLights.lights[1];
    EXPECT_EQ(lit.direction.x, 0.0f);
    EXPECT_EQ(lit.direction.z, 1.0f);  // row 1 of the emitter's basis
    EXPECT_EQ(lit.precacheGroup, 3);
    EXPECT_EQ(lit.radius, 300.0f);
    EXPECT_EQ(DynamicLights.lights[2].precacheGroup, 0);  // no emitter any more
    ClearDynamicLights();
    RenderVars = savedRender;
    Sectors[0].emitters = nullptr;
    Sectors[0].emitterCount = 0;
}

// "place_to_camera" moves its group like every other motion line: only once its section has
// begun.
TEST_F(ActionRun, PlaceToCameraWaitsForItsSection) {
    const Mat3 savedInverse = InvCameraMatrix;
    InvCameraMatrix = Mat3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    Define("", "time 1\nmove 0 0 0\n", "{\ntime 1\nplace_to_camera\n}\n");
    Start();
    // Half way through the first section the second has not begun, so the matrix is still the
    // identity.
    Frame(500);
    const SectorGroup& door = Sectors[0].groups[1];
    EXPECT_EQ(door.matrix.m[0], 1.0f);  // still as it was
    EXPECT_EQ(door.matrix.m[8], 1.0f);
    // The extra second reaches the second section; its result is written to the base matrix as
    // well as the current one.
    Frame(1000);
    // Rows: the inverse's row 0, its row 2 negated, its row 1.
    const float expected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(door.matrix.m[k], expected[k]) << k;
        EXPECT_EQ(door.baseMatrix.m[k], expected[k]) << k;
    }
    InvCameraMatrix = savedInverse;
}

TEST_F(ActionRun, ReloadFromAnActionsCommandEndsThePass) {
    // The reload frees the lines the pass is running; the pass must stop touching them.
    Define("", "time 1\ncommand d.reloadactions\nmove 100 0 0\n", "{\ntime 1\nmove 0 10 0\n}\n");
    Start();
    Frame(100);
    EXPECT_EQ(Actions.count, 0);
    // currentAction -1 shows that the pass stopped with no action in hand.
    EXPECT_EQ(ActionLoop.currentAction, -1);
    // A further frame over the empty tables must run without touching the freed lines.
    Frame(100);
}

// A path file of two keys, the second 40 along x. With the thread started at 2.5 s, the group's
// position, vertex 1's offset and the thread's translation all match the point that
// PathPointAtDistance gives for 2.5.
TEST_F(ActionRun, PathLinePlacesTheGroupAtTheElapsedTime) {
    std::strcpy(CurrentAreaFolder, "data\\areas\\demo\\");
    kdata::PathFileKey a, b;
    a.time = 10;
    b.position[0] = 40;
    b.time = 10;
    folder.Write("data/areas/demo/path/fly.path", kdata::PathFileText11({a, b}));
    Define("-looped\n", "time 10\npath fly.path\n");
    ActionStartTime = 2.5f;
    Start();
    Frame(0);
    const PathRecord* path = PathInSlot(CurrentPath);
    ASSERT_NE(path, nullptr);
    PathPoint expected{};
    ASSERT_TRUE(PathPointAtDistance(0, 0, 0, *path, 2.5f, expected, 1.0f));
    const SectorGroup& door = Sectors[0].groups[1];
    EXPECT_NEAR(door.position.x, expected.position.x, kTol);
    EXPECT_GT(door.position.x, 0.0f);
    EXPECT_NEAR(Vertex(1).x, 10.0f + expected.position.x, kTol);
    EXPECT_NEAR(Door().threads[0].translation.x, expected.position.x, kTol);
    // Releases the loaded paths, empties the slot names and clears the area folder.
    ReleasePaths();
    for (PathSlot& slot : Paths) slot.name[0] = '\0';
    CurrentAreaFolder[0] = '\0';
}

// Two frames of three set_ani lines still leave only walk and run in ActionExports, in first-seen
// order; five more names make 7 entries, with room for 8.
TEST_F(ActionRun, SetAniRegistersEachNameOnce) {
    Define("-looped\n", "time 1\nset_ani walk\nset_ani run\nset_ani walk\n");
    Start();
    Frame(100);
    Frame(100);
    ASSERT_EQ(ActionExports.Count(), 2);
    EXPECT_STREQ(ActionExports.At(0).name, "walk");
    for (int i = 0; i < 5; ++i) FindOrAddNamedValue(ActionExports, ("n" + std::to_string(i)).c_str());
    EXPECT_EQ(ActionExports.Count(), 7);
    EXPECT_EQ(ActionExports.capacity, 8);
    EXPECT_STREQ(ActionExports.At(1).name, "run");
}

} // namespace
