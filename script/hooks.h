// The engine's hook procedures as the frame, start-up and shutdown run them.
#pragma once

#include <cstdint>

#include "script/engine_vars.h"

enum EngineHook : int32_t { kHookGameRun = 0, kHookCount = 1 };

// Program start, before any configuration file: empty procedure, shader and action tables,
// a clean runner and the definition blocks registered with the console.
void InitScriptProcedures();
// Looks up every hook procedure by name, reporting the missing ones (FindHookProcedures).
void LookupHookProcedures();
// Runs a hook when its procedure exists.
void RunHookProcedure(EngineHook hook);
// The count of Procedures: the next free procedure number.
int32_t CompiledProcedureCount();
// Runs the procedure "saveconfig" when it exists.
void RunSaveConfig();
