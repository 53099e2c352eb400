/*
 * Tests the script action threads: starting them from an action's defaults or from explicit sector
 * and group names, finding and removing them, replaying their recorded control events, and the
 * console commands (a.*, t.*, p.*, g.*) that pause, rest, continue, stop, lock, list and start
 * them. Each test loads a script through RunCfg in the shared action fixture. It then drives
 * StartAction, StartActionThread, ExecuteCommandLine or ApplyGameEvent and checks the thread
 * records, the printed lines and the recorded events. The RecordState flags decide what happens:
 * during playback commands are refused, and with recording off the commands still act but record
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "core/core.h"
#include "net/net.h"
#include "script/action_commands.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"

namespace {

using ActionThreads = test::ActionTest;
using ActionCommands = test::ActionTest;
using Ev = std::vector<int>;

TEST_F(ActionThreads, StartsTakeTheDefaultsTheStartTimeAndTheVariables) {
    // The script declares two floats and a string, then an action with a default hall:door target,
    // a looped section whose move line names one variable plainly and one negated, and a set_basis
    // line naming the string variable.
    RunCfg("float open\nfloat shut\nstring str_basis\n"
           "action door(hall:door)\n{\n-looped\n{\nmove open, -shut, 1\nset_basis str_basis\n}\n}\n");
    SetVar("open", 5.0f);
    SetVar("shut", 2.0f);
    std::snprintf(ScriptStringVars.values[GetStrVarIndex("str_basis")], kScriptStringSize, "lift");
    Action& door = Actions.records[0];

    // The start time is given in seconds and is used up by one start: 2.5 becomes a thread time of
    // 2500 ms, and the global falls back to 0 for the next start.
    ActionStartTime = 2.5f;
    EXPECT_EQ(StartAction(0, "hall", "door"), 0);
    EXPECT_EQ(door.threads[0].timeMs, 2500);
    EXPECT_EQ(ActionStartTime, 0.0f);
    EXPECT_EQ(door.threads[0].state, kThreadGoOn);
    EXPECT_EQ(door.threads[0].flags, kActionLooped);
    EXPECT_EQ(door.threads[0].sector, 0);
    EXPECT_EQ(door.threads[0].group, 1);
    EXPECT_STREQ(door.threads[0].text, "lift");
    EXPECT_EQ(door.stringVar, GetStrVarIndex("str_basis"));
    // Starting resolves the move operands from the variables, so the instruction now holds 5 and
    // -2 while the thread keeps the values as they were read.
    const ScriptInstruction& move = door.sections.data[0].lines[0];
    EXPECT_EQ(move.operand[0], 5.0f);
    EXPECT_EQ(move.operand[1], -2.0f);
    EXPECT_EQ(door.threads[0].savedValues[0], 5.0f);
    EXPECT_EQ(door.threads[0].savedValues[1], 2.0f);  // saved before the negation

    // The next start begins at 0; a huge start time is held inside the 32-bit range.
    EXPECT_EQ(StartAction(0, "hall", "door"), 1);
    EXPECT_EQ(door.threads[1].timeMs, 0);
    // 10,000,000 s would be 10^10 ms, past the signed 32-bit limit, so the time is clamped to
    // 2147483647.
    ActionStartTime = 10000000.0f;
    EXPECT_EQ(StartAction(0, "hall", "door"), 2);
    EXPECT_EQ(door.threads[2].timeMs, 2147483647);

    // Explicit names into slot 0 replace the defaults.
    door.threadCount = 0;
    EXPECT_EQ(StartAction(0, "yard", "gate"), 0);
    EXPECT_STREQ(door.threads[0].sectorName, "yard");
    EXPECT_STREQ(door.threads[0].groupName, "gate");
    EXPECT_EQ(door.threads[0].sector, 1);

    // Bad names, "void", a lock and the 49th thread.
    EXPECT_EQ(StartAction(0, "cellar", "door"), -1);
    EXPECT_EQ(StartAction(0, "hall", "window"), -1);
    // The sector name "void" is accepted without a lookup, and the thread starts with sector -1.
    EXPECT_EQ(StartAction(0, "void", ""), 1);
    EXPECT_EQ(door.threads[1].sector, -1);
    door.flags |= kActionLocked;
    // A locked action refuses a new thread and leaves the count at 2; a full slot table refuses
    // too.
    EXPECT_EQ(StartActionThread(0, 0, 1), -1);
    EXPECT_EQ(door.threadCount, 2);
    door.flags &= ~kActionLocked;
    door.threadCount = kActionThreadSlots;
    EXPECT_EQ(StartActionThread(0, 0, 1), -1);
    // The lock refusal prints nothing, so only the two bad names and the full table produce lines.
    const auto lines = Printed();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Action 'door' bad sector name 'cellar:door'");
    EXPECT_EQ(lines[1], "Action 'door' bad group name 'hall:window'");
    EXPECT_EQ(lines[2], "Action has too many threads: door");
}

TEST_F(ActionThreads, RemovalMovesLaterThreadsDownAndKeepsTheFreedSlot) {
    RunCfg("action lift(hall:lift)\n{\n{\n}\n}\n");
    Action& lift = Actions.records[0];
    StartAction(0, "hall", "door");
    StartAction(0, "hall", "lift");
    StartAction(0, "yard", "gate");
    // A thread is found by action name together with a sector and a group index; a wrong group, a
    // sector of -1 or another action name gives -1.
    EXPECT_EQ(FindActionThread("lift", 0, 2), 1);
    EXPECT_EQ(FindActionThread("lift", 0, 0), -1);
    EXPECT_EQ(FindActionThread("lift", -1, 1), -1);
    EXPECT_EQ(FindActionThread("other", 0, 2), -1);
    // Removal returns 1 and moves the later threads down one slot; a negative or unused thread
    // index, or an action index past the loaded ones, returns 0.
    EXPECT_EQ(RemoveActionThread(0, 1), 1);
    EXPECT_EQ(lift.threadCount, 2);
    EXPECT_STREQ(lift.threads[1].groupName, "gate");
    EXPECT_STREQ(lift.threads[2].groupName, "gate");  // the freed slot keeps its last contents
    EXPECT_EQ(RemoveActionThread(0, -1), 0);
    EXPECT_EQ(RemoveActionThread(0, 5), 0);
    EXPECT_EQ(RemoveActionThread(3, 0), 0);
    // Of the three refused removals, only one prints a line.
    EXPECT_EQ(Printed(), std::vector<std::string>{"Action not exist: lift"});
}

TEST_F(ActionThreads, ReplayedEventsRepeatTheLiveChanges) {
    RunCfg("action door(hall:door)\n{\n{\ntime 4\n}\n}\n");
    // The duration is set directly in ms, so a return can be checked to place the thread at 4000.
    Actions.records[0].duration = 4000;
    ExecuteCommandLine("a.start door", 0);
    ExecuteCommandLine("a.start door", 0);
    ExecuteCommandLine("a.return door", 0);
    ExecuteCommandLine("a.stop door", 0);
    // Each entry holds action index, event code, thread index and a last value. The three starts
    // record code 1, the return records code 3 on thread 2, and the stop records code 2 for
    // threads 2, 1 and 0, last first.
    const auto events = Events();
    const std::vector<Ev> expected = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 3, 2, -1},
                                      {0, 2, 2, -1}, {0, 2, 1, -1}, {0, 2, 0, -1}};
    EXPECT_EQ(events, expected);

    // Playback of the same frame gives the same threads, and removes all of them.
    RecordState.playback = 2;
    const GameEventChannel recorded = RecordEvents;
    const Action& door = Actions.records[0];
    for (int32_t i = 0; i < 4; ++i) ApplyGameEvent(recorded.events[i]);
    ASSERT_EQ(door.threadCount, 3);
    EXPECT_EQ(door.threads[2].state, kThreadGoBack);
    EXPECT_EQ(door.threads[2].timeMs, 4000);
    for (int32_t i = 4; i < recorded.count; ++i) ApplyGameEvent(recorded.events[i]);
    EXPECT_EQ(door.threadCount, 0);

    // Flag events, and indexes that name nothing.
    StartActionThread(0, 0, 1);
    // Codes 4, 8 and 6 set the paused, resting and locked-copy flags on the thread; codes 5 and 7
    // then clear all three.
    for (int code : {4, 8, 6}) ApplyActionEvent(0, code, 0, -1);
    EXPECT_EQ(door.threads[0].flags, kThreadPaused | kThreadResting | kThreadLockedCopy);
    ApplyActionEvent(0, 5, 0, -1);
    ApplyActionEvent(0, 7, 0, -1);
    EXPECT_EQ(door.threads[0].flags, 0u);
    // A thread index past the count, an action index past the records and an unknown code change
    // nothing.
    ApplyActionEvent(0, 4, 99, -1);
    ApplyActionEvent(7, 4, 0, -1);
    ApplyActionEvent(0, 9, 0, -1);
    RecordState.playback = 0;
    // With playback off, an action-control game event is not applied, so the thread stays
    // unpaused.
    ApplyGameEvent({kGameEventActionControl, {0, 0, 0, 0, 0, 0, 0, 4, 0, -1}});
    EXPECT_EQ(door.threads[0].flags, 0u);
}

TEST_F(ActionCommands, ThreadCommandsChangeThreadsAndRecordEvents) {
    RunCfg("action door(hall:door)\n{\n{\n}\n}\naction lift(hall:lift)\n{\n{\n}\n}\n");
    StartAction(0, "hall", "door");
    StartAction(0, "yard", "gate");
    StartAction(1, "hall", "lift");
    ClearRecordEvents();
    const Action& door = Actions.records[0];
    const Action& lift = Actions.records[1];

    // Action names match regardless of case, and without a sector:group every thread of the action
    // is paused, with one event per thread.
    ExecuteCommandLine("a.pause Door", 0);
    EXPECT_EQ(door.threads[0].flags & kThreadPaused, kThreadPaused);
    EXPECT_EQ(door.threads[1].flags & kThreadPaused, kThreadPaused);
    // A sector:group argument picks the single thread started with those names.
    ExecuteCommandLine("a.rest door yard:gate", 0);
    EXPECT_EQ(door.threads[1].flags & kThreadResting, kThreadResting);
    // "all" continues the threads of every action, clearing both pause and rest, and records code
    // 5 for lift as well.
    ExecuteCommandLine("a.continue all", 0);
    EXPECT_EQ(door.threads[1].flags & (kThreadPaused | kThreadResting), 0u);
    // Stopping thread 0 moves the gate thread down into slot 0 and records code 2.
    ExecuteCommandLine("a.stop door hall:door", 0);
    EXPECT_EQ(door.threadCount, 1);
    EXPECT_STREQ(door.threads[0].groupName, "gate");
    const std::vector<Ev> expected = {{0, 4, 0, -1}, {0, 4, 1, -1}, {0, 8, 1, -1}, {0, 5, 0, -1},
                                      {0, 5, 1, -1}, {1, 5, 0, -1}, {0, 2, 0, -1}};
    EXPECT_EQ(Events(), expected);

    // Misses print and change nothing.
    ExecuteCommandLine("a.stop door hall:lift", 0);
    ExecuteCommandLine("a.pause Window", 0);
    ExecuteCommandLine("a.stop", 0);
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Action thread not found: door ('hall':'lift')",
                                                          "Action not found: window"}));

    // "a.lock" takes the first word, "a.unlock" the whole argument.
    ClearRecordEvents();
    // Locking uses only the first word and ignores the extra words. Unlocking matches the whole
    // argument, so "lift extra" leaves the lock in place. Lock and unlock record codes 6 and 7.
    ExecuteCommandLine("a.lock lift extra words", 0);
    EXPECT_EQ(lift.flags & kActionLocked, kActionLocked);
    ExecuteCommandLine("a.unlock lift extra", 0);
    EXPECT_EQ(lift.flags & kActionLocked, kActionLocked);
    ExecuteCommandLine("a.unlock lift", 0);
    EXPECT_EQ(lift.flags & kActionLocked, 0u);
    EXPECT_EQ(Events(), (std::vector<Ev>{{1, 6, 0, -1}, {1, 7, 0, -1}}));

    // Nothing is recorded while no recording runs.
    RecordState.recording = 0;
    ClearRecordEvents();
    ExecuteCommandLine("a.stop all", 0);
    EXPECT_EQ(door.threadCount, 0);
    EXPECT_EQ(lift.threadCount, 0);
    EXPECT_EQ(RecordEvents.count, 0);
}

TEST_F(ActionCommands, ActionCommandsAreRefusedDuringPlayback) {
    RunCfg("action door(hall:door)\n{\n{\n}\n}\n");
    StartAction(0, "hall", "door");
    // During playback a.stop, a.start and a.settime are all refused, so the thread count and the
    // start time stay as they were.
    RecordState.playback = 1;
    ExecuteCommandLine("a.stop door", 0);
    ExecuteCommandLine("a.start door", 0);
    ExecuteCommandLine("a.settime 3", 0);
    EXPECT_EQ(Actions.records[0].threadCount, 1);
    EXPECT_EQ(ActionStartTime, 0.0f);
    RecordState.playback = 0;
}

TEST_F(ActionCommands, ListsShowThreadsThreeToALine) {
    // Before any action is loaded the list prints nothing.
    ExecuteCommandLine("a.list", 0);
    EXPECT_TRUE(Printed().empty());
    RunCfg("action door(hall:door)\n{\n-locked\n{\n}\n}\naction lift(hall:lift)\n{\n{\n}\n}\n"
           "action gate(yard:gate)\n{\n{\n}\n}\naction well\n{\n{\n}\n}\n");
    StartAction(1, "hall", "lift");
    StartAction(1, "hall", "door");
    StartAction(2, "yard", "gate");
    // Pausing lift's second thread and marking gate's only thread done produce the Paused and Done
    // states in the lists.
    Actions.records[1].threads[1].flags |= kThreadPaused;
    Actions.records[2].threads[0].state = kThreadDone;
    ExecuteCommandLine("a.list", 0);
    ExecuteCommandLine("a.list active", 0);
    ExecuteCommandLine("a.list hall:door", 0);
    ExecuteCommandLine("a.list cellar:x", 0);
    ExecuteCommandLine("a.list hall:x", 0);
    // Names are right-aligned in 18 columns, three to a line, with the state in parentheses. The
    // plain list shows each action's first thread, or Sleep when it has none. "active" leaves out
    // sleeping and done actions. A sector:group shows the thread started with those names.
    const std::vector<std::string> expected = {
        "              door (Sleep, Locked)              lift (Go on)              gate (Done)",
        "              well (Sleep)",
        "              lift (Go on)",
        "              lift (Go on, Paused)",
        "Sector & group not found, use [Sector]:[Group]",
        "Group not found, use [Sector]:[Group]",
    };
    EXPECT_EQ(Printed(), expected);
    // The first listed line is also written to the log.
    const auto log = LoggedLines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "  " + expected[0].substr(2));
}

TEST_F(ActionCommands, TriggerProcedureAndGameActionCommands) {
    RunCfg("trigger gate_switch\n{\n}\ntrigger door_plate\n{\n}\ntrigger pit\n{\n}\n"
           "procedure open\n{\n}\n");
    // "all" locks every trigger without printing, and trigger names match regardless of case.
    ExecuteCommandLine("t.lock all", 0);
    EXPECT_TRUE(Printed().empty());
    ExecuteCommandLine("t.unlock Door_Plate", 0);
    // After door_plate is unlocked, record 2 is unlocked while record 1 stays locked.
    EXPECT_EQ(Triggers.records[2].locked, 0u);
    EXPECT_EQ(Triggers.records[1].locked, 1u);
    ExecuteCommandLine("t.list", 0);
    ExecuteCommandLine("t.lock nothing", 0);
    ExecuteCommandLine("p.lock open", 0);
    EXPECT_EQ(Procedures.records[FindProcedure("open", 0)].flags & kProcedureLocked, kProcedureLocked);
    ExecuteCommandLine("p.unlock all", 0);
    EXPECT_EQ(Procedures.records[FindProcedure("open", 0)].flags & kProcedureLocked, 0u);
    // A missing procedure prints a line without its name. g.stop needs a character id and reports
    // an unknown one, and g.list prints nothing here.
    ExecuteCommandLine("p.lock shut", 0);
    ExecuteCommandLine("g.stop", 0);
    ExecuteCommandLine("g.stop 12", 0);
    ExecuteCommandLine("g.list", 0);
    // Triggers are listed two to a line, each name right-aligned with its state, and the columns
    // are separated by a dot.
    const std::vector<std::string> expected = {
        "               gate_switch (Locked)            .                door_plate         ",
        "                       pit (Locked)            .",
        "Trigger not found: nothing",
        "Procedure not found.",
        "Use: g.stop <character id>",
        "Character not found, id: 12",
    };
    EXPECT_EQ(Printed(), expected);
}

} // namespace
