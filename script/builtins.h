// The built-in functions that "_call" lines run by name.
//
// Arguments are the values of "param1".."param8" (p1..p8 below); many are variable indexes,
// V(n) being the three numeric variables n, n+1, n+2. Results come back in "result", the
// vector block "vector.x".., the box block "_box.x1".., "index" or "str_ax". A built-in
// whose arguments name variables, characters, keys or cells outside their tables does
// nothing. Main thread only.
#pragma once

#include <cstdint>

#include "script/procedure_compiler.h"

constexpr int32_t kBuiltinCount = 124;  // numbers 1..124, with gaps

// The number of the built-in called `name`, lower-cased in place first. An unknown name
// sounds the error beep, writes "Binary procedure not found: %s\n" to "errors.log" and gives
// 0.
int32_t GetBuiltinId(char* name);
// The name of built-in `number`, null for a gap or a number outside 1..124.
const char* BuiltinName(int32_t number);

// Runs the built-in named by the line's text; its number is cached in the line's `cache` on
// first use (0, an unknown name, is looked up again on every call).
void CallBuiltin(ScriptInstruction& line);
// Runs built-in `number`; gaps, 112 and numbers outside 1..124 do nothing.
void RunBuiltin(int32_t number);

// The state of one run of a character procedure that "ontime" keeps: the calls made so far
// and the event mask as a 32-bit integer (mirrored to "eventmask").
struct CharacterRunRecord {
    int32_t onTimeCalls;
    uint32_t eventMask;
};
extern CharacterRunRecord CharacterRun;
// The character update calls this before it runs a character's procedure.
void BeginCharacterRun(uint32_t eventMask);

// Local date and time for "getdate" and "gettime"; tests put a fixed clock in.
struct ScriptDateTime {
    int32_t year;    // e.g. 2026
    int32_t month;   // 1..12
    int32_t day;     // 1..31
    int32_t hour;    // 0..23
    int32_t minute;
    int32_t second;
};
using ScriptClockSource = void (*)(ScriptDateTime& now);
// Null restores the system's local clock.
void SetScriptClockSource(ScriptClockSource source);
