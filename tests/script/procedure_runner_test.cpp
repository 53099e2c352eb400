/*
 * Runs compiled procedures end to end through the fixture and checks their effects on script
 * variables, the float stack, render and text state, and the error log. Each test defines its
 * procedures with RunCfg and then drives them with Run or RunProcedure. The runner is reset only
 * in SetUp, TearDown and where a test calls ResetProcedureRunner, so state such as the float
 * stack, the colour or stored skip counts carries over between runs within one test, which several
 * checks rely on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/app.h"
#include "procedure_fixture.h"
#include "render/render.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/expression_eval.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/procedure_runner_local.h"
#include "script/script_vars.h"

namespace {

using test::ProcedureTest;
using ProcedureRunner = ProcedureTest;

TEST_F(ProcedureRunner, ControlFlowLocalsParametersAndCalls) {
    RunCfg(R"(float total
float steps
float seen
float flag
procedure add(amount)
float amount
{
  total = total + amount
  param1 = 99
}
procedure t
float local = 2
{
  total = 0
  cx = 3
  :again
  call add(local)
  loop again
  if (total = 6) flag = 1
  if (total < 6)
  {
    flag = 2
    flag = 3
  }
  ax = 1
  case 1, 1
  steps = 10
  ax = 1.01
  case 1, 1
  steps = 20
  goto done
  steps = 30
  done:
  seen = self.index
}
)");
    SetVar("param1", 7.0f);
    // cx = 3 with "loop again" calls add three times with the local 2: total becomes 6 and cx
    // counts down to 0. "total = 6" sets flag to 1, the braced block under "total < 6" is skipped,
    // and "goto done" jumps over "steps = 30".
    Run("t");
    EXPECT_EQ(Var("total"), 6.0f);
    EXPECT_EQ(Var("cx"), 0.0f);
    EXPECT_EQ(Var("flag"), 1.0f);
    EXPECT_EQ(Var("steps"), 10.0f);
    EXPECT_EQ(Var("param1"), 7.0f);  // restored after the call with arguments
    EXPECT_EQ(Var("seen"), static_cast<float>(FindProcedure("add", 0)));  // the callee's index stays
    EXPECT_EQ(Var("self.index"), static_cast<float>(FindProcedure("t", 0)));
    EXPECT_EQ(CurrentProcedure, &Procedures.records[0]);
    // "case" raised its upper bound in the line for good.
    const ScriptProcedure& t = Proc("t");
    for (int32_t i = 0; i < t.lineCount; ++i) {
        if (t.lines[i].opcode == kOpCase) {
            EXPECT_FLOAT_EQ(t.lines[i].operand[1], 1.01f);
        }
    }

    // A call without "pushp" leaves the callee's changes.
    RunCfg("procedure u\n{\ncall add\n}\n");
    SetVar("param1", 1.0f);
    Run("u");
    EXPECT_EQ(Var("param1"), 99.0f);
}

TEST_F(ProcedureRunner, MissingLabelEndsTheProcedureAndMissingCallsAreReportedEachRun) {
    RunCfg("float after\nprocedure t\n{\ngoto nowhere\nafter = 1\n}\nprocedure c\n{\ncall ghost\nafter = 2\n}\n");
    // Jumping to a missing label ends t before "after = 1"; a missing call is skipped, the next
    // line still runs, and the error is logged again on each of the two runs.
    Run("t");
    EXPECT_EQ(Var("after"), 0.0f);
    Run("c");
    Run("c");
    EXPECT_EQ(Var("after"), 2.0f);
    int reports = 0;
    for (const std::string& line : ErrorLogLines()) reports += line == "Procedure not found in cfg: ghost";
    EXPECT_EQ(reports, 2);
}

TEST_F(ProcedureRunner, NoScriptsLocksAndSelfLock) {
    RunCfg("float runs\nprocedure t\n{\nruns = runs + 1\nself.lock\n}\n");
    const int32_t t = FindProcedure("t", 0);
    // Both noscrips and the kProcedureLocked flag keep the body from running at all, so runs stays
    // 0.
    DebugVars.noscrips = 1;
    RunProcedure(t);
    EXPECT_EQ(Var("runs"), 0.0f);
    DebugVars.noscrips = 0;
    Procedures.records[t].flags = kProcedureLocked;
    RunProcedure(t);
    EXPECT_EQ(Var("runs"), 0.0f);
    Procedures.records[t].flags = 0x21;
    RunProcedure(t);
    RunProcedure(t);
    EXPECT_EQ(Var("runs"), 2.0f);
    EXPECT_EQ(Procedures.records[t].flags, 0u);
    RunProcedure(0);
    RunProcedure(Procedures.count);  // beyond the table's use: nothing
}

TEST_F(ProcedureRunner, FloatStackHoldsAHundredValues) {
    RunCfg("float v = 5\nfloat w\nprocedure in\n{\npush v\n}\nprocedure out\n{\npop w\n}\n"
           "procedure bad\n{\npush nosuch\npop nosuch\n}\n");
    // The stack fills from index 1, so after kFStackSize pushes the newest value sits at
    // values[kFStackSize]; one more push halts and leaves top unchanged.
    for (int i = 0; i < kFStackSize; ++i) Run("in");
    EXPECT_EQ(FStack.top, kFStackSize);
    EXPECT_EQ(FStack.values[kFStackSize], 5.0f);
    EXPECT_HALT(Run("in"), "FStack overflow.");
    EXPECT_EQ(FStack.top, kFStackSize);
    for (int i = 0; i < kFStackSize; ++i) Run("out");
    EXPECT_EQ(Var("w"), 5.0f);
    EXPECT_HALT(Run("out"), "FStack overflow (pop without push).");

    ResetProcedureRunner();
    // Pushing and popping an unknown name leaves the stack at 0 and logs six lines, starting with
    // the error header and then the name.
    Run("bad");
    EXPECT_EQ(FStack.top, 0);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], "Error in script line: ");
    EXPECT_EQ(errors[1], "nosuch");
}

TEST_F(ProcedureRunner, RecursionStopsAtTheDepthLimit) {
    RunCfg("float depth\nprocedure r\n{\ndepth = depth + 1\ncall r\n}\n");
    // Each nested call adds one to depth, so it stops exactly at kProcedureCallDepthLimit; the
    // depth counter is back to 0 afterwards, and a single error is logged.
    Run("r");
    EXPECT_EQ(Var("depth"), static_cast<float>(kProcedureCallDepthLimit));
    EXPECT_EQ(ProcedureRunDepth(), 0);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Script call depth exceeded: r");
}

TEST_F(ProcedureRunner, RedefiningARunningProcedureKeepsItsOldLinesAlive) {
    folder.Write("redefine.cfg", "procedure p\n{\nmarker = 2\n}\n");
    // Executing redefine.cfg replaces p while p runs; the running call finishes on its old lines,
    // so "marker + 10" still executes, and the next run uses the new three-line body, which sets
    // marker to 2.
    RunCfg("float marker\nprocedure p\n{\ncommand \"exec redefine.cfg\"\nmarker = marker + 10\ndebug\n}\n");
    Run("p");  // the sanitizer run catches any read of freed lines
    EXPECT_EQ(Proc("p").lineCount, 3);
    Run("p");
    EXPECT_EQ(Var("marker"), 2.0f);
}

TEST_F(ProcedureRunner, AreaReleaseResetsFirstUseCaches) {
    RunCfg("float hits\nprocedure keep\n{\ncall area_proc\n}\n");
    const int32_t savedProcedures = Procedures.count;
    const int32_t savedShaders = Shaders.count;
    RunCfg("procedure area_proc\n{\nhits = hits + 1\n}\n");
    Run("keep");
    EXPECT_EQ(Var("hits"), 1.0f);

    // Releasing cuts both tables back to the saved counts and clears the cached target of keep's
    // call line.
    ReleaseProceduresFrom(savedProcedures, savedShaders);
    EXPECT_EQ(Procedures.count, savedProcedures);
    EXPECT_EQ(Proc("keep").lines[1].cache, 0);
    // The next area numbers its procedures anew; the kept line finds the right one by name.
    RunCfg("procedure other\n{\nhits = 100\n}\nprocedure area_proc\n{\nhits = hits + 1\n}\n");
    Run("keep");
    EXPECT_EQ(Var("hits"), 2.0f);
}

TEST_F(ProcedureRunner, TextFormattingTakesOnlyItsOwnArgument) {
    RunCfg("string fmt\nprocedure t\n{\nstr fmt\n}\n");
    struct Case {
        const char* format;
        const char* expected;
    };
    // ax holds 42.9 and only the first integer conversion takes it, as 42. %s and %n stay literal,
    // %% becomes one %, and %x after the first conversion, %ld and %200d are left as written.
    const Case cases[] = {
        {"%d items", "42 items"},
        {"%5.1d|%x", "   42|%x"},
        {"%s %n %d", "%s %n 42"},
        {"%%d%ld", "%d%ld"},
        {"%200d", "%200d"},
    };
    SetVar("ax", 42.9f);
    for (const Case& c : cases) {
        std::snprintf(ScriptStringVars.values[GetStrVarIndex("fmt")], kScriptStringSize, "%s", c.format);
        Run("t");
        EXPECT_STREQ(Str("str_ax"), c.expected) << c.format;
    }
    // strf applies a float conversion to ax, and strs puts the current text of str_ax into its
    // format.
    RunCfg("procedure f\n{\nstrf \"v=%.2f %d\"\n}\nprocedure s\n{\nstrs \"<%s>\"\n}\n");
    Run("f");
    EXPECT_STREQ(Str("str_ax"), "v=42.90 %d");
    Run("s");
    EXPECT_STREQ(Str("str_ax"), "<v=42.90 %d>");
    // Wrapping 78 characters in "<%s>" gives 80, which is cut to kScriptStringSize - 1.
    std::snprintf(ScriptStringVars.values[kStrVarAx], kScriptStringSize, "%s", std::string(78, 'z').c_str());
    Run("s");
    EXPECT_EQ(std::strlen(Str("str_ax")), static_cast<size_t>(kScriptStringSize - 1));
}

TEST_F(ProcedureRunner, DrawingStateColourAndBlending) {
    RunCfg("procedure t\n{\ncolor_rgba 10, 20, 30, 40\nblend_add\ndepth_write 0\nalpha_testvalue 7.9\n"
           "2drect 1, 2, 3, 4\n}\nprocedure u\n{\ncolor_lightmap\n}\n");
    Run("u");
    EXPECT_EQ(ScriptColour.lightmap, 1);
    // The value 1152 is only a marker for showing whether the run changes renderMode.
    ScriptRenderState.renderMode = 1152;
    Run("t");
    EXPECT_EQ(ScriptColour.lightmap, 0);
    EXPECT_EQ(ScriptColour.alpha, 40.0f);
    EXPECT_EQ(ScriptRenderState.renderMode, kRenderModeAlphaBlend);  // restored on leaving
    EXPECT_TRUE(ScriptRenderState.depthWrite);
    // The alpha reference 7.9 is truncated to 7.
    EXPECT_EQ(ScriptRenderState.alphaRef, 7);
    EXPECT_EQ(Var("2drect.w"), 3.0f);
    ScriptRenderState.renderMode = 1152;
    Run("u");
    EXPECT_EQ(ScriptRenderState.renderMode, 1152);  // no blending line: left alone
    EXPECT_EQ(Var("2drect.w"), 16.0f);  // each run starts from the default rectangle
    EXPECT_EQ(ScriptColour.red, 10.0f);  // the colour carries over
}

TEST_F(ProcedureRunner, WavesAndConditionsOnNumbersAndTexts) {
    RunCfg("float x\nfloat out\nstring a\nstring b\n"
           "procedure w\n{\nsin 1, 2, 0.5, 0\nout = ax\nminmax 0, 1\n}\n"
           "procedure eq\n{\nout = 0\nif (x = 1) out = 1\nif (5 > x) out = out + 10\n}\n"
           "procedure s\n{\nout = 0\nif (a = b) out = 1\nif (a < 66) out = out + 10\n}\n");
    WaveTime.clock = 500;
    Run("w");
    // out takes ax as the wave line leaves it, 3, before minmax 0, 1 clamps ax down to 1.
    EXPECT_FLOAT_EQ(Var("out"), 3.0f);
    EXPECT_EQ(Var("ax"), 1.0f);

    struct Case {
        float x;
        float out;
    };
    // x = 1.005 still counts as equal to 1 while 1.02 does not; "5 > x" holds for both and fails
    // for 7.
    for (const Case& c : {Case{1.005f, 11.0f}, Case{1.02f, 10.0f}, Case{7.0f, 0.0f}}) {
        SetVar("x", c.x);
        Run("eq");
        EXPECT_EQ(Var("out"), c.out) << c.x;
    }
    std::strcpy(ScriptStringVars.values[GetStrVarIndex("a")], "A");
    std::strcpy(ScriptStringVars.values[GetStrVarIndex("b")], "A");
    Run("s");
    EXPECT_EQ(Var("out"), 11.0f);
}

TEST_F(ProcedureRunner, TextPlacementAndTextureAnimation) {
    RunCfg("procedure t\n{\nwindow.x = 100\n2drect 10, 20, 0, 0\ncolor_rgba 1, 2, 3, 255\n"
           "textsize_abs 8, 12\ntext_align 2\nprinttextshadow\ntext_align -1\nprinttext\n}\n"
           "float after\nprocedure anim\n{\ntanimation 3, 2\ntexture a\ntexture b\ntexture c\nafter = 1\n}\n"
           "procedure short\n{\ntanimation 5, 1\ntexture only\n}\n");
    std::strcpy(ScriptStringVars.values[kStrVarAx], "abcd");
    ScriptRenderState.textX = -1.0f;
    // window.x 100 plus the rectangle's 10 gives 110, the colour packs as 0xFF010203 with alpha in
    // the top byte, and the size as (12 << 8) + 8; three draws are counted for printtextshadow and
    // printtext together.
    Run("t");
    EXPECT_EQ(ScriptRenderState.textDraws, 3);
    EXPECT_EQ(ScriptRenderState.textX, 110.0f);  // the unsigned division by -1 shifts nothing
    EXPECT_EQ(ScriptRenderState.textY, 20.0f);
    EXPECT_EQ(ScriptRenderState.textColour, 0xFF010203u);
    EXPECT_EQ(ScriptRenderState.textSize, (12 << 8) + 8);
    RunCfg("procedure centred\n{\nwindow.x = 100\n2drect 10, 20, 0, 0\ntextsize_abs 8, 12\ntext_align 2\nprinttext\n}\n");
    Run("centred");
    EXPECT_EQ(ScriptRenderState.textX, 94.0f);  // 4 characters of 8 pixels, halved

    struct Case {
        int32_t gameMs;
        const char* texture;
    };
    // The expected textures follow gameMs × 2 / 1000 taken modulo 3: 1500 gives 3, so a; 2000
    // gives 4, so b; 2600 gives 5, so c; a very large clock still wraps to b. Only the chosen
    // texture line runs, and "after = 1" runs either way.
    for (const Case& c : {Case{1500, "a"}, Case{2000, "b"}, Case{2600, "c"}, Case{2000000000, "b"}}) {
        FrameTime.gameMs = c.gameMs;
        SetVar("after", 0.0f);
        Run("anim");
        EXPECT_STREQ(ScriptRenderState.texture, c.texture) << c.gameMs;
        EXPECT_EQ(Var("after"), 1.0f);
    }
    FrameTime.gameMs = 4000;
    Run("short");  // frame 4 of 5 lies past the last line: nothing is bound
    EXPECT_STREQ(ScriptRenderState.texture, "b");
}

TEST_F(ProcedureRunner, TextOperandsAndConsoleBridges) {
    RunCfg("string names[3]\nfloat idx\nfloat level = 4.5\n"
           "procedure fmt\n{\nstr *idx\n}\nprocedure missing\n{\nstr nosuch\n}\n"
           "procedure copy\n{\nget_str idx\nset_str idx + 1\n}\n"
           "procedure bridge\n{\nget_value level\nax = ax + 1\nset_value level\n}\n");
    const int32_t names0 = GetStrVarIndex("names0");
    std::strcpy(ScriptStringVars.values[names0], "%d!");
    SetVar("idx", static_cast<float>(names0));
    SetVar("ax", 42.0f);
    // idx holds names0's index, so "str *idx" formats with "%d!" and gives "42!".
    Run("fmt");
    EXPECT_STREQ(Str("str_ax"), "42!");
    std::strcpy(ScriptStringVars.values[kStrVarAx], "(%d)");
    // With no variable named nosuch, str formats with str_ax's own text, "(%d)", and logs the
    // missing name.
    Run("missing");
    EXPECT_STREQ(Str("str_ax"), "(42)");
    ASSERT_FALSE(ErrorLogLines().empty());
    EXPECT_EQ(ErrorLogLines().back(), "String var. not found: nosuch");

    // get_str copies names0 into str_ax, and set_str copies it on into names1.
    Run("copy");
    EXPECT_STREQ(Str("str_ax"), "%d!");
    EXPECT_STREQ(Str("names1"), "%d!");
    SetVar("idx", 5000.0f);  // outside the table: nothing is copied
    Run("copy");
    EXPECT_STREQ(Str("str_ax"), "%d!");

    // get_value loads level's 4.5 into ax, ax is raised by 1, and set_value writes 5.5 back.
    Run("bridge");
    EXPECT_EQ(Var("level"), 5.5f);
}

} // namespace
