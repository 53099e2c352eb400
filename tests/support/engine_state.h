// The engine's state as a fresh program has it, one subsystem at a time, for the unit tests,
// the fuzz targets and the benchmarks: the engine's own reset of the subsystem's tables, and
// the run state that otherwise only the program's start leaves zero.
#pragma once

#include "script/script.h"

namespace test {

// Opens the logs anew under the engine's root folder and makes a fresh console language
// (ResetConsoleLanguage): no console lines or history, console and record state cleared,
// the frame clock at zero, no players.
void ResetConsoleState();
// Empty script tables (ResetScriptTables) and variables, the engine variables declared, no hook
// procedures, and the script drawing state, message queues and wave clock at zero.
void ResetScriptState(ActionRecordClear actions = ActionRecordClear::kEvery);
// The renderer's record of the last frame's view as a fresh program has it: the view word
// (outdoors hidden, portal hints), the camera's piece and the current piece cleared. The
// character update reads the view word to leave characters out of play, so a frame an
// earlier test drew would otherwise decide what a later test's characters do.
void ResetViewState();
// Empty resource tables (ResetResourceTables), the loader settings at their defaults and
// the runtime random generator seeded with 1.
void ResetResourceState();

} // namespace test
