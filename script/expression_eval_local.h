// What only the script folder uses of expression evaluation: one operation's arithmetic, for
// the procedure runner's decoded lines, which must compute exactly what the evaluator does.
#pragma once

#include <cstdint>

#include "script/expression_eval.h"

// The result of operation code `op` on `a` and `b`; codes without a computation of their own
// give `previous`, the result of the line's operation before.
float ComputeScriptOp(uint16_t op, float a, float b, float previous);
