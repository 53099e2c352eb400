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

FastOpKind OperationKind(uint16_t code) {
    switch (code) {
    case kExprCopy: return FastOpKind::kCopy;
    case kExprAdd: return FastOpKind::kAdd;
    case kExprSub: return FastOpKind::kSub;
    case kExprMul: return FastOpKind::kMul;
    case kExprDiv: return FastOpKind::kDiv;
    default: return FastOpKind::kOther;
    }
}

float* DecodeOp(FastOp& out, const ScriptOp& op, float* target, Resolver& resolve) {
    out.code = op.op;
    out.kind = OperationKind(op.op);
    out.constA = op.constA;
    out.constB = op.constB;
    out.discarded = 0.0f;
    out.a = resolve.Operand(op.a, &out.constA, target);
    out.b = resolve.Operand(op.b, &out.constB, target);
    out.signA = (op.a & kOperandNegate) ? kSignBit : 0;
    out.signB = (op.b & kOperandNegate) ? kSignBit : 0;
    if (out.kind != FastOpKind::kOther && out.signA == 0 && out.signB == 0)
        out.kind = static_cast<FastOpKind>(static_cast<int>(out.kind) + static_cast<int>(FastOpKind::kPlainCopy));
    const int32_t dest = op.dest & 0xFFF;
    return out.dest = op.dest == kOperandTarget ? target : dest == 0 ? &out.discarded : resolve.Var(dest);
}

// Room for `count` operations side by side (at most kExpressionOpLimit).
FastOp* AllocateOps(DecodedLines& decoded, int32_t count) {
    if (decoded.opBlockUsed + count > kFastOpBlockSize) {
        decoded.opBlocks.push_back(std::make_unique<FastOp[]>(kFastOpBlockSize));
        decoded.opBlockUsed = 0;
    }
    FastOp* ops = decoded.opBlocks.back().get() + decoded.opBlockUsed;
    decoded.opBlockUsed += count;
    return ops;
}

// An assignment to a numeric variable or a local, once its expression is compiled.
void DecodeAssignment(FastLine& fast, DecodedLines& decoded, const ScriptInstruction& line, Resolver& resolve) {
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
    FastOp* const out = AllocateOps(decoded, line.cache);
    for (int32_t i = 0; i < line.cache; ++i) DecodeOp(out[i], ops[i], target, resolve);
    fast.ops = out;
    fast.opCount = line.cache;
    fast.kind = static_cast<FastKind>(static_cast<int>(FastKind::kCopy) + static_cast<int>(out[0].kind));
}

// A jump's target line; one outside the lines ends the run, as a jump past the last line does.
int32_t JumpTarget(int32_t target, int32_t count) { return target < 0 || target > count ? count : target; }

// A numeric comparison, once its condition is compiled; a "goto" that it guards joins it.
void DecodeCondition(FastLine& fast, const ScriptInstruction* lines, int32_t count, int32_t at, Resolver& resolve) {
    const ScriptInstruction& line = lines[at];
    const int32_t code = line.cache;
    if (code < 1 || code > 7) return;  // not compiled yet, a text comparison or never true
    const int32_t left = OperandInt(line, 2);
    const int32_t right = OperandInt(line, 3);
    if ((left >> 16) == kConditionKindString) return;  // a text's first character
    fast.left = resolve.ConditionOperand(left, &line.operand[0]);
    fast.right = resolve.ConditionOperand(right, &line.operand[1]);
    if (!resolve.ok) return;
    fast.compare = static_cast<uint8_t>(code);
    if (line.cache2 == 1 && at + 1 < count && lines[at + 1].opcode == kOpGoto) {
        fast.jump = JumpTarget(lines[at + 1].cache, count);
        fast.kind = static_cast<FastKind>(static_cast<int>(FastKind::kIfGoto1) + code - 1);
        return;
    }
    fast.jump = line.cache2;
    fast.kind = FastKind::kIf;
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
    decoded.fast = std::make_unique<FastLine[]>(static_cast<size_t>(count));
    // Braces run nothing in this runner; the lines before them go on past them.
    int32_t after = count;
    for (int32_t i = count - 1; i >= 0; --i) {
        FastLine& fast = decoded.fast[static_cast<size_t>(i)];
        fast.after = after;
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
    const int32_t after = fast.after;
    fast = FastLine{};
    fast.after = after;
    fast.kind = FastKind::kCompiled;  // unless the line decodes below
    Resolver resolve(decoded, procedure);
    switch (line.opcode) {
    case kOpAssignVar:
    case kOpAssignLocal: DecodeAssignment(fast, decoded, line, resolve); break;
    case kOpIf: DecodeCondition(fast, decoded.lines, decoded.count, at, resolve); break;
    case kOpGoto:
        fast.jump = JumpTarget(line.cache, decoded.count);
        fast.kind = FastKind::kGoto;
        break;
    case kOpLoop:
        fast.jump = JumpTarget(line.cache, decoded.count);
        fast.kind = FastKind::kLoop;
        break;
    case kOpCall: fast.kind = FastKind::kCall; break;
    default: break;
    }
    if (!resolve.ok) {
        fast = FastLine{};
        fast.after = after;
        fast.kind = FastKind::kCompiled;
    }
}
