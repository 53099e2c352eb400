// The fixed table of console variables: each name bound to a value of the records in
// core/console_vars.h, with a kind (which setter of core/console_setters.h reads its value
// text), limits for the numeric kinds, and sometimes a routine of another subsystem run after
// the setter, whether a value was given or the variable was only shown. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

enum class ConsoleVarKind : uint8_t {
    Bool,       // int32 holding 0 or 1
    Int,        // int32
    Short,      // uint16
    Byte,       // uint8
    Float,
    String,     // char[size]
    Vec3,       // float[3]
    Rgb,        // int32[3]
    PackedRgb,  // int32 0xRRGGBB
    Special,    // its own handler
};

struct ConsoleVar {
    const char* name;  // lower case
    ConsoleVarKind kind;
    void* value;
    double minimum;  // numeric kinds
    double maximum;
    int32_t size;    // String: bytes including the NUL
    // Special kinds: reads the value text (null: show). Others: null.
    void (*handler)(const ConsoleVar& var, const char* value);
    // Run after the setter; receives the int value from before it (0 for other kinds).
    void (*after)(int32_t previous);
};

// Every value back to its start value; hands the table to the console language.
void ResetConsoleVars();
// Sets or shows the variable `name` (lower case) from `value` (null: show). Returns false
// when no variable has that name.
bool ExecuteConsoleVar(const char* name, const char* value);
const ConsoleVar* FindConsoleVar(const char* name);
// The whole fixed table, for listings and checks.
const ConsoleVar* ConsoleVarTable(int& count);

