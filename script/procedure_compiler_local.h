// What only the script folder uses of the procedure compiler: the line flags and operand
// accessors, the compiler's limits and working state, and the block, label and line-retiring
// steps the definition blocks and runners drive.
#pragma once

#include <cstdint>

#include "script/procedure_compiler.h"

constexpr uint32_t kLineTextLiteral = 1;   // the operand text was quoted
constexpr uint32_t kLineCompiled = 8;      // the text holds compiled operations
constexpr uint32_t kLineTemporary = 16;    // compiled operations are given back after use

constexpr int kLineTextLimit = 126;  // operand texts this long or longer are stored empty

int32_t OperandInt(const ScriptInstruction& line, int k);
void SetOperandInt(ScriptInstruction& line, int k, int32_t value);

constexpr int kLocalLimit = 9;

constexpr int kProcedureNumberLimit = 2047;  // numbers 1..2046 are usable

constexpr int kShaderLineCapacity = 128;
constexpr int kCompileLineCapacity = 512;
constexpr int kProcedureLineLimit = 500;
constexpr int kLabelSize = 16;
constexpr int kCallArgCount = 9;
constexpr int kCallArgSize = 32;
constexpr int kParamListSize = 256;

// The compiler's state between a "procedure" header and its closing brace.
struct CompileState {
    ScriptProcedure work;  // name, locals and line count of the procedure being compiled
    int32_t depth;         // brace depth
    int32_t lineDepth[kCompileLineCapacity];
    char labels[kCompileLineCapacity][kLabelSize];  // entry n names line n
    char callArgs[kCallArgCount][kCallArgSize];
    int32_t callArgCount;
    char paramList[kParamListSize];  // the header's text between the parentheses
};
extern ScriptInstruction* CompileScratch;  // kCompileLineCapacity lines, from start-up on
extern CompileState Compiler;

// Program start: frees every line array, empties both tables (procedure count 1, shader
// count 0) and allocates CompileScratch.
void ResetProcedures();

// One line of the open procedure block, including braces, labels, comments and call
// expansion; the closing brace stores the procedure and closes the block.
void CompileProcedureLine(const char* word, const char* rest);
// A "float" line of a procedure block. Halts with "Too many local vars in script.\n" at a
// tenth local.
void AddLocalVar(const char* text);
// Local slot 1..9 of `name` in the record, 0 when it is not a local.
int32_t FindProcedureParam(const ScriptProcedure& procedure, const char* name);
void ResolveScriptLabels();
void ResolveScriptIfs();

// Gives a line array back. Arrays retired while a procedure runs are kept until the
// outermost run returns, so a running procedure never executes freed lines.
void RetireLines(ScriptInstruction* lines);
void FreeRetiredLines();

void ResetFirstUseCaches(ScriptProcedure& procedure);

// Moves on whenever a procedure's line array is stored, retired or freed, or the first-use
// caches of lines are cleared: the runner's decoded copies of lines are valid only for the
// count they were made at.
extern uint32_t ScriptLineGeneration;
