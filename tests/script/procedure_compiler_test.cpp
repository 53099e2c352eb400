/*
 * Tests the script procedure compiler at two levels: single lines compiled by CompileScriptLine
 * into an instruction's opcode, four float operands, stored text and flags, and whole procedures
 * written to a cfg file with RunCfg and read back through Proc. The whole-procedure tests check
 * how a call with arguments expands, how if lines store their skip counts in cache2, how labels
 * resolve into cache, how locals and parameters are laid out, and which length and count limits
 * halt. Variables declared by one RunCfg stay visible to later lines in the same test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "procedure_fixture.h"
#include "script/definition_blocks.h"
#include "script/engine_vars.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"
#include "script/script_vars.h"

namespace {

using test::ProcedureTest;

// Adds a helper that lists a compiled procedure's opcodes in line order, so a test can compare a
// whole expected instruction sequence at once.
class ProcedureCompiler : public ProcedureTest {
protected:
    std::vector<uint32_t> Opcodes(const char* name) const {
        const ScriptProcedure& procedure = Proc(name);
        std::vector<uint32_t> opcodes;
        for (int32_t i = 0; i < procedure.lineCount; ++i) opcodes.push_back(procedure.lines[i].opcode);
        return opcodes;
    }
};

struct LineCase {
    const char* word;
    const char* rest;  // null: no rest
    uint32_t opcode;
    float operands[4];
    const char* text;  // null: no text stored
    uint32_t flags;
};

TEST_F(ProcedureCompiler, LineFormsCompileToTheirFields) {
    RunCfg("float x\nfloat a\nstring title\n");
    const int32_t x = GetVarIndex("x");
    // Only commas separate operands: "1 2 3 4" yields just the 1, and the empty field in "2,,5" is
    // skipped, giving 2 and 5. Texture paths are stored lowercased, quoted text loses its quotes
    // and gets kLineTextLiteral even without a closing quote, and an unknown word still keeps its
    // text under kOpNone.
    const LineCase cases[] = {
        {"COLOR_RGBA", "1, 2,3 ,4", kOpColorRgba, {1, 2, 3, 4}, "1, 2,3 ,4", 0},
        {"color_rgba", "1 2 3 4", kOpColorRgba, {1, 0, 0, 0}, "1 2 3 4", 0},
        {"case", "2,,5", kOpCase, {2, 5, 0, 0}, "2,,5", 0},
        {"printtext", nullptr, kOpPrintText, {0, 0, 0, 0}, nullptr, 0},
        {"texture", "Gfx\\Tex.TGA", kOpTexture, {0, 0, 0, 0}, "gfx\\tex.tga", 0},
        {"command", "\"Say Hello\"", kOpCommand, {0, 0, 0, 0}, "Say Hello", kLineTextLiteral},
        {"str", "\"N=%d", kOpStr, {0, 0, 0, 0}, "N=%d", kLineTextLiteral},
        {"$postrender", nullptr, kOpShaderSectionMark, {0, 0, 0, 0}, nullptr, 0},
        {"exit", nullptr, kOpExit, {0, 0, 0, 0}, nullptr, 0},
        {"return", nullptr, kOpExit, {0, 0, 0, 0}, nullptr, 0},
        {"nosuchword", "1", kOpNone, {0, 0, 0, 0}, "1", 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.word);
        ScriptInstruction line;
        CompileScriptLine(c.word, c.rest, line);
        EXPECT_EQ(line.opcode, c.opcode);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(line.operand[k], c.operands[k]) << k;
        if (c.text) {
            EXPECT_STREQ(line.text, c.text);
            // Stored text and sourceText are expected to be the same pointer, not two separate
            // buffers.
            EXPECT_EQ(line.text, line.sourceText);
        } else {
            EXPECT_EQ(line.text, nullptr);
        }
        EXPECT_EQ(line.flags, c.flags);
    }

    // Assignments keep their target in operand 3, whatever commas the expression holds.
    ScriptInstruction line;
    // The commas in "a, b, c" do not split the expression into operands: operand 0 stays 0 and the
    // target index sits in slot 2.
    CompileScriptLine("x", "a, b, c", line);
    EXPECT_EQ(line.opcode, kOpAssignVar);
    EXPECT_EQ(OperandInt(line, 2), x);
    EXPECT_EQ(line.operand[0], 0.0f);
    CompileScriptLine("*x", "1", line);
    EXPECT_EQ(line.opcode, kOpAssignVarIndirect);
    CompileScriptLine("title", "\"Hi\"", line);
    EXPECT_EQ(line.opcode, kOpAssignString);
    EXPECT_EQ(OperandInt(line, 2), GetStrVarIndex("title"));
    // A keyword hides a variable of the same name.
    CompileScriptLine("time", "1", line);
    EXPECT_EQ(line.opcode, kOpAssignVar);
    RunCfg("float color\n");
    CompileScriptLine("color", "1", line);
    EXPECT_EQ(line.opcode, kOpColor);

    // An operand text of 126 characters or more is stored empty; its numbers still count.
    const std::string longText = "7, 8" + std::string(122, ' ');
    // "7, 8" plus 122 spaces makes 126 characters, so the stored text is empty, yet the second
    // operand still parses as 8.
    CompileScriptLine("color", longText.c_str(), line);
    EXPECT_STREQ(line.text, "");
    EXPECT_EQ(line.operand[1], 8.0f);
    // At 125 characters the text is one below the limit and is kept whole.
    const std::string shorter = "7, 8" + std::string(121, ' ');
    CompileScriptLine("color", shorter.c_str(), line);
    EXPECT_EQ(std::string(line.text), shorter);
}

TEST_F(ProcedureCompiler, CallWithArgumentsExpandsIntoParameterAssignments) {
    // The call with arguments is wrapped in its own block: push params, one assignment to param1,
    // param1 + 1 and param1 + 2 per argument with surrounding spaces trimmed, then the call with
    // its name lowercased. A plain call is a single kOpCall, and "_call" compiles to
    // kOpCallBuiltin.
    RunCfg("procedure t\n{\ncall Show(a,  2 ,x)\ncall plain\n_call vlen()\n}\n");
    EXPECT_EQ(Opcodes("t"), (std::vector<uint32_t>{kOpBlockOpen, kOpBlockOpen, kOpPushParams, kOpAssignVar,
                                                   kOpAssignVar, kOpAssignVar, kOpCall, kOpBlockClose,
                                                   kOpCall, kOpCallBuiltin, kOpBlockClose}));
    const ScriptProcedure& t = Proc("t");
    EXPECT_EQ(OperandInt(t.lines[3], 2), EngineVarIndexes.param1);
    EXPECT_STREQ(t.lines[3].text, "a");
    EXPECT_EQ(OperandInt(t.lines[4], 2), EngineVarIndexes.param1 + 1);
    EXPECT_STREQ(t.lines[4].text, "2");
    EXPECT_EQ(OperandInt(t.lines[5], 2), EngineVarIndexes.param1 + 2);
    EXPECT_STREQ(t.lines[6].text, "show");
    EXPECT_STREQ(t.lines[8].text, "plain");
    EXPECT_STREQ(t.lines[9].text, "vlen");
}

TEST_F(ProcedureCompiler, IfSkipCountsCoverTheirStatements) {
    RunCfg("float x\nprocedure t\n{\n"
           "if (x > 1)\n{\nx = 1\nx = 2\nx = 3\n}\n"  // lines 1..6: skip 4 lands on "}"
           "if (x > 1) x = 4\n"                       // lines 7, 8
           "if (x > 1) { x = 5 }\n"                   // lines 9..12
           "if (x > 1)\nif (x > 2) x = 6\n"          // lines 13..15: chained
           "}\n");
    const ScriptProcedure& t = Proc("t");
    ASSERT_EQ(t.lineCount, 17);
    EXPECT_EQ(t.lines[1].cache2, 4);
    EXPECT_STREQ(t.lines[7].text, "(x > 1)");
    EXPECT_EQ(t.lines[7].cache2, 1);
    EXPECT_EQ(t.lines[8].opcode, kOpAssignVar);
    EXPECT_EQ(t.lines[9].cache2, 2);
    EXPECT_EQ(t.lines[10].opcode, kOpBlockOpen);
    EXPECT_EQ(t.lines[13].cache2, 2);
    EXPECT_EQ(t.lines[14].cache2, 1);
}

TEST_F(ProcedureCompiler, LabelsNameTheLineAfterThem) {
    RunCfg("procedure t\n{\n:first\nsecond: ignored text\nexit\ngoto second\nloop end\ngoto first\nend:\n}\n");
    const ScriptProcedure& t = Proc("t");
    ASSERT_EQ(t.lineCount, 6);
    EXPECT_EQ(t.lines[2].cache, 1);  // two labels before one line: the second one won
    EXPECT_EQ(t.lines[3].cache, 5);  // a label before the closing brace
    // "first" lost its line to "second", so its goto keeps -1 and a single compile error names the
    // file and the label.
    EXPECT_EQ(t.lines[4].cache, -1);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error compile script t.cfg, label 'first' not found.");
}

TEST_F(ProcedureCompiler, LocalsHideGlobalsAndParametersComeFromParams) {
    RunCfg("float rate = 9\n"
           "procedure t(rate, , b)\nfloat rate = 2.5\nfloat b\n{\nfloat c = 4\nrate = 1\n*b = 3\n}\n");
    const ScriptProcedure& t = Proc("t");
    // Local slots count from 1 in declaration order: rate 1, b 2, c 3; c, declared inside the
    // braces, also gets a slot with its initial value 4.
    EXPECT_EQ(t.localCount, 3);
    EXPECT_STREQ(t.localNames[1], "rate");
    EXPECT_EQ(t.locals[1], 2.5f);
    EXPECT_EQ(t.locals[3], 4.0f);
    // "{", rate = param1, b = param3, c = 4, rate = 1, *b = 3, "}"
    ASSERT_EQ(t.lineCount, 7);
    EXPECT_EQ(t.lines[1].opcode, kOpAssignLocal);
    EXPECT_EQ(OperandInt(t.lines[1], 2), 1);
    // The empty second parameter still uses up param2, so b is read from param3.
    EXPECT_STREQ(t.lines[1].text, "param1");
    EXPECT_STREQ(t.lines[2].text, "param3");
    EXPECT_EQ(OperandInt(t.lines[2], 2), 2);
    EXPECT_EQ(t.lines[3].opcode, kOpAssignLocal);
    EXPECT_EQ(OperandInt(t.lines[3], 2), 3);
    EXPECT_EQ(t.lines[4].opcode, kOpAssignLocal);
    EXPECT_EQ(t.lines[5].opcode, kOpAssignLocalIndirect);
    EXPECT_EQ(Var("rate"), 9.0f);

    EXPECT_HALT(RunCfg("procedure many\nfloat a1\nfloat a2\nfloat a3\nfloat a4\nfloat a5\nfloat a6\n"
                       "float a7\nfloat a8\nfloat a9\nfloat a10\n"),
                "Too many local vars in script.\n");
}

TEST_F(ProcedureCompiler, UnrecognisedLinesAreReportedAndDropped) {
    // The unknown line is logged with the procedure name and its raw text, and only the two braces
    // are compiled.
    RunCfg("procedure t\n{\nbogus 1, 2\n}\n");
    EXPECT_EQ(Proc("t").lineCount, 2);
    const std::vector<std::string> errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error in procedure 't', line: bogus 1, 2");
}

TEST_F(ProcedureCompiler, LengthLimitsHalt) {
    const auto body = [](int debugLines, bool close) {
        std::string text = "procedure t\n{\n";
        for (int i = 0; i < debugLines; ++i) text += "debug\n";
        return close ? text + "}\n" : text;
    };
    // 498 debug lines plus both braces make exactly 500 lines, which fits; one more halts when the
    // block closes.
    RunCfg(body(498, true));  // 500 lines with the braces
    EXPECT_EQ(Proc("t").lineCount, 500);
    EXPECT_HALT(RunCfg(body(499, true)), "Script is too long.");
    CloseDefinitionBlock();  // the halt left the block open
    // A 513th line does not fit the work buffer and halts as it arrives.
    EXPECT_HALT(RunCfg(body(512, false)), "Script is too long.");
    CloseDefinitionBlock();

    // With the count one below kProcedureNumberLimit there is room for exactly one more procedure,
    // which takes the last number.
    Procedures.count = kProcedureNumberLimit - 1;
    RunCfg("procedure last\n{\n}\n");
    EXPECT_EQ(FindProcedure("last", 0), kProcedureNumberLimit - 1);
    RunCfg("procedure last\n{\n}\n");  // an existing name takes no new number
    EXPECT_HALT(RunCfg("procedure onemore\n"), "Too many script procedures");
}

} // namespace
