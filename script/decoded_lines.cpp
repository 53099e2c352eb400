#include "script/decoded_lines_local.h"

#include <algorithm>
#include <cstring>

#include "script/engine_vars_local.h"
#include "script/procedure_compiler_local.h"
#include "script/script_vars.h"

DecodedLines DecodedProcedures[kProcedureCapacity];

namespace {

constexpr float kZero = 0.0f;
constexpr uint32_t kSignBit = 0x80000000u;
constexpr int32_t kConditionKindString = 8;

bool IsFloatVar(int32_t index) { return index >= 1 && index < ScriptFloatVars.count; }
bool IsLocal(int32_t slot) { return slot >= 1 && slot < kLocalSlots; }

// Addresses of what a line reaches, made against the running procedure. A variable index
// that is out of range now may come in range when more variables are declared, so such a
// line is not decoded; every other out-of-range operand reads 0 for good.
class Resolver {
public:
    Resolver(DecodedLines& decoded, ScriptProcedure& procedure) : decoded_(decoded), procedure_(procedure) {}
    bool ok = true;

    float* Var(int32_t index) {
        if (!IsFloatVar(index)) {
            ok = false;
            return nullptr;
        }
        decoded_.varFloor = std::max(decoded_.varFloor, index + 1);
        return &ScriptFloatVars.values[index];
    }
    float* Local(int32_t slot) { return IsLocal(slot) ? &procedure_.locals[slot] : nullptr; }

    // An expression operand by its descriptor (see ScriptOp).
    const float* Operand(uint16_t descriptor, const float* constant, const float* target) {
        const int32_t index = descriptor & 0xFFF;
        switch (descriptor & 0x7000) {
        case 0x0000: return index != 0 ? target : &kZero;
        case kOperandConst: return constant;
        case kOperandLocal: {
            const float* local = Local(index);
            return local ? local : &kZero;
        }
        case kOperandVar: return index == 0 ? &kZero : Var(index);
        case kOperandVarByLocal:
        case kOperandVarByVar: ok = false; return nullptr;
        default: return &kZero;
        }
    }

    // A condition operand by its descriptor (kind in bits 16 and up).
    const float* ConditionOperand(int32_t descriptor, const float* constant) {
        const int32_t index = descriptor & 0xFFF;
        switch (descriptor >> 16) {
        case 1: return constant;
        case 3: {
            const float* local = Local(index);
            return local ? local : &kZero;
        }
        case 4: return index == 0 ? &kZero : Var(index);
        case 5:
        case 6: ok = false; return nullptr;
        default: return &kZero;  // unresolved, or a text on the right: never read
        }
    }

private:
    DecodedLines& decoded_;
    ScriptProcedure& procedure_;
};

FastKind OperationKind(uint16_t code) {
    switch (code) {
    case kExprCopy: return FastKind::kCopy;
    case kExprAdd: return FastKind::kAdd;
    case kExprSub: return FastKind::kSub;
    case kExprMul: return FastKind::kMul;
    case kExprDiv: return FastKind::kDiv;
    default: return FastKind::kOther;
    }
}

// One operation into `out`; `previous` is where the operation before left its result.
void DecodeOp(FastLine& out, const ScriptOp& op, float* target, const float* previous, Resolver& resolve) {
    out.code = op.op;
    out.kind = OperationKind(op.op);
    out.constA = op.constA;
    out.constB = op.constB;
    out.discarded = 0.0f;
    out.previous = previous;
    out.a = resolve.Operand(op.a, &out.constA, target);
    out.b = resolve.Operand(op.b, &out.constB, target);
    out.signA = (op.a & kOperandNegate) ? kSignBit : 0;
    out.signB = (op.b & kOperandNegate) ? kSignBit : 0;
    if (out.kind != FastKind::kOther && out.signA == 0 && out.signB == 0)
        out.kind = static_cast<FastKind>(static_cast<int>(out.kind) + static_cast<int>(FastKind::kPlainCopy) -
                                         static_cast<int>(FastKind::kCopy));
    const int32_t dest = op.dest & 0xFFF;
    out.dest = op.dest == kOperandTarget ? target : dest == 0 ? &out.discarded : resolve.Var(dest);
}

// Room for `count` steps side by side (at most kExpressionOpLimit).
FastLine* AllocateOps(DecodedLines& decoded, int32_t count) {
    if (decoded.opBlockUsed + count > kFastOpBlockSize) {
        decoded.opBlocks.push_back(std::make_unique<FastLine[]>(kFastOpBlockSize));
        decoded.opBlockUsed = 0;
    }
    FastLine* ops = decoded.opBlocks.back().get() + decoded.opBlockUsed;
    decoded.opBlockUsed += count;
    return ops;
}

// The number of a plain binary operation (add, sub, mul, div), or -1.
int PlainBinary(FastKind kind) {
    return kind >= FastKind::kPlainAdd && kind <= FastKind::kPlainDiv
               ? static_cast<int>(kind) - static_cast<int>(FastKind::kPlainAdd)
               : -1;
}

// Joins each operation of a line with the one after it when both are plain binary operations
// and the second reads the first's result, the shape of "a = b + c * d".
void PairOperations(FastLine* const* steps, int32_t count) {
    for (int32_t i = 0; i + 1 < count;) {
        FastLine& first = *steps[i];
        const FastLine& second = *steps[i + 1];
        const int one = PlainBinary(first.kind);
        const int two = PlainBinary(second.kind);
        const bool left = second.a == first.dest;
        if (one < 0 || two < 0 || (!left && second.b != first.dest)) {
            ++i;
            continue;
        }
        first.kind = static_cast<FastKind>(static_cast<int>(FastKind::kPairFirst) + (one * 4 + two) * 2 + (left ? 1 : 0));
        i += 2;
    }
}

// An assignment to a numeric variable or a local, once its expression is compiled: the line's
// step is its first operation, the others follow in a chain that ends at `after`.
void DecodeAssignment(FastLine& fast, DecodedLines& decoded, const ScriptInstruction& line, const FastLine* after,
                      Resolver& resolve) {
    if (!(line.flags & kLineCompiled) || line.cache < 0 || line.cache > kExpressionOpLimit) return;
    const int32_t operand = OperandInt(line, 2);
    float* const target = line.opcode == kOpAssignVar ? resolve.Var(operand) : resolve.Local(operand);
    if (!target) return;
    if (line.cache == 0) {
        fast.kind = FastKind::kNop;
        return;
    }
    ScriptOp ops[kExpressionOpLimit];
    std::memcpy(ops, line.text, sizeof(ScriptOp) * static_cast<size_t>(line.cache));
    FastLine* const later = line.cache > 1 ? AllocateOps(decoded, line.cache - 1) : nullptr;
    FastLine* steps[kExpressionOpLimit] = {};
    const float* previous = &kZero;
    for (int32_t i = 0; i < line.cache; ++i) {
        steps[i] = i == 0 ? &fast : &later[i - 1];
        DecodeOp(*steps[i], ops[i], target, previous, resolve);
        if (i > 0) steps[i - 1]->next = steps[i];
        previous = steps[i]->dest;
    }
    steps[line.cache - 1]->next = after;
    PairOperations(steps, line.cache);
}

// A jump's target line; one outside the lines ends the run, as a jump past the last line does.
int32_t JumpTarget(int32_t target, int32_t count) { return target < 0 || target > count ? count : target; }

// A numeric comparison, once its condition is compiled; a "goto" that it guards joins it.
void DecodeCondition(FastLine& fast, const DecodedLines& decoded, int32_t at, Resolver& resolve) {
    const ScriptInstruction* const lines = decoded.lines;
    const int32_t count = decoded.count;
    const ScriptInstruction& line = lines[at];
    const int32_t code = line.cache;
    if (code < 1 || code > 7) return;  // not compiled yet, a text comparison or never true
    const int32_t left = OperandInt(line, 2);
    const int32_t right = OperandInt(line, 3);
    if ((left >> 16) == kConditionKindString) return;  // a text's first character
    fast.a = resolve.ConditionOperand(left, &line.operand[0]);
    fast.b = resolve.ConditionOperand(right, &line.operand[1]);
    if (!resolve.ok) return;
    fast.compare = static_cast<uint8_t>(code);
    if (line.cache2 == 1 && at + 1 < count && lines[at + 1].opcode == kOpGoto) {
        fast.jump = &decoded.fast[JumpTarget(lines[at + 1].cache, count)];
        fast.next = decoded.fast[at + 1].next;  // past the "goto"
        fast.kind = static_cast<FastKind>(static_cast<int>(FastKind::kIfGoto1) + code - 1);
        return;
    }
    // A false condition skips the lines the compiler counted; past the last line the run ends.
    const int64_t skipTo = static_cast<int64_t>(at) + 1 + line.cache2;
    fast.jump = &decoded.fast[skipTo < 0 || skipTo > count ? count : skipTo];
    fast.kind = FastKind::kIf;
}

// Joins `op`, a line of one addition or subtraction, and `branch`, the "if ... goto" it goes
// on to, when the branch tests the variable the line writes: the loop counter's common shape.
void FuseCountAndBranch(FastLine& op, const FastLine& branch) {
    if ((op.kind != FastKind::kPlainAdd && op.kind != FastKind::kPlainSub) || op.next != &branch) return;
    if (branch.kind < FastKind::kIfGoto1 || branch.kind > FastKind::kIfGoto7 || branch.a != op.dest) return;
    const FastKind first = op.kind == FastKind::kPlainAdd ? FastKind::kAddIfGoto1 : FastKind::kSubIfGoto1;
    op.kind = static_cast<FastKind>(static_cast<int>(first) + branch.compare - 1);
    op.compare = branch.compare;
    op.bound = branch.b;
    op.jump = branch.jump;
    op.next = branch.next;
}

// Whether the line's first run has left what its decoding reads: a compiled expression (a
// wave expression never compiles) or a compiled condition. A line redefined in the middle of
// a run may be reached before its first run.
bool FirstRunDone(const ScriptInstruction& line) {
    switch (line.opcode) {
    case kOpAssignVar:
    case kOpAssignLocal: return (line.flags & kLineCompiled) || LineText(line)[0] == '\\';
    case kOpIf: return line.cache != 0;
    default: return true;
    }
}

} // namespace

DecodedLines* BeginDecodedLines(DecodedLines& decoded, const ScriptProcedure& procedure) {
    decoded.generation = ScriptLineGeneration;
    decoded.lines = procedure.lines;
    decoded.count = procedure.lineCount;
    decoded.varFloor = 0;
    decoded.fast.reset();
    decoded.opBlocks.clear();
    decoded.opBlockUsed = kFastOpBlockSize;
    if (!procedure.lines) return nullptr;
    const int32_t count = std::max(procedure.lineCount, 0);
    decoded.fast = std::make_unique<FastLine[]>(static_cast<size_t>(count) + 1);
    decoded.fast[static_cast<size_t>(count)].kind = FastKind::kEnd;
    // Braces run nothing in this runner; the lines before them go on past them.
    int32_t after = count;
    for (int32_t i = count - 1; i >= 0; --i) {
        FastLine& fast = decoded.fast[static_cast<size_t>(i)];
        fast.next = &decoded.fast[static_cast<size_t>(after)];
        const uint32_t opcode = procedure.lines[i].opcode;
        if (opcode == kOpBlockOpen || opcode == kOpBlockClose)
            fast.kind = FastKind::kNop;
        else
            after = i;
    }
    decoded.first = after;
    return &decoded;
}

void DecodeLine(DecodedLines& decoded, int32_t at, ScriptProcedure& procedure) {
    FastLine& fast = decoded.fast[static_cast<size_t>(at)];
    const ScriptInstruction& line = decoded.lines[at];
    if (!FirstRunDone(line)) return;
    const FastLine* const after = fast.next;
    fast = FastLine{};
    fast.next = after;
    fast.kind = FastKind::kCompiled;  // unless the line decodes below
    Resolver resolve(decoded, procedure);
    switch (line.opcode) {
    case kOpAssignVar:
    case kOpAssignLocal: DecodeAssignment(fast, decoded, line, after, resolve); break;
    case kOpIf: DecodeCondition(fast, decoded, at, resolve); break;
    case kOpGoto:
        fast.jump = &decoded.fast[JumpTarget(line.cache, decoded.count)];
        fast.kind = FastKind::kGoto;
        break;
    case kOpLoop:
        fast.jump = &decoded.fast[JumpTarget(line.cache, decoded.count)];
        fast.kind = FastKind::kLoop;
        break;
    case kOpCall: fast.kind = FastKind::kCall; break;
    default: break;
    }
    if (!resolve.ok) {
        fast = FastLine{};
        fast.next = after;
        fast.kind = FastKind::kCompiled;
        return;
    }
    if (fast.next->kind != FastKind::kEnd) FuseCountAndBranch(fast, *fast.next);
    if (at > 0) FuseCountAndBranch(decoded.fast[static_cast<size_t>(at - 1)], fast);
}
