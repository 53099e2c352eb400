/*
 * Entry points the frame, start-up and shutdown use to reach the script system: emptying the
 * tables and registering the blocks again, looking up and running hook procedures, reading the
 * procedure count and running "saveconfig".
 */
#include "script/actions_local.h"
#include "script/engine_vars_local.h"
#include "script/hooks.h"

#include "script/action_commands.h"
#include "script/actions.h"
#include "script/definition_blocks.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner_local.h"
#include "script/setup_types.h"
#include "script/procedure_runner.h"
#include "script/setup_types_local.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"

void ResetScriptTables(ActionRecordClear actions) {
    ResetProcedures();
    ResetProcedureRunner();
    // kEvery clears all action records; any other value clears only the records in use.
    if (actions == ActionRecordClear::kEvery)
        ClearEveryActionRecord();
    else
        ClearUsedActionRecords();
    RegisterDefinitionBlocks();
    ResetSetupTypes();
    RegisterSetupBlocks();
    RegisterTriggerBlocks();
    RegisterActionCommands();
}

void LookupHookProcedures() { FindHookProcedures(); }

void RunHookProcedure(EngineHook hook) {
    // kHookGameRun is the only hook dispatched here, so any other value runs nothing.
    if (hook == kHookGameRun) RunProcedure(HookProcedures.gameRun);
}

int32_t CompiledProcedureCount() { return Procedures.count; }

void RunSaveConfig() { RunProcedure(FindProcedure("saveconfig", 0)); }
