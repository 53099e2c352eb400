// Evaluation of expression texts given outside any procedure (console lines).
#pragma once

#include <cstddef>

// Evaluates `text` once as an expression line with procedure record 0 current, giving the
// script string buffer back afterwards. Returns false and fills `error` (a line for the
// console and "errors.log") when the text cannot be evaluated; `result` is then untouched.
//
// Until the expression compiler exists this accepts a plain number or the name of a
// numeric script variable; texts longer than an expression line (127 characters) are
// refused with "Expression too long: %s".
bool EvaluateConsoleExpression(const char* text, float& result, char* error, size_t errorSize);
