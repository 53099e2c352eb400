// Evaluation of compiled script lines: expressions of assignment lines, conditions of "if"
// lines and wave lines. Main thread only (`WaveTime` is set by whoever runs the lines).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/procedure_compiler.h"

// One compiled expression operation (16 bytes, copied unaligned into the script string
// buffer). `dest` 1 is the line's target, any other value d the numeric variable d & 0xFFF.
// Operand descriptors: bits 12-14 kind, bits 0-11 index, bit 15 negate. Kinds: 0 the
// target's value (descriptor 0, an operand the compiler could not resolve, reads 0), 1 the
// record's constant, 3 a local, 4 a numeric variable, 5 the variable whose index a local
// holds, 6 the variable whose index a variable holds.
struct ScriptOp {
    uint16_t op;
    uint16_t dest;
    uint16_t a;
    uint16_t b;
    float constA;
    float constB;
};
static_assert(sizeof(ScriptOp) == 16);

constexpr int kExpressionOpLimit = 6;
constexpr uint16_t kOperandConst = 0x1000;
constexpr uint16_t kOperandLocal = 0x3000;
constexpr uint16_t kOperandVar = 0x4000;
constexpr uint16_t kOperandVarByLocal = 0x5000;
constexpr uint16_t kOperandVarByVar = 0x6000;
constexpr uint16_t kOperandNegate = 0x8000;

// The times that wave lines read.
struct WaveTimeRecord {
    int32_t clock;     // was WaveTime.clock: the milliseconds wave lines read
    int32_t lifetime;  // was WaveTime.lifetime: the lifetime that negative frequencies refer to
};
extern WaveTimeRecord WaveTime;

// Evaluates the line's expression into *target, compiling it into ScriptOps on first use
// (kLineCompiled set, the op count in `cache`, the text pointing at the ops). A text that
// starts with "\" takes its value from the next line of the current procedure as a wave
// line and advances *lineCounter past it (nothing when there is no next line).
void EvalExpression(ScriptInstruction& line, int32_t* lineCounter, float* target);
// 1 when the "if" line's condition holds, compiling the "(left op right)" text on first
// use; an unresolvable condition is reported once and is false.
int EvalCondition(ScriptInstruction& line);
// Sets "ax" from a wave line ("sin", "triangle", "sawtooth", "srand", "rand", "ceil",
// "minmax").
void ApplyWave(const ScriptInstruction& line);
// Runs compiled operations on *target (`count` records at `ops`, possibly unaligned).
void RunScriptOps(const void* ops, int32_t count, float* target);

// Evaluates `text` once as an expression line with procedure record 0 current, giving the
// script string buffer back afterwards; `result` holds the target's value on entry (read by
// compound forms such as "+=5") and the value on return. Returns false and fills `error` (a
// line for the console and "errors.log") when the text cannot be evaluated: texts longer
// than an expression line (127 characters) give "Expression too long: %s", texts with an
// unknown name or function "Can't evaluate: %s"; `result` is then untouched.
bool EvaluateConsoleExpression(const char* text, float& result, char* error, size_t errorSize);
