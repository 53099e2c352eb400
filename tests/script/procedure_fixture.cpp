/*
 * Implements the procedure test fixture. SetUp builds on the console fixture, registers the cfg
 * commands these tests use and resets the script state; TearDown empties the procedure table, the
 * action tables and the runner before the console fixture tears down. RunCfg writes "t.cfg" into
 * the fixture's folder and executes it, and the lookups by name record a test failure when the
 * name resolves to index 0, yet still read that slot.
 */
#include "procedure_fixture.h"

#include "core/core.h"
#include "app/app.h"
#include "render/render.h"
#include "script/actions.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner.h"
#include "script/procedure_runner_local.h"
#include "script/script_vars.h"
#include "support/engine_state.h"

namespace test {

void ProcedureTest::SetUp() {
    ConsoleTest::SetUp();
    ListCommands({"float", "string", "#define", "procedure", "shader", "action", "gameaction", "exec",
                  "d.noscrips"});
    ResetScriptState();
    ScreenSize = {};  // 2D positions unscaled
}

void ProcedureTest::TearDown() {
    ResetProcedures();
    ClearActionTables();
    ResetProcedureRunner();
    ConsoleTest::TearDown();
}

void ProcedureTest::RunCfg(const std::string& text) {
    folder.Write("t.cfg", text);
    ExecuteCfgFile("t.cfg");
}

float ProcedureTest::Var(const char* name) const {
    const int32_t index = GetVarIndex(name);
    EXPECT_NE(index, 0) << name;
    return ScriptFloatVars.values[index];
}

void ProcedureTest::SetVar(const char* name, float value) {
    const int32_t index = GetVarIndex(name);
    EXPECT_NE(index, 0) << name;
    ScriptFloatVars.values[index] = value;
}

const char* ProcedureTest::Str(const char* name) const {
    const int32_t index = GetStrVarIndex(name);
    EXPECT_NE(index, 0) << name;
    return ScriptStringVars.values[index];
}

const ScriptProcedure& ProcedureTest::Proc(const char* name) const {
    const int32_t index = FindProcedure(name, 0);
    EXPECT_NE(index, 0) << name;
    return Procedures.records[index];
}

// FindProcedure's result is passed straight on, so an unknown name runs index 0.
void ProcedureTest::Run(const char* name) { RunProcedure(FindProcedure(name, 0)); }

} // namespace test
