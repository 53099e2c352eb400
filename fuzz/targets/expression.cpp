// The expression compiler and evaluator. Each line of the input is compiled and evaluated
// as the line's first byte chooses: a console expression, an "if" condition, an assignment
// line ("<target> <expression>", as a procedure line arrives split), or raw operations.
// A few variables exist for the lines to name.
#include <cstring>
#include <string>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "script/script.h"

namespace {

void RunLine(char kind, const std::string& text) {
    switch (kind % 4) {
    case 0: {
        float result = 1.5f;
        char error[256];
        EvaluateConsoleExpression(text.c_str(), result, error, sizeof error);
        break;
    }
    case 1: {
        ScriptInstruction line{};
        CompileScriptLine("if", text.c_str(), line);
        (void)EvalCondition(line);
        break;
    }
    case 2: {
        const size_t blank = text.find(' ');
        const std::string word = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        ScriptInstruction line{};
        CompileScriptLine(word.c_str(), blank == std::string::npos ? nullptr : rest.c_str(), line);
        if (line.opcode < kOpAssignVar || line.opcode > kOpAssignLocalIndirect) break;
        if (line.opcode == kOpAssignString) break;
        float discarded = 0;
        float* target = AssignmentTarget(*CurrentProcedure, line, discarded);
        int32_t counter = 0;
        EvalExpression(line, &counter, target);
        break;
    }
    default: {
        ScriptOp ops[kExpressionOpLimit + 1];
        std::memset(ops, 0, sizeof ops);
        const int32_t count = CompileExpression(text.c_str(), ops);
        float target = 2.0f;
        RunScriptOps(ops, count, &target);
        break;
    }
    }
}

} // namespace

FUZZ_TARGET(expression) {
    fuzz::ResetScripts();
    DeclareFloatVar("a");
    DeclareFloatVar("b");
    DeclareFloatVar("row[8]");
    DeclareStringVar("name");
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start + 1, end > start ? end - start - 1 : 0);
        const char kind = input[start];
        fuzz::Guarded([&] { RunLine(kind, line); });
        start = end + 1;
    }
    fuzz::ResetScripts();
    fuzz::CheckMemoryBalance(baseline, "expression");
    fuzz::ResetConsole();
}
