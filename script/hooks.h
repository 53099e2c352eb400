// The engine's hook procedures as the frame, start-up and shutdown run them.
#pragma once

#include <cstdint>

#include "script/actions.h"
#include "script/engine_vars.h"

enum EngineHook : int32_t { kHookGameRun = 0, kHookCount = 1 };

// Program start, before any configuration file: empty procedure, shader, action and
// setup-type tables, a clean runner, and the definition, setup, trigger and action blocks
// registered with the console. A harness that empties the tables once an input may clear
// only the action records in use (ActionRecordClear::kUsed).
void ResetScriptTables(ActionRecordClear actions = ActionRecordClear::kEvery);
// Looks up every hook procedure by name, reporting the missing ones (FindHookProcedures).
void LookupHookProcedures();
// Runs a hook when its procedure exists.
void RunHookProcedure(EngineHook hook);
// The count of Procedures: the next free procedure number.
int32_t CompiledProcedureCount();
// Runs the procedure "saveconfig" when it exists.
void RunSaveConfig();
