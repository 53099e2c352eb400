// The expression compiler: the text of an assignment line into ScriptOp records.
//
// It works by rewriting text. The expression becomes the line "value=<text>"; blanks go,
// array elements become address arithmetic, unary signs become their own characters, a
// compound assignment ("+=") is spelled out, and function calls are marked. Then the
// innermost or highest-priority piece is moved, again and again, into a line of its own
// that assigns one of the temporaries "fst0".."fst11", until every work line holds one
// operation. Each work line gives one ScriptOp. Main thread only; the work area is global.
#pragma once

#include <cstdint>

#include "script/expression_eval.h"

// Compiles `text` (the expression after "=", or a compound form such as "+=5") against the
// locals of CurrentProcedure into `ops` (room for kExpressionOpLimit records) and returns
// the number of records. Unknown names and functions are reported in "errors.log" with the
// error beep and compile to operand or operation code 0. A text whose rewriting would grow
// a work line past 127 characters is reported as "Expression too long: %s" and gives 0
// records. A seventh work line halts with "Too many operands in expression line.".
int32_t CompileExpression(const char* text, ScriptOp* ops);
