// What only the script folder uses of the procedure runner: the call depth limit, the drawing
// colour, the float stack, the text operands and the run's depth. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/procedure_runner.h"

constexpr int kProcedureCallDepthLimit = 256;
constexpr int kFStackSize = 100;

// The script drawing colour (components meant as 0..255) and the lightmap-colour flag.
// The colour carries over between runs; each run clears only the flag.
struct ScriptColourRecord {
    float red;
    float green;
    float blue;
    float alpha;
    int32_t lightmap;
};
extern ScriptColourRecord ScriptColour;

// Slots 1..100 hold the values; `top` is the slot of the last pushed value (0: empty).
struct FloatStack {
    float values[kFStackSize + 1];
    int32_t top;
};
extern FloatStack FStack;

// Activations currently on the stack (0 outside any run).
int32_t ProcedureRunDepth();

// "push" / "pop" of the numeric variable named by the line's text (its index cached in
// `cache`). Halt with "FStack overflow." / "FStack overflow (pop without push).".
void FStackPush(ScriptInstruction& line);
void FStackPop(ScriptInstruction& line);

// The text a line's text operand stands for: the quoted text itself; else the string
// variable of that name; "*name" the string variable whose index the numeric variable
// "name" holds; a missing, empty or unknown name gives "str_ax". The index is cached in
// `cache2`; an unknown name sounds the error beep and is logged.
const char* ResolveStringOperand(ScriptInstruction& line);

// Formats `format` with one argument into `out` (cut to size - 1 characters). Only the
// first conversion that matches the argument takes it (d i u x X c o for an int, f F e E g
// G a A for a double, s for a text); every other "%" sequence, "%n" included, is copied
// literally.
enum class FormatArgKind { Int, Double, Text };
void FormatScriptText(char* out, size_t size, const char* format, FormatArgKind kind, int32_t i,
                      double d, const char* s);

// Program start: empty stack, colour 0, current procedure record 0, depth 0.
void ResetProcedureRunner();
