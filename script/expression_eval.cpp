/*
 * Runs what the expression compiler produced and evaluates the conditions of "if" lines and wave
 * lines. RunScriptOps copies each record out of possibly unaligned storage, reads operands through
 * ReadOperand, combines them in ComputeScriptOp and stores into the target or a numeric variable.
 * EvalExpression compiles a line once and keeps its records in the script string buffer;
 * CompileCondition parses a condition once into kind/index descriptors in the line's operands,
 * with the comparison code in `cache`. ApplyWave sets "ax" from WaveTime, and
 * EvaluateConsoleExpression runs a throwaway line through EvalExpression.
 */
#include "script/expression_eval.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_compiler.h"
#include "script/expression_compiler_local.h"
#include "script/expression_eval_local.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"

WaveTimeRecord WaveTime = {0, 0};

namespace {

constexpr size_t kExpressionLineMax = 127;
constexpr int32_t kConditionUnresolved = 100;  // a comparison code that is never true
constexpr int32_t kKindString = 8;

// Index 0 is never a variable, so an unresolved operand or destination is neither read nor
// written.
bool IsFloatVar(int32_t index) { return index >= 1 && index < ScriptFloatVars.count; }
bool IsLocal(int32_t slot) { return slot >= 1 && slot < kLocalSlots; }

// Reads an operand; unresolved operands and indirect indexes outside the table read 0.
float ReadOperand(uint16_t descriptor, float constant, float target) {
    const int32_t index = descriptor & 0xFFF;
    float value = 0.0f;
    // Kind 0 with a nonzero index, as kOperandTarget, reads the target. Example: 0xC005 holds the
    // negate bit, kind 0x4000 and index 5, so it reads ScriptFloatVars.values[5] negated.
    switch (descriptor & 0x7000) {
    case 0x0000:
        if (index != 0) value = target;  // code 0: an operand the compiler could not resolve
        break;
    case kOperandConst: value = constant; break;
    case kOperandLocal:
        if (IsLocal(index)) value = CurrentProcedure->locals[index];
        break;
    case kOperandVar:
        if (IsFloatVar(index)) value = ScriptFloatVars.values[index];
        break;
    case kOperandVarByLocal:
        if (IsLocal(index)) {
            // The local's value becomes an index through TruncToInt and must itself be a valid
            // variable, else the read gives 0.
            const int32_t through = TruncToInt(CurrentProcedure->locals[index]);
            if (IsFloatVar(through)) value = ScriptFloatVars.values[through];
        }
        break;
    case kOperandVarByVar:
        if (IsFloatVar(index)) {
            const int32_t through = TruncToInt(ScriptFloatVars.values[index]);
            if (IsFloatVar(through)) value = ScriptFloatVars.values[through];
        }
        break;
    default: break;
    }
    return (descriptor & kOperandNegate) ? -value : value;
}

void ReportScriptLine(const char* text) {
    ErrorBeep();
    printloge("Error in script line: ");
    printloge(text);
    printloge("\n");
}

bool IsConditionNumber(const char* text) {
    bool digit = false;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digit = true;
        else if (!std::strchr("-+.", *p))
            return false;
    }
    return digit;
}

// Descriptor: kind in bits 16 and up, index in bits 0-15; 0 when unresolved.
int32_t ResolveConditionOperand(const char* name, float& constant) {
    if (IsConditionNumber(name)) {
        constant = static_cast<float>(std::strtod(name, nullptr));
        return 1 << 16;
    }
    const ScriptProcedure& current = *CurrentProcedure;
    if (name[0] == '*') {
        if (const int32_t slot = FindProcedureParam(current, name + 1); slot != 0) return 5 << 16 | slot;
        if (const int32_t index = GetVarIndex(name + 1); index != 0) return 6 << 16 | index;
    }
    if (const int32_t slot = FindProcedureParam(current, name); slot != 0) return 3 << 16 | slot;
    if (const int32_t index = GetVarIndex(name); index != 0) return 4 << 16 | index;
    if (const int32_t index = GetStrVarIndex(name); index != 0) return kKindString << 16 | index;
    return 0;
}

// Kinds 3 to 6 reuse ReadOperand by rebuilding an operand descriptor from the low 12 bits of the
// index; any other kind, including 0 and 8, reads 0.
float ReadConditionOperand(int32_t descriptor, float constant) {
    const int32_t kind = descriptor >> 16;
    const int32_t index = descriptor & 0xFFFF;
    switch (kind) {
    case 1: return constant;
    case 3: return ReadOperand(static_cast<uint16_t>(kOperandLocal | (index & 0xFFF)), 0.0f, 0.0f);
    case 4: return ReadOperand(static_cast<uint16_t>(kOperandVar | (index & 0xFFF)), 0.0f, 0.0f);
    case 5: return ReadOperand(static_cast<uint16_t>(kOperandVarByLocal | (index & 0xFFF)), 0.0f, 0.0f);
    case 6: return ReadOperand(static_cast<uint16_t>(kOperandVarByVar | (index & 0xFFF)), 0.0f, 0.0f);
    default: return 0.0f;
    }
}

const char* ConditionString(int32_t descriptor) {
    const int32_t index = descriptor & 0xFFFF;
    return index < ScriptStringVars.count ? ScriptStringVars.values[index] : "";
}

// The first and last characters, the brackets, are dropped and the rest is cut to 127 characters
// and lowered. The left operand ends at a blank or an operator character, the right at a blank.
// Example: "(a <= 5)" gives left "a", code 4 and right "5".
void CompileCondition(ScriptInstruction& line) {
    const char* text = LineText(line);
    const size_t length = std::strlen(text);
    // kConditionUnresolved is nonzero, so EvalCondition never compiles this line again.
    if (length < 2) {
        ReportScriptLine(text);
        line.cache = kConditionUnresolved;
        return;
    }
    char inner[kExpressionLineMax + 1];
    size_t innerLength = length - 2 > kExpressionLineMax ? kExpressionLineMax : length - 2;
    std::memcpy(inner, text + 1, innerLength);
    inner[innerLength] = '\0';
    LowerCase(inner);

    const char* p = inner;
    while (*p == ' ') ++p;
    char left[64];
    size_t n = 0;
    while (*p && *p != ' ' && !std::strchr("><&=!", *p)) {
        if (n < sizeof left - 1) left[n++] = *p;
        ++p;
    }
    left[n] = '\0';
    while (*p == ' ') ++p;
    // Code 2 stays for "!=", since "!" is skipped and the "=" after it matches no branch, and for
    // an unrecognised operator.
    int32_t code = 2;
    if (*p == '=') {
        code = 1;
    } else {
        if (*p == '!') ++p;
        if (*p == '<') {
            code = 3;
            if (p[1] == '=') ++p, code = 4;
        } else if (*p == '>') {
            code = 5;
            if (p[1] == '=') ++p, code = 6;
        } else if (*p == '&') {
            code = 7;
        }
    }
    if (*p) ++p;
    while (*p == ' ') ++p;
    char right[64];
    n = 0;
    while (*p && *p != ' ') {
        if (n < sizeof right - 1) right[n++] = *p;
        ++p;
    }
    right[n] = '\0';

    const int32_t a = ResolveConditionOperand(left, line.operand[0]);
    const int32_t b = ResolveConditionOperand(right, line.operand[1]);
    // Two string operands move the code by 10: "=" becomes 11 and "!=" 12, which EvalCondition
    // compares as texts.
    if ((a >> 16) == kKindString && (b >> 16) == kKindString) code += 10;
    // The unresolved side's descriptor 0 is stored anyway and reads 0.
    if (a == 0 || b == 0) ReportScriptLine(text);
    SetOperandInt(line, 2, a);
    SetOperandInt(line, 3, b);
    line.cache = code;
}

} // namespace

// Bitwise and shift codes work on TruncToInt of both operands. "atan2" uses "ax" as the first
// argument and the operand as the second; "not" gives 1 when |a| < 0.5.
float ComputeScriptOp(uint16_t op, float a, float b, float previous) {
    switch (op) {
    case 1: return a;
    case 2: return static_cast<float>(ShiftLeft(TruncToInt(a), TruncToInt(b)));
    case 3: return static_cast<float>(ShiftRight(TruncToInt(a), TruncToInt(b)));
    case 4: return a + b;
    case 5: return a - b;
    case 6: return a * b;
    case 7: return a / b;
    case 8: return static_cast<float>(TruncToInt(a) | TruncToInt(b));
    case 9: return static_cast<float>(TruncToInt(a) & TruncToInt(b));
    case 10: return static_cast<float>(TruncToInt(a) ^ TruncToInt(b));
    case 21: return std::fabs(a);
    case 22: return std::sin(a);
    case 23: return std::cos(a);
    case 24: return std::tan(a);
    case 25: return std::log(a);
    case 26: return a * a;
    case 27: return std::sqrt(a);
    case 28: return std::exp(a);
    case 29: return std::atan2(ScriptFloatVars.values[kVarAx], a);
    case 30: return std::fabs(a) < 0.5f ? 1.0f : 0.0f;
    case 31: return std::floor(a);
    case 32: return RandomFloat(a);
    case 33: return RandomFloatSigned(a);
    default: return previous;
    }
}

// `previous` carries each result to the next record, so an unknown code, such as 0 from an unknown
// function, repeats the last value. The target is read afresh per record, so a record after one
// that wrote dest 1 sees the new value.
void RunScriptOps(const void* ops, int32_t count, float* target) {
    float previous = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        ScriptOp op;
        // Records sit at any byte offset of the string buffer, hence the copy instead of a cast.
        std::memcpy(&op, static_cast<const char*>(ops) + i * sizeof(ScriptOp), sizeof op);
        const float a = ReadOperand(op.a, op.constA, *target);
        const float b = ReadOperand(op.b, op.constB, *target);
        const float value = ComputeScriptOp(op.op, a, b, previous);
        previous = value;
        if (op.dest == 1) {
            *target = value;
        } else if (const int32_t index = op.dest & 0xFFF; IsFloatVar(index)) {
            ScriptFloatVars.values[index] = value;
        }
    }
}

void EvalExpression(ScriptInstruction& line, int32_t* lineCounter, float* target) {
    if (!(line.flags & kLineCompiled)) {
        const char* text = LineText(line);
        // A wave line is not marked compiled, so this check runs on every evaluation; with no
        // counter, as from the console, no wave is applied and the target just takes "ax".
        if (text[0] == '\\') {
            const ScriptProcedure* current = CurrentProcedure;
            if (lineCounter && current && current->lines && *lineCounter + 1 < current->lineCount) {
                ApplyWave(current->lines[*lineCounter + 1]);
                ++*lineCounter;
            }
            *target = ScriptFloatVars.values[kVarAx];
            return;
        }
        ScriptOp ops[kExpressionOpLimit];
        const int32_t count = CompileExpression(text, ops);
        // Taken before StoreCompiledBytes, so a temporary line hands the stored records back once
        // they have run.
        const uint32_t fill = ScriptStringBuffer.fill;
        line.flags |= kLineCompiled;
        // A failed compile still sets kLineCompiled with count 0, so the line is never compiled
        // again and every later run leaves *target unchanged.
        line.cache = count > 0 ? count : 0;
        if (count > 0) line.text = static_cast<const char*>(StoreCompiledBytes(ops, sizeof(ScriptOp) * count));
        RunScriptOps(line.text, line.cache, target);
        if (line.flags & kLineTemporary) ScriptStringBuffer.fill = fill;
        return;
    }
    RunScriptOps(line.text, line.cache, target);
}

int EvalCondition(ScriptInstruction& line) {
    if (line.cache == 0) CompileCondition(line);
    const int32_t code = line.cache;
    const int32_t da = OperandInt(line, 2);
    const int32_t db = OperandInt(line, 3);
    if (code == 11 || code == 12) {
        const bool equal = std::strcmp(ConditionString(da), ConditionString(db)) == 0;
        return (code == 11) == equal ? 1 : 0;
    }
    float a = ReadConditionOperand(da, line.operand[0]);
    if ((da >> 16) == kKindString) a = static_cast<float>(static_cast<int8_t>(ConditionString(da)[0]));
    const float b = ReadConditionOperand(db, line.operand[1]);
    return CompareScriptValues(code, a, b) ? 1 : 0;
}

void ApplyWave(const ScriptInstruction& line) {
    float& ax = ScriptFloatVars.values[kVarAx];
    const float base = line.operand[0];
    const float amplitude = line.operand[1];
    float frequency = line.operand[2];
    // A negative frequency counts cycles per lifetime: -2 with lifetime 4000 gives 2*1000/4000 =
    // 0.5 per second, two cycles over the lifetime, as t is the clock in seconds; with no lifetime
    // it is 0.
    if (frequency < 0.0f)
        frequency = WaveTime.lifetime > 0
                        ? -frequency * 1000.0f / static_cast<float>(WaveTime.lifetime)
                        : 0.0f;
    const float t = static_cast<float>(WaveTime.clock) * 0.001f;
    const float x = frequency * t + line.operand[3];
    const float fraction = x - std::floor(x);
    switch (line.opcode) {
    case kOpSin: ax = std::sin(x * 6.2831855f) * amplitude + base; break;
    case kOpTriangle:
        // Rises from 0 to 1 over the first half cycle and falls back: fractions 0.25 and 0.75 both
        // give 0.5.
        ax = (fraction < 0.5f ? 2.0f * fraction : 2.0f * (1.0f - fraction)) * amplitude + base;
        break;
    case kOpSawtooth: ax = fraction * amplitude + base; break;
    case kOpSRand:
        // Amplitude goes to 128ths for the integer generator and back by 0.0078125, which is
        // 1/128: amplitude 1.5 asks for 192.
        ax = static_cast<float>(RandomIntSigned(TruncToInt(amplitude * 128.0f))) * 0.0078125f + base;
        break;
    case kOpRand:
        ax = static_cast<float>(RandomInt(TruncToInt(amplitude * 128.0f))) * 0.0078125f + base;
        break;
    // Acts on the current "ax", not the operands; std::trunc rounds toward zero, so -1.7 becomes
    // -1.
    case kOpCeil: ax = std::trunc(ax); break;
    case kOpMinMax:
        // Lower bound first, then upper: with operand 0 above operand 1 the result is always
        // operand 1.
        if (ax < line.operand[0]) ax = line.operand[0];
        if (ax > line.operand[1]) ax = line.operand[1];
        break;
    default: break;
    }
}

bool EvaluateConsoleExpression(const char* text, float& result, char* error, size_t errorSize) {
    if (!text) text = "";
    if (std::strlen(text) > kExpressionLineMax) {
        std::snprintf(error, errorSize, "Expression too long: %s", text);
        return false;
    }
    char lowered[kExpressionLineMax + 1];
    CopyLower(lowered, sizeof lowered, text);

    ScriptInstruction line{};
    line.text = lowered;
    line.sourceText = lowered;
    line.flags = kLineTemporary;
    // Names resolve against procedure record 0 while the line runs; the previous procedure is put
    // back before the result is checked.
    ScriptProcedure* const saved = CurrentProcedure;
    CurrentProcedure = &Procedures.records[0];
    const int32_t reports = ExpressionReportCount();
    // Starting from the caller's value lets compound forms such as "+=5" add to it.
    float value = result;
    EvalExpression(line, nullptr, &value);
    CurrentProcedure = saved;
    // Any report during the compile, an unknown name or a too-long text, counts as failure.
    if (ExpressionReportCount() != reports) {
        std::snprintf(error, errorSize, "Can't evaluate: %s", text);
        return false;
    }
    result = value;
    return true;
}
