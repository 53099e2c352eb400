/*
 * Tests engine-variable index layout, exact procedure lookup and its error logging, hook lookup
 * and running, and the bounded client and server message queues, all on the shared procedure
 * fixture. The index checks pin numbers that follow from declaration order, and the first script
 * float lands right after the last engine variable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/hooks.h"
#include "script/message_queues.h"
#include "script/procedure_compiler.h"
#include "script/script_vars.h"

namespace {

using test::ProcedureTest;
using EngineVars = ProcedureTest;

// Each expected number follows from declaration order, so inserting a variable shifts every later
// index.
TEST_F(EngineVars, DeclarationOrderFixesTheIndexes) {
    const EngineVarIndexTable& v = EngineVarIndexes;
    EXPECT_EQ(GetVarIndex("ax"), kVarAx);
    EXPECT_EQ(GetVarIndex("cx"), kVarCx);
    EXPECT_EQ(v.param1, 5);
    EXPECT_EQ(v.vector, 16);
    EXPECT_EQ(v.result, 31);
    EXPECT_EQ(v.selfIndex, 34);
    EXPECT_EQ(v.objData, 35);
    EXPECT_EQ(GetVarIndex("obj_data47"), 82);
    EXPECT_EQ(GetVarIndex("fst0"), 93);
    EXPECT_EQ(v.box, 137);
    EXPECT_EQ(v.pause, 147);
    EXPECT_EQ(v.damageForce, 152);
    EXPECT_EQ(v.rect2dH, 173);
    EXPECT_EQ(v.waypointState, 178);
    EXPECT_EQ(v.curPlayer, 246);
    EXPECT_EQ(v.targetPosZ, 257);
    EXPECT_EQ(GetStrVarIndex("str_ax"), kStrVarAx);
    EXPECT_EQ(v.postConnectCommand, 5);
    RunCfg("float mine\n");
    // targetPosZ is 257, so the first script float takes 258.
    EXPECT_EQ(GetVarIndex("mine"), 258);
}

// Lookup is case-sensitive and returns the first match, so "twice" gives 2 and not the later
// record 3. A miss with 0 logs nothing; with 1 it logs a line cut to 255 characters.
// FindHookProcedures logs one line per missing hook, 26 here.
TEST_F(EngineVars, ProcedureLookupIsExactAndReportsMisses) {
    RunCfg("procedure game_run\n{\n}\nprocedure twice\n{\n}\n");
    Procedures.count = 4;
    std::snprintf(Procedures.records[3].name, kProcedureNameSize, "twice");  // a later record
    EXPECT_EQ(FindProcedure("twice", 0), 2);
    EXPECT_EQ(FindProcedure("Game_run", 0), 0);
    EXPECT_TRUE(ErrorLogLines().empty());
    EXPECT_EQ(FindProcedure(std::string(300, 'n').c_str(), 1), 0);
    FindHookProcedures();
    EXPECT_EQ(HookProcedures.gameRun, 1);
    EXPECT_EQ(HookProcedures.showWeapon, 0);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 1u + 26u);
    EXPECT_EQ(errors[0].size(), 255u);  // cut to fit the line's buffer
    EXPECT_EQ(errors[1], "Procedure not found in cfg: game_setup_camera");
    EXPECT_EQ(errors.back(), "Procedure not found in cfg: makesound_brokenglass");
}

TEST_F(EngineVars, MessageQueuesHoldEightBoundedLines) {
    for (int i = 0; i < 9; ++i) QueueClientMessage(("line " + std::to_string(i)).c_str(), 0xFF909090u);
    EXPECT_STREQ(ClientMessageQueue.slots[7].text, "line 7");
    QueueServerMessage("", 1);
    EXPECT_EQ(ServerMessageQueue.slots[0].length, 0);
    QueueServerMessage(std::string(258, 'x').c_str(), 2);
    EXPECT_EQ(ServerMessageQueue.slots[0].length, kQueuedMessageMaxChars);
    EXPECT_EQ(std::string(ServerMessageQueue.slots[0].text), std::string(kQueuedMessageMaxChars, 'x'));
    EXPECT_EQ(ServerMessageQueue.slots[0].colour, 2u);
}

// The first run does nothing because the hook is not yet looked up. After lookup, game_run adds 1
// and RunSaveConfig adds 10, giving 11.
TEST_F(EngineVars, HooksRunThroughTheirLookedUpNumbers) {
    RunCfg("float ran\nprocedure game_run\n{\nran = ran + 1\n}\nprocedure saveconfig\n{\nran = ran + 10\n}\n");
    RunHookProcedure(kHookGameRun);  // not looked up yet: nothing runs
    LookupHookProcedures();
    RunHookProcedure(kHookGameRun);
    RunSaveConfig();
    EXPECT_EQ(Var("ran"), 11.0f);
    EXPECT_EQ(CompiledProcedureCount(), 3);
}

} // namespace
