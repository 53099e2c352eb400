/*
 * Turns one expression line into at most six ScriptOp records by rewriting text in the single
 * global work area gWork. CompileExpression resets gWork and normalises one line through a fixed
 * order of passes. IsolateCalls, LiftBrackets and LiftOperators then split it into work lines,
 * each new line inserted before the line that uses its temporary, so top-to-bottom order is
 * evaluation order. EmitLine turns each work line into one record, resolving names through
 * EncodeOperand. A pass that would overflow a work line sets gWork.tooLong, which ends the compile
 * with zero records, and every report increments gReports.
 */
#include "script/expression_compiler.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/expression_compiler_local.h"
#include "script/procedure_compiler_local.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"

namespace {

// Longest text a work line holds; every rewrite that would exceed it is refused.
constexpr size_t kLineMax = kExpressionWorkLineSize - 1;

// Characters that end a name or number in the scans of RewriteArrays and LiftOperators; the unary
// marks "#", "^" and "@" are not among them, so they stay attached to their operand.
constexpr const char* kSeparators = "=(){}<>+-*/|&~";
// EmitLine's operation code is 2 plus the position here: "+" at position 2 gives 4, kExprAdd.
constexpr const char* kOperators = "<>+-*/|&~";
constexpr const char* kUnaryBefore = "=(<>+-*/|&~";
constexpr const char* kNumberChars = "-+.01234567890";
// Lifting order of the binary operators: "/" before "*", "-" before "+".
constexpr const char* kOperatorPriority = "/*-+&|~><";

struct FunctionName {
    const char* name;
    uint16_t code;
};
// In the order in which calls are marked and isolated ("sqr" before "sqrt": a name is only
// taken when "(" follows it directly).
constexpr FunctionName kFunctions[] = {
    {"sin", kExprSin},   {"cos", kExprCos},     {"tan", kExprTan},   {"atan2", kExprAtan2},
    {"sqr", kExprSqr},   {"sqrt", kExprSqrt},   {"log", kExprLog},   {"exp", kExprExp},
    {"abs", kExprAbs},   {"not", kExprNot},     {"int", kExprInt},   {"srand", kExprSRand},
    {"rrand", kExprRRand},
};

// Only the first lineCount lines are valid, in execution order; `source` keeps the untouched text
// for messages; `tooLong` records any refused rewrite and is checked once at the end of
// CompileExpression.
struct ExpressionWork {
    char lines[kExpressionWorkLineCapacity][kExpressionWorkLineSize];
    int32_t lineCount;
    int32_t temporary;  // number of the next "fst" temporary
    char source[kExpressionWorkLineSize];
    bool tooLong;
};
ExpressionWork gWork;
int32_t gReports = 0;

bool IsSeparator(char c) { return c && std::strchr(kSeparators, c); }
bool IsOperator(char c) { return c && std::strchr(kOperators, c); }

const char* ProcedureName() { return CurrentProcedure ? CurrentProcedure->name : ""; }

void ReportUnknown(const char* what, const char* name) {
    ErrorBeep();
    printlogef("Unknown %s '%s', procedure '%s', line '%s'\n", what, name, ProcedureName(), gWork.source);
    ++gReports;
}

// Replaces line[begin, end) by `with`; refuses (marking the expression too long) when the
// result would not fit a work line.
bool Replace(char* line, size_t begin, size_t end, const char* with) {
    const size_t length = std::strlen(line);
    const size_t insert = std::strlen(with);
    // Checked before any byte moves, so a refused replacement leaves the line unchanged. Example:
    // putting "fst0" over the 3 characters "b*c" of a 12-character line gives 13.
    if (length - (end - begin) + insert > kLineMax) {
        gWork.tooLong = true;
        return false;
    }
    std::memmove(line + begin + insert, line + end, length - end + 1);
    std::memcpy(line + begin, with, insert);
    return true;
}

// Inserts a work line before line `at`. A seventh work line means more operations than an
// expression line holds.
bool InsertLine(int32_t at, const char* text) {
    if (gWork.lineCount >= kExpressionOpLimit) {
        AbnormalHalt("Too many operands in expression line.");
        return false;
    }
    if (std::strlen(text) > kLineMax) {
        gWork.tooLong = true;
        return false;
    }
    for (int32_t i = gWork.lineCount; i > at; --i) std::memcpy(gWork.lines[i], gWork.lines[i - 1], kExpressionWorkLineSize);
    std::snprintf(gWork.lines[at], kExpressionWorkLineSize, "%s", text);
    ++gWork.lineCount;
    return true;
}

// Moves line[begin, end) of work line `at` into a new line "fst<n>=<piece>" before it and
// puts the temporary's name in its place.
bool MoveToTemporary(int32_t at, size_t begin, size_t end) {
    char* line = gWork.lines[at];
    char moved[kExpressionWorkLineSize * 2];
    const int n = gWork.temporary;
    std::snprintf(moved, sizeof moved, "fst%d=%.*s", n, static_cast<int>(end - begin), line + begin);
    char name[16];
    std::snprintf(name, sizeof name, "fst%d", n);
    // The line is rewritten first because InsertLine shifts it to at+1, after which
    // gWork.lines[at] is the new line.
    if (!Replace(line, begin, end, name)) return false;
    if (!InsertLine(at, moved)) return false;
    ++gWork.temporary;
    return true;
}

// Index one past the bracket that closes the group opening at `open` ("(" or "{"); the end
// of the line when it is never closed (then *closed is false).
size_t GroupEnd(const char* line, size_t open, bool* closed = nullptr) {
    // Depth counts from the opening bracket itself, so nested groups of the same kind are skipped
    // and brackets of the other kind ignored. Example: in "(a+(b))c" from 0 the depth falls back
    // to 0 at index 6, giving 7.
    const char opening = line[open];
    const char closing = opening == '(' ? ')' : '}';
    int depth = 0;
    for (size_t i = open; line[i]; ++i) {
        if (line[i] == opening) ++depth;
        if (line[i] == closing && --depth == 0) {
            if (closed) *closed = true;
            return i + 1;
        }
    }
    if (closed) *closed = false;
    return std::strlen(line);
}

void RemoveBlanks(char* line) {
    char* out = line;
    for (const char* p = line; *p; ++p)
        if (*p != ' ' && *p != '\t') *out++ = *p;
    *out = '\0';
}

// "a[i]" becomes "*(&a0+i)": the value at the address of element 0 plus the index.
bool RewriteArrays(char* line) {
    // Example: in "value=a[3]+b" the name runs back from the "[" at 7 to index 6, the index run
    // covers "3]" up to the "+" at 10, and [6,10) becomes "*(&a0+3)". The loop repeats until no
    // "[" is left.
    while (char* open = std::strchr(line, '[')) {
        size_t nameStart = static_cast<size_t>(open - line);
        while (nameStart > 0 && !IsSeparator(line[nameStart - 1])) --nameStart;
        const size_t indexStart = static_cast<size_t>(open - line) + 1;
        size_t runEnd = indexStart;
        while (line[runEnd] && !IsSeparator(line[runEnd])) ++runEnd;
        const size_t indexEnd = runEnd > indexStart ? runEnd - 1 : runEnd;  // drops the "]"
        char name[kExpressionWorkLineSize];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(open - line - nameStart), line + nameStart);
        // "obj_data[k]" addresses a variable named like the array only when a script declared
        // one; the engine's block is obj_data0..obj_data47.
        const bool bare = StartsWith(name, "obj_data") && GetVarIndex(name) != 0;
        char element[kExpressionWorkLineSize * 2];
        std::snprintf(element, sizeof element, bare ? "*(&%s+%.*s)" : "*(&%s0+%.*s)", name,
                      static_cast<int>(indexEnd - indexStart), line + indexStart);
        if (std::strlen(element) > kLineMax || !Replace(line, nameStart, runEnd, element)) {
            gWork.tooLong = true;
            return false;
        }
    }
    return true;
}

void FoldDoubled(char* line, char c) {
    char* out = line;
    for (const char* p = line; *p; ++p) {
        *out++ = *p;
        if (p[0] == c && p[1] == c) ++p;
    }
    *out = '\0';
}

// "*", "&" and "-" right after "=", "(" or an operator are unary: "^" (the variable whose
// index is the operand's value), "@" (the index of the named variable), "#" (negation).
void MarkUnarySigns(char* line) {
    // Starts at 1 because index 0 is the "v" of "value". Example: "value=*(&a0+3)" from
    // RewriteArrays becomes "value=^(@a0+3)"; LiftBrackets later moves "@a0+3", the index of a0
    // plus 3, into a temporary, and "^" reads the variable at that index.
    for (size_t i = 1; line[i]; ++i) {
        if (!std::strchr(kUnaryBefore, line[i - 1])) continue;
        if (line[i] == '*') line[i] = '^';
        else if (line[i] == '&') line[i] = '@';
        else if (line[i] == '-') line[i] = '#';
    }
}

// "x+=y" becomes "x=x+(y)".
bool ExpandCompound(char* line) {
    const char* equals = std::strchr(line, '=');
    // Only the first "=" is looked at. Example: "value-=a-b" has "-" before the "=" at 6, so
    // leftLength is 5 and the line becomes "value=value-(a-b)"; without the brackets it would read
    // value-a-b.
    if (!equals || equals == line || !IsOperator(equals[-1])) return true;
    const size_t leftLength = static_cast<size_t>(equals - line) - 1;
    char expanded[kExpressionWorkLineSize * 3];
    std::snprintf(expanded, sizeof expanded, "%.*s=%.*s%c(%s)", static_cast<int>(leftLength), line,
                  static_cast<int>(leftLength), line, equals[-1], equals + 1);
    if (std::strlen(expanded) > kLineMax) {
        gWork.tooLong = true;
        return false;
    }
    std::memcpy(line, expanded, std::strlen(expanded) + 1);
    return true;
}

// "sin(a)" becomes "sin{(a)}".
bool MarkCalls(char* line) {
    for (const FunctionName& function : kFunctions) {
        const size_t length = std::strlen(function.name);
        for (char* found = std::strstr(line, function.name); found; found = std::strstr(found + length, function.name)) {
            if (found[length] != '(') continue;
            const size_t open = static_cast<size_t>(found - line) + length;
            const size_t end = GroupEnd(line, open);
            // "}" is inserted first, at the group's end, so that inserting "{" before it cannot
            // shift the end already computed.
            if (!Replace(line, end, end, "}") || !Replace(line, open, open, "{")) return false;
        }
    }
    return true;
}

// A marked call that is not the whole right side of its line moves into a temporary.
bool IsolateCalls() {
    for (const FunctionName& function : kFunctions) {
        char marked[16];
        std::snprintf(marked, sizeof marked, "%s{", function.name);
        const size_t length = std::strlen(function.name);
        bool moved = true;
        while (moved) {
            moved = false;
            for (int32_t i = 0; i < gWork.lineCount && !moved; ++i) {
                char* line = gWork.lines[i];
                const char* equals = std::strchr(line, '=');
                for (char* found = std::strstr(line, marked); found; found = std::strstr(found + 1, marked)) {
                    const size_t begin = static_cast<size_t>(found - line);
                    const size_t end = GroupEnd(line, begin + length);
                    const bool whole = equals && found == equals + 1 && line[end] == '\0';
                    if (whole) continue;
                    if (!MoveToTemporary(i, begin, end)) return false;
                    moved = true;
                    break;
                }
            }
        }
    }
    return true;
}

// A bracket group without an operator loses its brackets; any other moves into a temporary.
bool LiftBrackets() {
    // After a move gWork.lines[i] is the new temporary line, so the while loop next lifts brackets
    // nested in it, and the original line, now at i+1, is finished by the for loop. Example:
    // "value=(a+b)*c" gives "fst0=a+b" and "value=fst0*c".
    for (int32_t i = 0; i < gWork.lineCount; ++i) {
        while (char* open = std::strchr(gWork.lines[i], '(')) {
            char* line = gWork.lines[i];
            const size_t begin = static_cast<size_t>(open - line);
            bool closed = false;
            const size_t end = GroupEnd(line, begin, &closed);
            const size_t innerEnd = closed ? end - 1 : end;
            bool hasOperator = false;
            // A group with no operator after its first inner character, such as "(a)" or "(fst0)",
            // just loses its brackets: "sin{(a)}" becomes "sin{a}".
            for (size_t k = begin + 2; k < innerEnd; ++k) hasOperator = hasOperator || IsOperator(line[k]);
            if (!hasOperator) {
                if (closed) Replace(line, end - 1, end, "");
                Replace(line, begin, begin + 1, "");
                continue;
            }
            char inner[kExpressionWorkLineSize];
            std::snprintf(inner, sizeof inner, "%.*s", static_cast<int>(innerEnd - begin - 1), line + begin + 1);
            char moved[kExpressionWorkLineSize * 2];
            std::snprintf(moved, sizeof moved, "fst%d=%s", gWork.temporary, inner);
            char name[16];
            std::snprintf(name, sizeof name, "fst%d", gWork.temporary);
            if (!Replace(line, begin, end, name) || !InsertLine(i, moved)) return false;
            ++gWork.temporary;
        }
    }
    return true;
}

int32_t CountOperators(const char* line) {
    int32_t count = 0;
    for (const char* p = line; *p; ++p) count += IsOperator(*p);
    return count;
}

// Each operator in priority order, leftmost first, moves with its two operands into a
// temporary while its line holds more than one operator.
bool LiftOperators() {
    // Example: "value=a+b*c" has no "/"; for "*" it holds two operators, so "b*c", bounded by the
    // "+" and the line end, goes to a temporary and leaves "value=a+fst0", whose single operator
    // ends the loop.
    for (const char* op = kOperatorPriority; *op; ++op) {
        for (int32_t i = 0; i < gWork.lineCount; ++i) {
            while (true) {
                const char* line = gWork.lines[i];
                const char* found = std::strchr(line, *op);
                if (!found || CountOperators(line) <= 1) break;
                size_t begin = static_cast<size_t>(found - line);
                while (begin > 0 && !IsSeparator(line[begin - 1])) --begin;
                size_t end = static_cast<size_t>(found - line) + 1;
                while (line[end] && !IsSeparator(line[end])) ++end;
                if (!MoveToTemporary(i, begin, end)) return false;
                ++i;  // the line the piece came from
            }
        }
    }
    return true;
}

bool IsNumberText(const char* text) {
    for (const char* p = text; *p; ++p)
        if (!std::strchr(kNumberChars, *p)) return false;
    return true;
}

// Only "value" or a numeric variable with index 1 to 0xFFF is a destination; no local is looked
// up. An unknown name gives 0, which RunScriptOps computes but stores nowhere.
uint16_t EncodeDestination(const char* text) {
    if (std::strcmp(text, "value") == 0) return kOperandTarget;
    if (const int32_t index = GetVarIndex(text); index > 0 && index <= 0xFFF)
        return static_cast<uint16_t>(kOperandVar | index);
    ReportUnknown("operand", text);
    return 0;
}

// Code 0 for an unknown name makes ComputeScriptOp repeat the previous record's result.
uint16_t FunctionCode(const char* name) {
    for (const FunctionName& function : kFunctions)
        if (std::strcmp(function.name, name) == 0) return function.code;
    ReportUnknown("function", name);
    return 0;
}

// A "{" marks a call whose argument is the text between "{" and the last character, the "}";
// otherwise the first operator splits a binary operation, and a plain right side is a copy.
// Example: "fst0=b*c" gives dest encoded from "fst0", op 2+4 = 6 (kExprMul), a "b" and b "c".
ScriptOp EmitLine(const char* line) {
    ScriptOp op{};
    const char* equals = std::strchr(line, '=');
    char left[kExpressionWorkLineSize];
    std::snprintf(left, sizeof left, "%.*s", static_cast<int>(equals ? equals - line : 0), line);
    op.dest = EncodeDestination(left);
    const char* right = equals ? equals + 1 : line;
    char a[kExpressionWorkLineSize];
    char b[kExpressionWorkLineSize];
    b[0] = '\0';
    if (const char* brace = std::strchr(right, '{')) {
        char name[kExpressionWorkLineSize];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(brace - right), right);
        op.op = FunctionCode(name);
        const size_t argumentLength = std::strlen(brace + 1);
        std::snprintf(a, sizeof a, "%.*s", static_cast<int>(argumentLength > 0 ? argumentLength - 1 : 0), brace + 1);
    } else if (const char* sign = std::strpbrk(right, kOperators)) {
        op.op = static_cast<uint16_t>(2 + (std::strchr(kOperators, *sign) - kOperators));
        std::snprintf(a, sizeof a, "%.*s", static_cast<int>(sign - right), right);
        std::snprintf(b, sizeof b, "%s", sign + 1);
    } else {
        op.op = kExprCopy;
        std::snprintf(a, sizeof a, "%s", right);
    }
    op.a = EncodeOperand(a, op.constA);
    // Other records keep b at 0, which ReadOperand reads as 0.
    if (op.op >= kExprShiftLeft && op.op <= kExprXor) op.b = EncodeOperand(b, op.constB);
    return op;
}

} // namespace

// Prefixes are tried in order: "#" sets the negate bit, "@" makes a constant of a variable's index
// (numeric, then string), then "value", a number, "^" through a local or variable, a local, a
// numeric variable. Locals come before variables, so a parameter hides a variable of the same
// name. Example: "#x" with x in local slot 2 gives 0x8000|0x3000|2 = 0xB002.
uint16_t EncodeOperand(const char* text, float& constant) {
    uint16_t negate = 0;
    const char* name = text;
    if (name[0] == '#') {
        negate = kOperandNegate;
        ++name;
    }
    if (name[0] == '@') {
        int32_t index = GetVarIndex(name + 1);
        if (index == 0) index = GetStrVarIndex(name + 1);
        if (index == 0) ReportUnknown("operand", name);
        constant = static_cast<float>(index);
        return static_cast<uint16_t>(negate | kOperandConstant);
    }
    constant = ReadLeadingFloat(name);
    if (std::strcmp(name, "value") == 0) return static_cast<uint16_t>(negate | kOperandTarget);
    if (IsNumberText(name)) return static_cast<uint16_t>(negate | kOperandConstant);
    // CurrentProcedure must be non-null from here; the "@", "value" and number cases return before
    // it is read.
    const ScriptProcedure& current = *CurrentProcedure;
    if (name[0] == '^') {
        if (const int32_t slot = FindProcedureParam(current, name + 1); slot != 0)
            return static_cast<uint16_t>(negate | kOperandVarByLocal | slot);
        if (const int32_t index = GetVarIndex(name + 1); index > 0 && index <= 0xFFF)
            return static_cast<uint16_t>(negate | kOperandVarByVar | index);
    }
    if (const int32_t slot = FindProcedureParam(current, name); slot != 0)
        return static_cast<uint16_t>(negate | kOperandLocal | slot);
    if (const int32_t index = GetVarIndex(name); index > 0 && index <= 0xFFF)
        return static_cast<uint16_t>(negate | kOperandVar | index);
    ReportUnknown("operand", name);
    return negate;
}

int32_t CompileExpression(const char* text, ScriptOp* ops) {
    if (!text) text = "";
    std::snprintf(gWork.source, sizeof gWork.source, "%s", text);
    gWork.lineCount = 0;
    gWork.temporary = 0;
    gWork.tooLong = false;

    char line[kExpressionWorkLineSize * 2];
    // A text holding "=" is a compound form such as "+=5": the blank after "value" goes next,
    // giving "value+=5". The buffer is two work lines long, and truncation here counts as too
    // long.
    const bool tooLongToStart =
        std::snprintf(line, sizeof line, std::strchr(text, '=') ? "value %s" : "value=%s", text) >=
        static_cast<int>(sizeof line);
    RemoveBlanks(line);
    bool ok = !tooLongToStart && std::strlen(line) <= kLineMax;
    gWork.tooLong = !ok;
    ok = ok && RewriteArrays(line);
    if (ok) {
        FoldDoubled(line, '<');
        FoldDoubled(line, '>');
        MarkUnarySigns(line);
    }
    // A compound operator follows the "e" of "value", so MarkUnarySigns never turns it into a
    // unary mark before ExpandCompound sees it.
    ok = ok && ExpandCompound(line) && MarkCalls(line);
    if (ok) {
        std::memcpy(gWork.lines[0], line, std::strlen(line) + 1);
        gWork.lineCount = 1;
    }
    ok = ok && IsolateCalls() && LiftBrackets() && LiftOperators();
    // A refused rewrite gives zero records even when its pass still returned true, and clears the
    // work lines seen by diagnostics.
    if (!ok || gWork.tooLong) {
        printlogef("Expression too long: %s", gWork.source);
        ++gReports;
        gWork.lineCount = 0;
        return 0;
    }
    for (int32_t i = 0; i < gWork.lineCount; ++i) ops[i] = EmitLine(gWork.lines[i]);
    return gWork.lineCount;
}

int32_t ExpressionWorkLineCount() { return gWork.lineCount; }

const char* ExpressionWorkLine(int32_t index) {
    return index >= 0 && index < gWork.lineCount ? gWork.lines[index] : "";
}

int32_t ExpressionReportCount() { return gReports; }
