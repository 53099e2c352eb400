/*
 * Tests the script expression compiler and evaluator. Compiling rewrites a text into work lines
 * that lift sub-expressions into temporaries fst0, fst1 and so on, each line becoming one op
 * record, with the last line assigning "value", the target that evaluation writes. The fixture
 * sets up float variables, an array and a string before each test. Its helpers either compile a
 * text and join the work lines, or evaluate an assignment against a chosen target. Later tests
 * cover op record fields, the operation codes, locals and indirect operands, error logging, size
 * limits, console evaluation, tolerant conditions and wave lines that write the value register.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_compiler.h"
#include "script/expression_compiler_local.h"
#include "script/expression_eval.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"

namespace {

class Expressions : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        // "arr[3]" gives three separate variables, arr0 to arr2, which the next lines fill. These
        // values feed every expected number below; for example, a + b * c = 2 + 3 * 4 = 14.
        RunCfg("float a = 2\nfloat b = 3\nfloat c = 4\nfloat p\nfloat i = 2\nfloat arr[3]\nstring s\n");
        // p holds the index of c, so "*p" reads c through the variable table and gives 4.
        SetVar("p", static_cast<float>(GetVarIndex("c")));
        SetVar("arr0", 10.0f);
        SetVar("arr1", 20.0f);
        SetVar("arr2", 30.0f);
    }

    // The work lines of one compilation, joined by "; ".
    static std::string Lines(const char* text) {
        // The op records are thrown away. The work lines are read from the compiler state that
        // this CompileExpression call leaves behind.
        ScriptOp ops[kExpressionOpLimit];
        CompileExpression(text, ops);
        std::string joined;
        for (int32_t k = 0; k < ExpressionWorkLineCount(); ++k)
            joined += (k ? "; " : "") + std::string(ExpressionWorkLine(k));
        return joined;
    }

    // Evaluates `text` as an assignment line on a target holding `target`.
    static float Eval(const char* text, float target = 0.0f) {
        // text and sourceText both point at the caller's string. The source text is what error
        // messages quote, as in "line 'foo{a}'".
        ScriptInstruction line{};
        line.text = text;
        line.sourceText = text;
        // No procedure is passed, so error messages name procedure ''. Compound forms such as "+=
        // 5" read the target as "value" before it is overwritten with the result.
        EvalExpression(line, nullptr, &target);
        return target;
    }

    // Builds an operand code the way the compiler encodes a plain variable: the kOperandVar flag
    // combined with the variable's index.
    static uint16_t VarCode(const char* name) { return static_cast<uint16_t>(kOperandVar | GetVarIndex(name)); }
};

TEST_F(Expressions, RewritingLiftsPiecesInPriorityOrder) {
    struct Case {
        const char* text;
        const char* lines;
        float value;
    };
    // In the expected lines, "#" marks negation, "@" takes a variable's index, "^" reads through
    // an index and "{}" holds a function argument. Worked examples: "a*b/c" lifts b/c = 0.75, then
    // 2 * 0.75 = 1.5. "a-b-c" lifts the leftmost a-b = -1, then -1 - 4 = -5. "arr[i]" adds i = 2
    // to the index of arr0 and reads arr2 = 30. "a<<b" becomes the "<" shift, so 2 << 3 = 16.
    const Case cases[] = {
        {"a", "value=a", 2.0f},
        {"5", "value=5", 5.0f},
        {"-4.5", "value=#4.5", -4.5f},
        {"a + b * c", "fst0=b*c; value=a+fst0", 14.0f},
        {"a*b/c", "fst0=b/c; value=a*fst0", 1.5f},          // "/" before "*"
        {"a+b-c", "fst0=b-c; value=a+fst0", 1.0f},          // "-" before "+"
        {"a-b-c", "fst0=a-b; value=fst0-c", -5.0f},         // leftmost first
        {"-a+b", "value=#a+b", 1.0f},
        {"a*-b", "value=a*#b", -6.0f},
        {"(-a)*b", "value=#a*b", -6.0f},
        {"a-b", "value=a-b", -1.0f},
        {"(a+b)*c", "fst0=a+b; value=fst0*c", 20.0f},
        {"(a+b)*(c-a)", "fst0=a+b; fst1=c-a; value=fst0*fst1", 10.0f},
        {"((a))", "value=a", 2.0f},
        {"sin(a-a)", "fst0=a-a; value=sin{fst0}", 0.0f},
        {"2*sin(a-a)+1", "fst1=a-a; fst0=sin{fst1}; fst2=2*fst0; value=fst2+1", 1.0f},
        {"sqrt(c)", "value=sqrt{c}", 2.0f},
        {"sqr(b)", "value=sqr{b}", 9.0f},
        {"1+cos(sin(a-a))", "fst2=a-a; fst0=sin{fst2}; fst1=cos{fst0}; value=1+fst1", 2.0f},
        {"arr[i]", "fst0=@arr0+i; value=^fst0", 30.0f},
        {"arr[1]+arr[i]", "fst0=@arr0+1; fst1=@arr0+i; value=^fst0+^fst1", 50.0f},
        {"obj_data[0]", "fst0=@obj_data0+0; value=^fst0", 0.0f},
        {"a<<b", "value=a<b", 16.0f},
        {"*p", "value=^p", 4.0f},
        {"@b", "value=@b", static_cast<float>(GetVarIndex("b"))},
        {"@s", "value=@s", static_cast<float>(GetStrVarIndex("s"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
        EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;
    }
    // The whole table must compile and run without a logged error, including obj_data, which the
    // fixture does not declare.
    EXPECT_TRUE(ErrorLogLines().empty());
}

TEST_F(Expressions, EmittedRecordsCarryCodesOperandsAndConstants) {
    ScriptOp ops[kExpressionOpLimit];
    // b * 2.5 comes first, into fst0, with the constant carried in constB and kOperandConstant as
    // its operand code. The addition then writes the target.
    ASSERT_EQ(CompileExpression("a+b*2.5", ops), 2);
    const uint16_t fst0 = VarCode("fst0");
    EXPECT_EQ(ops[0].op, kExprMul);
    EXPECT_EQ(ops[0].dest, fst0);
    EXPECT_EQ(ops[0].a, VarCode("b"));
    EXPECT_EQ(ops[0].b, kOperandConstant);
    EXPECT_EQ(ops[0].constB, 2.5f);
    EXPECT_EQ(ops[1].op, kExprAdd);
    EXPECT_EQ(ops[1].dest, kOperandTarget);
    EXPECT_EQ(ops[1].a, VarCode("a"));
    EXPECT_EQ(ops[1].b, fst0);

    // A negated lone operand needs no arithmetic: one copy record reads the target with the negate
    // flag set.
    ASSERT_EQ(CompileExpression("-value", ops), 1);
    EXPECT_EQ(ops[0].op, kExprCopy);
    EXPECT_EQ(ops[0].a, kOperandNegate | kOperandTarget);
    ASSERT_EQ(CompileExpression("*p", ops), 1);
    EXPECT_EQ(ops[0].a, kOperandVarByVar | GetVarIndex("p"));

    // A compound form assigns the target combined with the bracketed rest.
    EXPECT_EQ(Lines("+= 5"), "value=value+5");
    EXPECT_EQ(Lines("-= a*b"), "fst0=a*b; value=value-fst0");
    // Starting from 10: 10 + 5 = 15, 10 * -2 = -20, and 10 - a*b = 10 - 6 = 4.
    EXPECT_FLOAT_EQ(Eval("+= 5", 10.0f), 15.0f);
    EXPECT_FLOAT_EQ(Eval("*= -2", 10.0f), -20.0f);
    EXPECT_FLOAT_EQ(Eval("-= a*b", 10.0f), 4.0f);
}

TEST_F(Expressions, EveryOperationCodeComputes) {
    SetVar("ax", 1.0f);
    struct Case {
        const char* text;
        float value;
    };
    // Worked values: 4 >> 1 = 2 and -4 >> 1 = -2. 2 | 3 = 3, 2 & 3 = 2, and "~" gives 2 xor 3 = 1.
    // not() gives 1 for 0.4 and 0 for 2. int() rounds down, so -2.5 becomes -3.
    const Case cases[] = {
        {"a<b", 16.0f},       {"c>1", 2.0f},        {"-c>1", -2.0f},      {"a<33", 4.0f},  // shift count masked
        {"a+b", 5.0f},        {"a-b", -1.0f},       {"a*b", 6.0f},        {"b/a", 1.5f},
        {"a|b", 3.0f},        {"a&b", 2.0f},        {"a~b", 1.0f},        {"abs(-c)", 4.0f},
        {"sin(0)", 0.0f},     {"cos(0)", 1.0f},     {"tan(0)", 0.0f},     {"log(1)", 0.0f},
        {"sqr(-b)", 9.0f},    {"sqrt(c)", 2.0f},    {"exp(0)", 1.0f},     {"atan2(1)", 0.78539819f},
        {"not(0.4)", 1.0f},   {"not(a)", 0.0f},     {"int(2.7)", 2.0f},   {"int(-2.5)", -3.0f},
        {"log(exp(2))", 2.0f}, {"exp(a)", std::exp(2.0f)},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;

    // Seeding makes the draws repeatable. Only the ranges are checked: rrand(3) in [0, 4) and
    // srand(3) in [-3, 3].
    SetRandomState(1);
    for (int k = 0; k < 50; ++k) {
        const float r = Eval("rrand(3)");
        EXPECT_TRUE(r >= 0.0f && r < 4.0f) << r;
        const float s = Eval("srand(3)");
        EXPECT_TRUE(s >= -3.0f && s <= 3.0f) << s;
    }
}

TEST_F(Expressions, LocalsAndIndirectOperandsOfTheRunningProcedure) {
    // where is a procedure local holding the index of a, so "*where" reads a = 2 through it while
    // the procedure runs.
    RunCfg("float out\n"
           "procedure t\nfloat k = 3\nfloat where\n{\nwhere = @a\nout = k * *where + k\n}\n");
    Run("t");
    EXPECT_FLOAT_EQ(Var("out"), 9.0f);  // 3 * a + 3
    // An indirect index outside the table reads 0.
    SetVar("p", 5000.0f);
    // With p at 5000, "*p" reads 0 and the sum is 1.
    EXPECT_EQ(Eval("*p + 1"), 1.0f);
}

TEST_F(Expressions, UnknownNamesAndFunctionsAreReportedOnceAtFirstUse) {
    // out is first set to 7. The second line then overwrites it, with zz reading 0.
    RunCfg("float out\nprocedure t\n{\nout = 7\nout = zz + 1\n}\n");
    Run("t");
    EXPECT_EQ(Var("out"), 1.0f);  // an unknown operand reads 0
    // The second run must not log zz again; the count of two below depends on it.
    Run("t");
    // An unknown function gives the previous result of the line, none here.
    EXPECT_EQ(Eval("foo{a}", 5.0f), 0.0f);
    const std::vector<std::string> errors = ErrorLogLines();
    // There is one entry for zz across both runs and one for foo. Each message names the procedure
    // (empty for an evaluation without one) and quotes the source text.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Unknown operand 'zz', procedure 't', line 'zz + 1'");
    EXPECT_EQ(errors[1], "Unknown function 'foo', procedure '', line 'foo{a}'");
}

TEST_F(Expressions, LimitsAndMalformedTexts) {
    // Six operations fit; a seventh work line halts.
    EXPECT_FLOAT_EQ(Eval("a+b+c+a+b+c+a"), 20.0f);
    EXPECT_HALT(Eval("a+b+c+a+b+c+a+b"), "Too many operands in expression line.");

    // A rewrite past the 127 characters of a work line compiles to nothing.
    const std::string arrays = "arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]+arr[i]";
    EXPECT_EQ(Eval(arrays.c_str(), 7.0f), 7.0f);
    // A single 124-character name; with the "value=" prefix the work line would run to 130
    // characters.
    const std::string wide(124, 'a');
    EXPECT_EQ(Eval(wide.c_str(), 7.0f), 7.0f);
    const std::vector<std::string> errors = ErrorLogLines();
    // Only the first entry's text is checked.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Expression too long: " + arrays);

    // Broken texts compile to something harmless and never touch memory they do not own.
    for (const char* text : {"(a+b", "a+)", "sin(", "sin()", "[", "a[", "]", "((", "))", "a[[[1", "=", "==",
                             "+", "-", "*", "&", "@", "^", "#", "a+++b", "{", "}", "sin{", "atan2(a,b)", ""}) {
        // The result is discarded; the loop only requires each evaluation to return.
        float value = Eval(text, 1.0f);
        (void)value;
    }
}

TEST_F(Expressions, ConsoleAssignmentsUseTheCompilerAndGiveTheBufferBack) {
    // The fill mark lets the test check that console evaluation leaves the string buffer as it
    // found it.
    const uint32_t fill = ScriptStringBuffer.fill;
    float result = 10.0f;
    char error[256] = "";
    // Upper-case A and B resolve to a and b, and 2 * (3 + 1) = 8 replaces the 10 held before.
    ASSERT_TRUE(EvaluateConsoleExpression("A * (B + 1)", result, error, sizeof error));
    EXPECT_EQ(result, 8.0f);
    // The compound form reads the previous result: 8 + 5 = 13.
    ASSERT_TRUE(EvaluateConsoleExpression("+= 5", result, error, sizeof error));
    EXPECT_EQ(result, 13.0f);
    EXPECT_EQ(ScriptStringBuffer.fill, fill);
    // On failure the result stays at 13, and error holds "Can't evaluate: " followed by the text.
    EXPECT_FALSE(EvaluateConsoleExpression("nothing + 1", result, error, sizeof error));
    EXPECT_STREQ(error, "Can't evaluate: nothing + 1");
    EXPECT_EQ(result, 13.0f);
    EXPECT_FALSE(EvaluateConsoleExpression(std::string(128, '1').c_str(), result, error, sizeof error));
    EXPECT_EQ(std::string(error).rfind("Expression too long: ", 0), 0u);
    // Too many operands halts instead of returning false.
    EXPECT_HALT(EvaluateConsoleExpression("a+b+c+a+b+c+a+b", result, error, sizeof error),
                "Too many operands in expression line.");
}

TEST_F(Expressions, ConditionsCompareWithTolerance) {
    struct Case {
        const char* condition;
        int expected;
    };
    // With a at 1.005, "=" and "!=" count it as 1, while "<=" and ">=" compare the exact value. At
    // 1.02, further down, "=" is false.
    SetVar("a", 1.005f);
    // "(b & 2)" is 3 & 2 = 2, which is true. "(c & 3)" is 4 & 3 = 0, which is false. "(*p = 4)"
    // reads c through p.
    const Case cases[] = {
        {"(a = 1)", 1},   {"(a != 1)", 0}, {"(a <= 1)", 0}, {"(a >= 1)", 1}, {"(1 < a)", 1},
        {"(5 > a)", 1},   {"(b & 2)", 1},  {"(c & 3)", 0},  {"(*p = 4)", 1}, {"(b=3)", 1},
        {"(a = zz)", 0},  {"()", 0},       {"", 0},         {"(", 0},        {"(s = s)", 1},
    };
    for (const Case& c : cases) {
        ScriptInstruction line{};
        line.text = c.condition;
        // Each condition runs twice on the same line and must give the same answer both times.
        EXPECT_EQ(EvalCondition(line), c.expected) << c.condition;
        EXPECT_EQ(EvalCondition(line), c.expected) << c.condition;
    }
    SetVar("a", 1.02f);
    ScriptInstruction line{};
    line.text = "(a = 1)";
    EXPECT_EQ(EvalCondition(line), 0);
    // Four unresolved conditions, each reported once with three entries.
    EXPECT_EQ(ErrorLogLines().size(), 12u);
}

TEST_F(Expressions, WavesTurnTheClockIntoTheValueRegister) {
    // Compiles a wave word and its numbers into a line, seeds the value register ax, applies the
    // wave and returns ax.
    auto wave = [](const char* word, const char* numbers, float ax) {
        ScriptInstruction line{};
        CompileScriptLine(word, numbers, line);
        ScriptFloatVars.values[kVarAx] = ax;
        ApplyWave(line);
        return ScriptFloatVars.values[kVarAx];
    };
    WaveTime.clock = 500;
    EXPECT_FLOAT_EQ(wave("sin", "1, 2, 0.5, 0", 0), 3.0f);
    EXPECT_FLOAT_EQ(wave("triangle", "0, 1, 0.5, 0", 0), 0.5f);
    EXPECT_FLOAT_EQ(wave("sawtooth", "1, 2, 1, 0.25", 0), 2.5f);
    // minmax clamps ax into [0, 1]: 0.3 stays, -2 becomes 0 and 7 becomes 1. ceil takes -2.7 up to
    // -2.
    EXPECT_EQ(wave("minmax", "0, 1", 0.3f), 0.3f);
    EXPECT_EQ(wave("minmax", "0, 1", -2.0f), 0.0f);
    EXPECT_EQ(wave("minmax", "0, 1", 7.0f), 1.0f);
    EXPECT_EQ(wave("ceil", "", -2.7f), -2.0f);
    // A negative frequency counts cycles over the lifetime; without a lifetime it stands.
    WaveTime.lifetime = 2000;
    // 500 ms of a 2000 ms lifetime is a quarter of the single cycle, giving 0.25 on a 0-to-1
    // sawtooth.
    EXPECT_FLOAT_EQ(wave("sawtooth", "0, 1, -1, 0", 0), 0.25f);
    WaveTime.lifetime = 0;
    EXPECT_FLOAT_EQ(wave("sawtooth", "0, 1, -1, 0", 0), 0.0f);
    SetRandomState(1);
    for (int k = 0; k < 20; ++k) {
        // Only the ranges are checked: rand 5, 1 stays within [5, 6] and srand 5, 1 within [4, 6].
        const float r = wave("rand", "5, 1", 0);
        EXPECT_TRUE(r >= 5.0f && r <= 6.0f) << r;
        const float s = wave("srand", "5, 1", 0);
        EXPECT_TRUE(s >= 4.0f && s <= 6.0f) << s;
    }

    // A backslash expression takes its value from the wave line after it, which does not
    // run by itself; on the last line it keeps the value register.
    RunCfg("float out\nprocedure t\n{\nax = 0\nout = \\\nminmax 4, 5\nout = out + 1\n}\n"
           "procedure last\n{\nax = 9\nout = \\\n}\n");
    Run("t");
    // ax is 0, minmax 4, 5 clamps it to 4, out takes 4, and the next line adds 1.
    EXPECT_EQ(Var("out"), 5.0f);
    EXPECT_EQ(Var("ax"), 4.0f);
    Run("last");
    // out takes the 9 left in ax.
    EXPECT_EQ(Var("out"), 9.0f);
}

} // namespace
