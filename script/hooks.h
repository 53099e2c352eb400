// The engine's hook procedures, looked up by name after the start-up scripts.
#pragma once

#include <cstdint>

enum EngineHook : int32_t { kHookGameRun = 0, kHookCount = 1 };

// Declares the engine's script variables.
void RegisterEngineVars();
// Looks up every hook procedure by name, reporting the missing ones.
void LookupHookProcedures();
// Runs a hook when its procedure exists.
void RunHookProcedure(EngineHook hook);
// The number of procedures compiled so far.
int32_t CompiledProcedureCount();
// Runs the procedure "saveconfig" when it exists.
void RunSaveConfig();
