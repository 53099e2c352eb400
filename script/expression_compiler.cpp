#include "script/expression_compiler.h"

#include <cstring>

#include "core/console_setters.h"
#include "core/log.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"

namespace {

bool IsNumberText(const char* text) {
    bool digit = false;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digit = true;
        else if (!std::strchr("-+.", *p))
            return false;
    }
    return digit;
}

// Descriptor of one operand, 0 when it cannot be resolved.
uint16_t EncodeOperand(const char* text, float& constant) {
    if (IsNumberText(text)) {
        constant = ReadLeadingFloat(text);
        return kOperandConst;
    }
    uint16_t negate = 0;
    if (text[0] == '-') {
        negate = kOperandNegate;
        ++text;
    }
    const ScriptProcedure& current = *CurrentProcedure;
    if (text[0] == '*') {
        if (const int32_t slot = FindProcedureParam(current, text + 1); slot != 0)
            return static_cast<uint16_t>(negate | kOperandVarByLocal | slot);
        if (const int32_t index = GetVarIndex(text + 1); index != 0)
            return static_cast<uint16_t>(negate | kOperandVarByVar | index);
        return 0;
    }
    if (const int32_t slot = FindProcedureParam(current, text); slot != 0)
        return static_cast<uint16_t>(negate | kOperandLocal | slot);
    if (const int32_t index = GetVarIndex(text); index != 0)
        return static_cast<uint16_t>(negate | kOperandVar | index);
    return 0;
}

void CopyOperand(const char* begin, const char* end, char* out, size_t size) {
    size_t length = 0;
    for (const char* p = begin; p < end && length + 1 < size; ++p)
        if (*p != ' ') out[length++] = *p;
    out[length] = '\0';
}

} // namespace

int32_t CompileExpression(const char* text, ScriptOp* ops) {
    // The operator is the first "+", "-", "*" or "/" after the first operand's first character.
    const char* op = nullptr;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p) {
        for (const char* q = p + 1; *q; ++q) {
            if (std::strchr("+-*/", *q)) {
                op = q;
                break;
            }
        }
    }
    ScriptOp record{};
    record.dest = 1;
    char left[64];
    CopyOperand(p, op ? op : p + std::strlen(p), left, sizeof left);
    record.a = EncodeOperand(left, record.constA);
    bool resolved = record.a != 0;
    record.op = 1;
    if (op) {
        char right[64];
        CopyOperand(op + 1, op + std::strlen(op), right, sizeof right);
        record.b = EncodeOperand(right, record.constB);
        resolved = resolved && record.b != 0 && !std::strpbrk(right + 1, "+-*/");
        record.op = *op == '+' ? 4 : *op == '-' ? 5 : *op == '*' ? 6 : 7;
    }
    if (!resolved) {
        printlogef("Expression not understood: %s", text);
        return -1;
    }
    ops[0] = record;
    return 1;
}
