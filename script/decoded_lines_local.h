// The procedure runner's decoded form of a procedure's lines, kept beside the compiled lines.
//
// A compiled line resolves its names, expression and condition on its first run and keeps
// them in its cache words; each later run still decodes those words: operand descriptors,
// range checks, the opcode switch of the shared lines and then the runner's own. After a
// line's first run the runner decodes it once more, into a FastLine that holds what the line
// will do on every run from then on: the addresses of its operands and target, its
// comparison and jump, a "goto" after an "if" fused into one compare-and-jump. Lines whose
// run can change more than their own cache words keep running as compiled lines.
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
    kCopy,       // kCopy .. kPlainDiv: an expression, named by the kind of its first operation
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
};

// One expression operation with its operands reached by address. The sign masks are xor-ed
// into the operands' bits: negation as the evaluator does it, bit for bit. Constant operands
// and the discarded destination point into the record itself, so it never moves once made.
// The kinds follow the expression kinds of FastKind from kCopy on; the plain ones negate
// neither operand.
enum class FastOpKind : uint8_t { kCopy, kAdd, kSub, kMul, kDiv, kOther, kPlainCopy, kPlainAdd, kPlainSub, kPlainMul, kPlainDiv };
constexpr int kFastOpBlockSize = 64;

struct FastOp {
    FastOpKind kind;  // the operation code, kOther for those ComputeScriptOp computes
    const float* a;
    const float* b;
    float* dest;
    uint32_t signA;
    uint32_t signB;
    uint16_t code;
    float constA;
    float constB;
    float discarded;  // the destination of an operation that writes no variable
};

struct FastLine {
    FastKind kind = FastKind::kUndecoded;
    uint8_t compare = 0;  // condition code 1..7
    int32_t opCount = 0;
    int32_t jump = 0;  // target line of a jump (the line count to end), or the lines an "if" skips
    int32_t after = 0;  // the line that runs next when this one goes on: braces are passed over
    const float* left = nullptr;
    const float* right = nullptr;
    const FastOp* ops = nullptr;  // an expression's operations, `opCount` of them
};

// Made for one line array and never moved until the array or its caches change.
struct DecodedLines {
    uint32_t generation = 0;
    const ScriptInstruction* lines = nullptr;
    int32_t count = 0;
    int32_t varFloor = 0;  // numeric variables the decoded lines reach lie below this count
    int32_t first = 0;     // the first line that is not a brace
    std::unique_ptr<FastLine[]> fast;
    // The operations of the decoded expressions, each line's together, in blocks that never move.
    std::vector<std::unique_ptr<FastOp[]>> opBlocks;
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
// `procedure` is the running one, whose locals its expression and condition read.
void DecodeLine(DecodedLines& decoded, int32_t at, ScriptProcedure& procedure);

inline float ReadFastOperand(const float* value, uint32_t sign) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(*value) ^ sign);
}

// What EvalCondition decides for a numeric comparison.
inline bool FastCondition(const FastLine& line) { return CompareScriptValues(line.compare, *line.left, *line.right); }
