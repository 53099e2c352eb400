/*
 * Tests the steps after parsing. PrepareActionCommands numbers points and exports, binds
 * enumerated export variables and sums section times into the duration, and its table limits halt
 * before anything is written. Link_Actions binds actions and triggers to sector groups, starts
 * "-started" actions and moves trigger centres into world space. d.reloadactions rebuilds the
 * tables from the area's action script.
 */
#include <gtest/gtest.h>

#include <string>

#include "world/world.h"
#include "action_fixture.h"
#include "core/core.h"
#include "script/action_compiler.h"
#include "script/action_links_local.h"
#include "script/action_threads.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/script_vars.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"

namespace {

using ActionLinks = test::ActionTest;

TEST_F(ActionLinks, PreparedLinesGetPointsExportsAndTheDuration) {
    RunCfg("float door_x\nfloat bolt0.x\nfloat bolt1.x\nfloat pin3\nfloat pin4\n"
           "action door\n{\n{\ntime 1.5\nexport door_x\nvectorr 1, 2, 3\ncenter 10, 20, 30\nexport door_x\n"
           "vectorr 4 5 6\ncenter 7 8 9\n}\n{\ntime 0.25\nloop 2\nenum_exports bolt.x\n}\n"
           "{\nloop 2\nenum_start 3\nenum_exports pin\n}\n}\n");
    PrepareActionCommands(0);
    const Action& door = Actions.records[0];
    // The three sections last 1.5 s, 0.25 s and no time, so the duration is 1750 ms.
    EXPECT_EQ(door.duration, 1750);
    ASSERT_EQ(door.pointCount, 2);
    // Each vectorr line adds a point; the second, (4, 5, 6), is entry 1.
    EXPECT_EQ(door.points[1].y, 5.0f);
    const ActionSection* s = door.sections.data;
    // cache holds the table entry a line uses: the first vectorr points at point 0, and the second
    // vectorr and the second center both point at entry 1.
    EXPECT_EQ(s[0].lines[2].cache, 0);
    EXPECT_EQ(s[0].lines[5].cache, 1);
    EXPECT_EQ(s[0].lines[6].cache, 1);
    // The first "export" came before any "center" and named nothing; the second names entry 0.
    EXPECT_EQ(door.exports[0][1].x, 1010.0f);
    EXPECT_EQ(door.exports[0][2].y, 1020.0f);
    // The last "enum_exports" numbered pin3, pin4 from entry 0.
    EXPECT_EQ(door.exportCount, 2);
    EXPECT_EQ(door.exportVars[0], GetVarIndex("pin3"));
    EXPECT_EQ(door.exportVars[1], GetVarIndex("pin4"));

    // Without enum_start, numbering begins at 0, and a dotted name takes the number before its
    // dot: bolt.x gives bolt0.x and bolt1.x.
    RunCfg("action dots\n{\n{\nloop 2\nenum_exports bolt.x\n}\n}\n");
    PrepareActionCommands(1);
    EXPECT_EQ(Actions.records[1].exportVars[0], GetVarIndex("bolt0.x"));
    EXPECT_EQ(Actions.records[1].exportVars[1], GetVarIndex("bolt1.x"));
}

// Each case overflows one table by one entry; the halt comes before the write, so neither count
// passes its slot limit.
TEST_F(ActionLinks, TableLimitsHaltBeforeTheWrite) {
    const struct {
        const char* line;
        int repeat;
        const char* message;
    } cases[] = {
        {"vectorr 1 1 1\n", kActionPointSlots + 1, "Too many 'vectorr' commands."},
        {"center 1 1 1\n", kActionExportSlots + 1, "Too many 'center' commands."},
        {"loop 16\nenum_exports e\n", 1, "Too many enumexport iterations."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from empty action tables, so counts do not carry over.
        ClearActionTables();
        std::string cfg = "action big\n{\n{\n";
        for (int i = 0; i < c.repeat; ++i) cfg += c.line;
        cfg += "}\n}\n";
        RunCfg(cfg);
        EXPECT_HALT(PrepareActionCommands(0), c.message);
        EXPECT_LE(Actions.records[0].pointCount, kActionPointSlots);
        EXPECT_LE(Actions.records[0].exportCount, kActionExportSlots);
    }
    ClearActionTables();
    // Fifteen iterations are accepted, one fewer than the "loop 16" case that halts.
    RunCfg("action fits\n{\n{\nloop 15\nenum_exports e\n}\n}\n");
    PrepareActionCommands(0);
    EXPECT_EQ(Actions.records[0].exportCount, 15);
}

// Link_Actions resolves each "sector:group" name against the two fixture sectors. It starts
// "-started" actions with one running thread and prints a message for an unknown sector. It binds
// each trigger to its group and to the first action on that group, or to the action its action key
// names.
TEST_F(ActionLinks, LinkStartsStartedActionsAndAttachesTriggers) {
    Sectors[0].origin = {100, 0, 0};
    Sectors[0].secondOrigin = {40, 0, 0};
    Sectors[0].groups[1].position = {0, 10, 0};
    // Global number 5 makes the registration also show up in GGroups.
    Sectors[0].groups[1].globalNumber = 5;
    // A quarter turn about y; the centre is taken through the transpose: (1, 2, 3) -> (-3, 2, 1).
    Sectors[0].groups[1].matrix = {{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    RunCfg("action door(hall:door)\n{\n-started\n{\ntime 2\n}\n}\n"
           "action lift(hall:lift)\n{\n{\n}\n}\n"
           "action broken(cellar:x)\n{\n-started\n{\n}\n}\n"
           "trigger plate(hall:door)\n{\ncenter 1 2 3\n}\n"
           "trigger rope(hall:door)\n{\nstatic\naction none\n}\n"
           "trigger lever(yard)\n{\naction lift hall:lift\n}\n"
           "trigger bell(yard)\n{\naction lift\n}\n");
    Link_Actions();
    const Action& door = Actions.records[0];
    EXPECT_EQ(door.threads[0].sector, 0);
    EXPECT_EQ(door.threadCount, 1);
    // The started action has one thread going on, and its duration comes from "time 2".
    EXPECT_EQ(door.threads[0].state, kThreadGoOn);
    EXPECT_EQ(door.duration, 2000);
    EXPECT_EQ(Actions.records[1].threadCount, 0);
    // Not started, so no live thread, but thread slot 0 already names group 2, lift.
    EXPECT_EQ(Actions.records[1].threads[0].group, 2);
    EXPECT_EQ(Actions.records[2].threadCount, 0);
    EXPECT_EQ(Printed(), std::vector<std::string>{"Action 'broken' bad sector name 'cellar:x'"});

    const Trigger& plate = Triggers.records[1];
    EXPECT_EQ(plate.sector, 0);
    EXPECT_EQ(plate.group, 1);
    EXPECT_EQ(plate.action, 0);  // the first action on its own group
    // By the expected values, the turned centre (-3, 2, 1) gains 60 in x, which is origin 100
    // minus secondOrigin 40, and 10 in y from the group position.
    EXPECT_FLOAT_EQ(plate.center.x, -3.0f + 60.0f);
    EXPECT_FLOAT_EQ(plate.center.y, 2.0f + 10.0f);
    EXPECT_FLOAT_EQ(plate.center.z, 1.0f);
    // The static trigger on the same group is not registered on it.
    EXPECT_EQ(Sectors[0].groups[1].trigger, 1);
    EXPECT_EQ(GGroups.groups[5].trigger, 1);
    EXPECT_EQ(Triggers.records[2].action, -1);
    // lever's header names only a sector, so its group is 0; its action key names lift and
    // supplies the thread's sector and group.
    const Trigger& lever = Triggers.records[3];
    EXPECT_EQ(lever.sector, 1);
    EXPECT_EQ(lever.group, 0);
    EXPECT_EQ(lever.action, 1);
    EXPECT_EQ(lever.threadSector, 0);
    EXPECT_EQ(lever.threadGroup, 2);
    EXPECT_EQ(Triggers.records[4].action, -1);  // no sector:group links nothing

    // Strict lookups halt.
    RunCfg("trigger lost(hall:window)\n{\n}\n");
    // An unknown group in a trigger header halts the link.
    EXPECT_HALT(Link_Actions(), "Sector[Group]: hall[window] not found.");
    // Dropping "lost" leaves "far", so this halt comes from its action key instead.
    Triggers.count = 5;
    RunCfg("trigger far\n{\naction lift hall:window\n}\n");
    EXPECT_HALT(Link_Actions(), "Sector[Group]: hall[window] not found.");
    // Undoes the registration on global group 5 for later tests.
    GGroups.groups[5].trigger = 0;
}

// d.reloadactions drops every action, including "shared" from another config, runs the area's
// action script again and links the result. door is back with one fresh thread at 0 ms, and the
// trigger and its switch are rebuilt.
TEST_F(ActionLinks, ReloadRunsTheAreaScriptAgain) {
    std::snprintf(CurrentAreaFolder, sizeof CurrentAreaFolder, "data\\areas\\demo\\");
    folder.Write("data/areas/demo/scripts/action.cfg",
                 "action door(hall:door)\n{\n-started\n{\ntime 1\n}\n}\n"
                 "trigger plate(hall:door)\n{\nswitch a.start door\n}\n");
    RunCfg("action shared(hall:lift)\n{\n-started\n{\n}\n}\n");
    ExecuteCfgFile("data\\areas\\demo\\scripts\\action.cfg");
    Link_Actions();
    ASSERT_EQ(Actions.count, 2);
    // A nonzero clock on door's thread, which the reload must not keep.
    Actions.records[1].threads[0].timeMs = 700;
    ExecuteCommandLine("a.start door", 0);

    ExecuteCommandLine("d.reloadactions", 0);
    ASSERT_EQ(Actions.count, 1);
    const Action& door = Actions.records[0];
    EXPECT_STREQ(door.name, "door");
    EXPECT_EQ(door.threadCount, 1);
    EXPECT_EQ(door.threads[0].timeMs, 0);
    EXPECT_EQ(Triggers.count, 2);
    EXPECT_EQ(Switches.count, 1);
    EXPECT_EQ(Triggers.records[1].switchIndex, 0);
    EXPECT_EQ(FindAction("shared"), -1);
    EXPECT_EQ(FindActionByGroup(0, 1), 0);
    CurrentAreaFolder[0] = '\0';
}

} // namespace
