// What only the script folder uses of the expression compiler: its work area, the operation
// and operand codes it writes, and what tests and diagnostics read of its last run. Main
// thread only.
#pragma once

#include <cstdint>

#include "script/expression_compiler.h"

constexpr int kExpressionWorkLineSize = 128;  // 127 characters and a NUL
constexpr int kExpressionWorkLineCapacity = 32;

// Operation codes of ScriptOp: 1 copy, 2..10 the operators "<>+-*/|&~" by position,
// 21.. the functions.
enum ExpressionOpCode : uint16_t {
    kExprCopy = 1,
    kExprShiftLeft = 2,
    kExprShiftRight = 3,
    kExprAdd = 4,
    kExprSub = 5,
    kExprMul = 6,
    kExprDiv = 7,
    kExprOr = 8,
    kExprAnd = 9,
    kExprXor = 10,
    kExprAbs = 21,
    kExprSin = 22,
    kExprCos = 23,
    kExprTan = 24,
    kExprLog = 25,
    kExprSqr = 26,
    kExprSqrt = 27,
    kExprExp = 28,
    kExprAtan2 = 29,
    kExprNot = 30,
    kExprInt = 31,
    kExprRRand = 32,
    kExprSRand = 33,
};

// Operand code of the line's target ("value").
constexpr uint16_t kOperandTarget = 1;
// Operand code of a constant: kind 1, index 1.
constexpr uint16_t kOperandConstant = 0x1001;

// Resolves one operand text into its code; `constant` receives the constant of the slot
// (the number, the index of an "@" name, else the text read as a number).
uint16_t EncodeOperand(const char* text, float& constant);

// The work lines of the last compilation, for tests and diagnostics.
int32_t ExpressionWorkLineCount();
const char* ExpressionWorkLine(int32_t index);
// Reports made by the compiler since program start (unknown names, functions, too long).
int32_t ExpressionReportCount();
