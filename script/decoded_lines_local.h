// The procedure runner's decoded form of a procedure's lines, kept beside the compiled lines.
//
// A compiled line resolves its names, expression and condition on its first run and keeps
// them in its cache words; each later run still decodes those words: operand descriptors,
// range checks, the opcode switch of the shared lines and then the runner's own. After a
// line's first run the runner decodes it once more, into a FastLine that holds what the line
// will do on every run from then on: the addresses of its operands and target, its
// comparison and jump. Common shapes become one step: a "goto" after an "if" joins it, a
// count joins the "if ... goto" that tests it, two operations of a line where the second
// reads the first's result join. Lines whose run can change more than their own cache words
// keep running as compiled lines.
//
// The decoded lines of a procedure are valid while its line array, its line count, the
// first-use caches of its lines and the numeric variables they reach stay as they were when
// they were made: ScriptLineGeneration moves on whenever lines are stored, retired or their
// caches cleared (a procedure's definition, an area's release, the tables' reset). The runner
// checks them on entry and after every line that can run other code. Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/expression_compiler_local.h"
#include "script/expression_eval_local.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"
#include "script/script_vars.h"

enum class FastKind : uint8_t {
    kUndecoded,  // not run yet, or caches cleared: runs as compiled, then is decoded
    kCompiled,   // runs as the compiled line every time
    kNop,        // a brace: nothing to run, decoded from the start
    kCopy,       // kCopy .. kPlainDiv: one expression operation, named by its kind
    kAdd,
    kSub,
    kMul,
    kDiv,
    kOther,
    kPlainCopy,
    kPlainAdd,
    kPlainSub,
    kPlainMul,
    kPlainDiv,
    kGoto,
    kLoop,
    kIf,
    kIfGoto1,  // kIfGoto1 .. kIfGoto7: an "if" of comparison code 1 .. 7 and the "goto" it guards
    kIfGoto2,
    kIfGoto3,
    kIfGoto4,
    kIfGoto5,
    kIfGoto6,
    kIfGoto7,
    kCall,
    // kAddIfGoto1 .. kSubIfGoto7: a line that adds to or subtracts from a variable and the
    // "if ... goto" after it that tests the variable against `bound`, by comparison code 1 .. 7
    kAddIfGoto1,
    kAddIfGoto2,
    kAddIfGoto3,
    kAddIfGoto4,
    kAddIfGoto5,
    kAddIfGoto6,
    kAddIfGoto7,
    kSubIfGoto1,
    kSubIfGoto2,
    kSubIfGoto3,
    kSubIfGoto4,
    kSubIfGoto5,
    kSubIfGoto6,
    kSubIfGoto7,
    // kPairFirst + n: two plain operations of a line, the second reading the first's result;
    // n = (first * 4 + second) * 2 + side, the operations numbered add, sub, mul, div, side 1
    // when the result is the second operation's left operand, 0 when its right one
    kPairFirst,
    kEnd = kPairFirst + 32,  // past the last line: the run ends
};

// One step of the decoded lines: a line, or a later operation of an expression line. A step
// names what runs after it, so the runner goes from step to step without looking at line
// indexes; only lines that run as compiled need theirs, which is their place in the array.
//
// An expression line is its first operation; its later operations are steps of their own,
// chained by `next`, the last one going on to the line after. Operands are reached by
// address. The sign masks are xor-ed into the operands' bits: negation as the evaluator does
// it, bit for bit; the plain kinds negate neither operand. Constant operands and the
// discarded destination point into the step itself, so a step never moves once made.
struct FastLine {
    FastKind kind = FastKind::kUndecoded;
    uint8_t compare = 0;  // condition code 1..7
    uint16_t code = 0;    // kOther: the operation code, which ComputeScriptOp computes
    uint32_t signA = 0;
    uint32_t signB = 0;
    float constA = 0.0f;
    const float* a = nullptr;  // the first operand, or a condition's left side
    const float* b = nullptr;  // the second operand, or a condition's right side
    float* dest = nullptr;
    const FastLine* next = nullptr;      // what runs when this step goes on: braces are passed over
    const FastLine* jump = nullptr;      // a jump's target; an "if": where a false condition goes
    const float* bound = nullptr;        // kAddIfGoto1 ..: the right side of the comparison
    const float* previous = nullptr;     // kOther: the result of the line's operation before
    float constB = 0.0f;
    float discarded = 0.0f;  // the destination of an operation that writes no variable
};
constexpr int kFastOpBlockSize = 64;

// Made for one line array and never moved until the array or its caches change.
struct DecodedLines {
    uint32_t generation = 0;
    const ScriptInstruction* lines = nullptr;
    int32_t count = 0;
    int32_t varFloor = 0;  // numeric variables the decoded lines reach lie below this count
    int32_t first = 0;     // the first line that is not a brace
    // One step per line and a last one of kind kEnd, which every jump outside the lines reaches.
    std::unique_ptr<FastLine[]> fast;
    // The later operations of the decoded expressions, in blocks that never move.
    std::vector<std::unique_ptr<FastLine[]>> opBlocks;
    int32_t opBlockUsed = kFastOpBlockSize;
};
extern DecodedLines DecodedProcedures[kProcedureCapacity];

// Begins the decoded lines of `procedure` anew, every line undecoded.
DecodedLines* BeginDecodedLines(DecodedLines& decoded, const ScriptProcedure& procedure);

// The decoded lines of procedure `index` (its record `procedure`), begun anew when they no
// longer match the record. Null when the record has no lines.
inline DecodedLines* DecodedLinesOf(int32_t index, const ScriptProcedure& procedure) {
    DecodedLines& decoded = DecodedProcedures[index];
    if (decoded.generation == ScriptLineGeneration && decoded.lines == procedure.lines &&
        decoded.count == procedure.lineCount && ScriptFloatVars.count >= decoded.varFloor)
        return procedure.lines ? &decoded : nullptr;
    return BeginDecodedLines(decoded, procedure);
}
// Decodes line `at` as its first run left it (a line not run yet stays undecoded);
// `procedure` is the running one, whose locals its expression and condition read. A line that
// adds to or subtracts from a variable and the "if ... goto" after it that tests the variable
// become one step, the first line's, once both are decoded; the second keeps its own step for
// jumps that land on it.
void DecodeLine(DecodedLines& decoded, int32_t at, ScriptProcedure& procedure);

inline float ReadFastOperand(const float* value, uint32_t sign) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(*value) ^ sign);
}

// What EvalCondition decides for a numeric comparison.
inline bool FastCondition(const FastLine& line) { return CompareScriptValues(line.compare, *line.a, *line.b); }
