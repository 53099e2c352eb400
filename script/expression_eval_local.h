// What only the script folder uses of expression evaluation: one operation's arithmetic and one
// numeric comparison, for the procedure runner's decoded lines, which must compute exactly what
// the evaluator does.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/core.h"
#include "script/expression_eval.h"

// The result of operation code `op` on `a` and `b`; codes without a computation of their own
// give `previous`, the result of the line's operation before.
float ComputeScriptOp(uint16_t op, float a, float b, float previous);

// Whether numeric comparison `code` of a condition (1 "=", 2 "!=", 3 "<", 4 "<=", 5 ">", 6 ">=",
// 7 "&") holds for `a` and `b`; any other code never holds.
inline bool CompareScriptValues(int32_t code, float a, float b) {
    switch (code) {
    case 1: return std::fabs(a - b) < 0.01f;
    case 2: return std::fabs(a - b) > 0.01f;
    case 3: return a < b;
    case 4: return a <= b;
    case 5: return a > b;
    case 6: return a >= b;
    case 7: return (TruncToInt(a) & TruncToInt(b)) > 0;
    default: return false;
    }
}
