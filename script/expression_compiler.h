// The expression compiler: the text of an assignment line into ScriptOp records.
#pragma once

#include <cstdint>

#include "script/expression_eval.h"

// Compiles `text` (the expression after "=", lower case) against the locals of the current
// procedure into at most kExpressionOpLimit records; returns their count, or -1 when the
// text is not understood (reported in "errors.log").
//
// Until the full compiler is built this understands one operand or two operands joined by
// one of "+", "-", "*", "/"; an operand is a number, a local, a numeric variable, or "*"
// and a local or variable holding a variable's index.
int32_t CompileExpression(const char* text, ScriptOp* ops);
