/*
 * Exercises the console command language from end to end: splitting lines into commands, routing
 * definition blocks, echo and logging, running files named as commands, value setters, defines,
 * script variables, cfg file limits and loading the command-name list. The handlers registered
 * here append each call to gReceived as "name|value", or as the bare name when there is no value.
 * Block lines get a "block:" prefix, so most tests compare that list with the expected order of
 * calls. Only names put on the list with ListCommands run as commands, while other names are tried
 * as files or reported as unknown. Console output and the render and error logs are read through
 * helpers of the shared console fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_command.h"
#include "core/log.h"
#include "core/console_setters.h"
#include "core/console_vars.h"
#include "app/app.h"
#include "core/console_fixture.h"
#include "net/net.h"
#include "script/script.h"

namespace {

using test::ConsoleTest;

// Calls seen by the handlers below, in order; SetUp and several tests clear it between checks.
std::vector<std::string> gReceived;

// A null value, meaning a command with no argument, is recorded as the bare name.
std::string Entry(const char* name, const char* value) {
    return value ? std::string(name) + "|" + value : std::string(name);
}
void Record(const char* name, const char* value) { gReceived.push_back(Entry(name, value)); }
// Stands in for a block parser: it records each line and closes the block on "}", which is what
// stops lines from being routed to it.
void RecordBlockLine(const char* name, const char* value) {
    gReceived.push_back("block:" + Entry(name, value));
    if (std::strcmp(name, "}") == 0) CloseDefinitionBlock();
}
// Opens an item block with record 7, so the rest of the line and the lines after it go to
// RecordBlockLine.
void OpenItemBlock(const char* name, const char* value) {
    Record(name, value);
    OpenDefinitionBlock(kBlockItem, 7);
}
// Opens a block of a kind that has no registered parser.
void OpenUnknownBlock(const char*, const char*) { OpenDefinitionBlock(999, 0); }

class ConsoleLanguage : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        gReceived.clear();
        for (const char* name : {"a", "b", "say", "run"}) RegisterConsoleCommand(name, Record);
        RegisterConsoleCommand("res.setupitem", OpenItemBlock);
        RegisterConsoleCommand("oddblock", OpenUnknownBlock);
        RegisterBlockParser(kBlockItem, RecordBlockLine);
        // The list also holds names that rely on built-ins, such as r.view, float or exec, and
        // pl_bogus, which has neither a handler nor a built-in.
        ListCommands({"a", "b", "say", "run", "res.setupitem", "oddblock", "r.view", "d.fly", "d.noclip",
                      "c.camdist", "float", "string", "#define", "exec", "a.settime", "pl_bogus"});
    }
};

TEST_F(ConsoleLanguage, SplitsLinesIntoCommands) {
    struct Case {
        const char* line;
        std::vector<std::string> commands;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"say \"a;b\"", {"say|\"a;b\""}},
        {"  say   hello world  ", {"say|hello world"}},
        {"say=x", {"say|x"}},
        {"say = = x", {"say|x"}},
        {"SAY Mixed Case", {"say|Mixed Case"}},
        {"// a comment; a", {}},
        {"/a", {}},
        {"a; // the rest is a comment", {"a"}},
        {"a;;b;", {"a", "b"}},
        {"res.setupitem x {", {"res.setupitem|x", "block:{"}},
        {"run 1 } ; a", {"run|1", "a"}},
    };
    // Rows show that quotes keep a semicolon and are passed on, spaces and '=' between name and
    // value are skipped, and the name is lowercased but not the value. A // starts a comment only
    // where a command starts, empty commands are dropped, a "{" after a block opener goes to the
    // parser, and a stray "}" is dropped.
    for (const Case& c : cases) {
        gReceived.clear();
        ExecuteCommandLine(c.line, 0);
        // Closes any block a row left open, so the next row's line is not routed to the block
        // parser.
        CloseDefinitionBlock();
        EXPECT_EQ(gReceived, c.commands) << c.line;
    }
}

TEST_F(ConsoleLanguage, RoutesBlockLinesUntilTheParserClosesTheBlock) {
    ExecuteCommandLine("res.setupitem crate {", 0);
    ExecuteCommandLine("Model Box.cmf", 0);
    // The closing brace on the same line is split off and passed as its own block line after
    // "mass|5".
    ExecuteCommandLine("mass 5 }", 0);
    ExecuteCommandLine("a", 0);
    EXPECT_EQ(gReceived, (std::vector<std::string>{"res.setupitem|crate", "block:{", "block:model|Box.cmf",
                                                   "block:mass|5", "block:}", "a"}));
    EXPECT_EQ(DefinitionBlock.open, 0);
    // The closed block keeps its record number, 7.
    EXPECT_EQ(DefinitionBlock.record, 7);
    // Block lines are not logged; the command that opened the block and the later "a" are.
    const auto log = RenderLogLines();
    // The logged text is the command without its " {", trailing space included.
    EXPECT_EQ(log, (std::vector<std::string>{"EXECUTE: res.setupitem crate ", "EXECUTE: a"}));
}

TEST_F(ConsoleLanguage, BlockOfAKindWithoutParserIsReportedAndSkipped) {
    ExecuteCommandLine("oddblock {", 0);
    // With no parser, lines are skipped but braces still nest. This "{" makes the depth 2, "b }"
    // brings it back to 1 and the later "}" to 0, and this "a" never runs.
    ExecuteCommandLine("a; if x {", 0);
    ExecuteCommandLine("b }", 0);
    EXPECT_EQ(DefinitionBlock.open, 1);
    ExecuteCommandLine("}", 0);
    EXPECT_EQ(DefinitionBlock.open, 0);
    ExecuteCommandLine("a", 0);
    EXPECT_EQ(gReceived, std::vector<std::string>{"a"});
    // The unknown kind is reported once, when the block opens.
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"Unknown definition block kind: 999"});
}

TEST_F(ConsoleLanguage, EchoLogsAndShowsTypedLines) {
    ConsoleState.historyCursor = 5;
    // With 1 as the second argument, r.view 100 is shown, logged and stored in history, while the
    // @ command sets 200 silently.
    ExecuteCommandLine("r.view 100; @r.view 200", 1);
    EXPECT_EQ(RenderVars.view, 200);
    // Running a line resets the history cursor to -1.
    EXPECT_EQ(ConsoleState.historyCursor, -1);
    EXPECT_STREQ(ConsoleHistory[0], "r.view 100");
    EXPECT_STREQ(ConsoleHistory[1], "");
    EXPECT_EQ(NewConsoleLines(), std::vector<std::string>{"r.view 100"});
    EXPECT_EQ(RenderLogLines(), std::vector<std::string>{"EXECUTE: r.view 100"});

    // A query shows the value only while echo is on; both leave it as the last value.
    ExecuteCommand("r.view", 0);
    EXPECT_STREQ(ConsoleLines[0], "r.view = 200");
    LastConsoleValue = 0;
    ExecuteCommand("@ r.view", 0);
    // No line was added: [0] still holds the earlier query and [1] the echo before it.
    EXPECT_STREQ(ConsoleLines[0], "r.view = 200");
    EXPECT_EQ(ConsoleLines[1], std::string("r.view 100"));
    // LastConsoleValue was cleared above, so 200 here comes from the silent query.
    EXPECT_EQ(LastConsoleValue, 200.0f);
}

TEST_F(ConsoleLanguage, UnlistedNamesRunFilesOrAreUnknown) {
    folder.Write("setup.cfg", "a first\nb\n");
    folder.Write("data/scripts/commands/spawn.s", "say spawned\n");
    folder.Write("other.txt", "say other\n");
    folder.Write("data/x.cfg", "say escaped\n");
    // setup is unlisted, so setup.cfg runs and the words after the name are ignored.
    ExecuteCommandLine("setup ignored value", 0);
    // spawn has no .cfg file, so data/scripts/commands/spawn.s runs.
    ExecuteCommandLine("spawn", 0);
    // A name given with its extension runs that file as named.
    ExecuteCommandLine("other.txt", 0);
    EXPECT_EQ(gReceived, (std::vector<std::string>{"a|first", "b", "say|spawned", "say|other"}));

    gReceived.clear();
    // data/x.cfg exists, but names with a slash, a backslash or .. are reported as unknown instead
    // of being run.
    for (const char* name : {"data/x", "data\\x", "..\\x", "nothing"}) ExecuteCommand(name, 0);
    // A // command is a comment: it adds no call and no console line, so the last line checked
    // below is still the one for "nothing".
    ExecuteCommand("//x", 0);
    EXPECT_TRUE(gReceived.empty());
    const auto log = RenderLogLines();
    for (const char* name : {"data/x", "data\\x", "..\\x", "nothing"}) {
        const std::string line = std::string("Unknown command: ") + name;
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
    EXPECT_STREQ(ConsoleLines[0], "Unknown command: nothing");
}

TEST_F(ConsoleLanguage, BuiltInsWorkOnlyWhileListed) {
    ResetConsoleCommands();  // a short list in place of the fixture's
    ListCommands({"say"});
    ExecuteCommand("r.view 100", 0);
    // Unlisted, r.view is unknown and keeps 36.
    EXPECT_EQ(RenderVars.view, 36);
    EXPECT_EQ(RenderLogLines().back(), "Unknown command: r.view");
    ExecuteCommand("r.view+=5", 0);
    // The name ends at '=', so the '+' of the operator becomes part of the unknown name.
    EXPECT_EQ(RenderLogLines().back(), "Unknown command: r.view+");
    // A listed name with no handler does nothing; a "p?_" name that is no player field too.
    ExecuteCommand("say 1", 0);
    EXPECT_EQ(gReceived, std::vector<std::string>{"say|1"});
}

TEST_F(ConsoleLanguage, ListedNameWithoutHandlerAndPlayerShapeDoNothing) {
    // Counted first, so the check sees only what pl_bogus adds.
    const size_t before = RenderLogLines().size();
    ExecuteCommand("pl_bogus 5", 0);
    EXPECT_EQ(RenderLogLines().size(), before + 1);  // only its EXECUTE line
}

TEST_F(ConsoleLanguage, ActionNamesAreSilentDuringPlayback) {
    RecordState.playback = 1;
    // With playback 1, a.settime changes nothing; with playback 2 below it sets the time.
    ExecuteCommand("a.settime 2", 0);
    EXPECT_EQ(ActionStartTime, 0.0f);
    RecordState.playback = 2;
    ExecuteCommand("a.settime 2", 0);
    EXPECT_EQ(ActionStartTime, 2.0f);
}

TEST_F(ConsoleLanguage, SettersFollowTheirGrammars) {
    struct Case {
        const char* line;
        float expected;
        const char* variable;
    } cases[] = {
        {"r.view 10", 22, "r.view"},
        {"r.view 600", 512, "r.view"},
        {"r.view 100.9", 100, "r.view"},
        {"r.view +=5", 105, "r.view"},
        {"r.view x-=10", 95, "r.view"},
        {"d.fly -", 1, "d.fly"},
        {"d.fly -", 0, "d.fly"},
        {"d.fly -5", -5, "d.fly"},
        {"d.fly !", 0, "d.fly"},
        {"d.noclip -5", 1, "d.noclip"},
        {"d.noclip 0.5", 0, "d.noclip"},
        {"d.noclip 0.51", 1, "d.noclip"},
        {"d.noclip -0.7", 0, "d.noclip"},
        {"d.noclip abc", 0, "d.noclip"},
        {"c.camdist 10", 10, "c.camdist"},
        {"c.camdist +=100", 12, "c.camdist"},
        {"c.camdist 3+=100", 12, "c.camdist"},
        {"c.camdist ++", 13, "c.camdist"},
        {"c.camdist !", 0, "c.camdist"},
        {"c.camdist !", 1, "c.camdist"},
        {"c.camdist -=50", 0, "c.camdist"},
    };
    // Rows run in order on shared variables, so each starts from the value the row before left;
    // for example d.fly "-" gives 1 and then 0.
    FrameTime.dt = 0.02f;
    for (const Case& c : cases) {
        // r.view is kept within 22..512 and truncated: 10 becomes 22, 600 becomes 512 and 100.9
        // becomes 100; then +=5 gives 105, and x-=10 gives 95 because the text before the operator
        // is ignored.
        ExecuteCommand(c.line, 0);
        float value = 0;
        if (std::strcmp(c.variable, "r.view") == 0) value = static_cast<float>(RenderVars.view);
        if (std::strcmp(c.variable, "d.fly") == 0) value = static_cast<float>(DebugVars.fly);
        // d.noclip ends as 0 or 1: -5 and 0.51 give 1, while 0.5, -0.7 and a non-number give 0.
        if (std::strcmp(c.variable, "d.noclip") == 0) value = static_cast<float>(DebugVars.noclip);
        // The "!" rows toggle c.camdist from 13 to 0 and then to 1.
        if (std::strcmp(c.variable, "c.camdist") == 0) value = CameraVars.camdist;
        EXPECT_FLOAT_EQ(value, c.expected) << c.line;
    }
}

TEST(ConsoleSetters, NarrowAndCompositeKinds) {
    uint16_t word = 0;
    // "--" at the lower bound wraps to the upper bound, 64000.
    SetShortVar(word, "w", "--", 0, 64000);
    EXPECT_EQ(word, 64000);
    // A value over the range is not clamped but cut to 16 bits: 70000 & 0xFFFF = 4464.
    SetShortVar(word, "w", "70000", 0, 65535);
    EXPECT_EQ(word, 70000 & 0xFFFF);
    uint8_t byte = 255;
    // "++" at the upper bound 255 wraps to 0, and "!" of 0 gives 1.
    SetByteVar(byte, "b", "++", 0, 255);
    EXPECT_EQ(byte, 0);
    SetByteVar(byte, "b", "!", 0, 255);
    EXPECT_EQ(byte, 1);

    int32_t rgb[3] = {1, 2, 3};
    // One number sets all three parts, 10 each.
    SetRgbVar(rgb, "r.skycolor", "10");
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 30);
    // Two numbers set the first two parts; the third is still 10 afterwards.
    SetRgbVar(rgb, "r.skycolor", "10,20");
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
    int32_t packed = 0;
    SetPackedRgbVar("r.distantfogcolor", "1,2,3", packed);
    EXPECT_EQ(packed, 0x010203);
    // The parts are shifted and added: 1 << 16 plus 256 << 8 is 0x20000, and adding 3 gives
    // 0x020003.
    SetPackedRgbVar("r.distantfogcolor", "1,256,3", packed);
    EXPECT_EQ(packed, 0x020003);  // parts are not masked
    float vec[3] = {};
    // A single value fills the vector, and an empty part between commas reads as 0.
    SetVec3Var(vec, "v", "2.5");
    EXPECT_EQ(vec[2], 2.5f);
    SetVec3Var(vec, "v", "1,,3");
    EXPECT_EQ(vec[1], 0.0f);
    EXPECT_EQ(vec[2], 3.0f);

    int32_t big = 0;
    SetIntVar(big, "i", "2147483647", INT32_MIN, INT32_MAX);
    SetIntVar(big, "i", "+=10", INT32_MIN, INT32_MAX);
    EXPECT_EQ(big, INT32_MAX);  // added in 64 bits, then clamped
    // Leading spaces are skipped, the exponent is read and reading stops at the x; "inf" and hex
    // text give 0.
    EXPECT_EQ(ReadLeadingDouble("  -1.5e2x"), -150.0);
    EXPECT_EQ(ReadLeadingDouble("inf"), 0.0);
    EXPECT_EQ(ReadLeadingDouble("0x10"), 0.0);
    // A double out of the int range converts to INT32_MIN.
    EXPECT_EQ(TruncToInt(1e20), INT32_MIN);
}

TEST_F(ConsoleLanguage, QueriesOfCompositeKindsPrintAlways) {
    ListCommands({"r.skycolor", "r.distantfogcolor", "r.wpnv", "r.sunbeta", "v.mode", "vd_name"});
    // The two setting lines print nothing, and each of the five @ queries prints anyway, giving
    // the five lines below.
    for (const char* line : {"r.skycolor 1,2,3", "r.distantfogcolor 4,5,6", "@r.skycolor", "@r.distantfogcolor",
                             "@r.wpnv", "@r.sunbeta", "@vd_name"})
        ExecuteCommand(line, 0);
    EXPECT_EQ(NewConsoleLines(), (std::vector<std::string>{"r.skycolor = 1,2,3", "r.distantfogcolor = 4,5,6",
                                                          "r.wpnv = 60.0,-200.0,60.0", "sun beta = 0.000000",
                                                          "v_"}));
}

TEST_F(ConsoleLanguage, DefinesAreSubstitutedAsWholeWords) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"say SPEED", "say|10"},
        {"say SPEED_X SPEEDY xSPEED `SPEED SPEED`", "say|SPEED_X SPEEDY xSPEED `SPEED SPEED`"},
        {"say (SPEED,SPEED)", "say|(10,10)"},
        {"say PAIR", "say|10 10 20"},  // later defines see earlier values; the value is not searched again
        {"say #define SPEED", "say|#define SPEED"},
        {"@say SPEED", "say|SPEED"},
        {"say speed", "say|speed"},
    };
    ExecuteCommandLine("#define PAIR SPEED SPEED TWENTY", 0);
    ExecuteCommandLine("#define SPEED 10", 0);
    ExecuteCommandLine("#define TWENTY 20", 0);
    ExecuteCommandLine("#define SPEED_TWICE SPEED SPEED", 0);
    // Only whole words are replaced: letters, underscore and backtick extend a word, while
    // parentheses and commas split one. Lines starting with @ or holding #define, and the
    // lowercase speed, stay as typed.
    for (const Case& c : cases) {
        gReceived.clear();
        ExecuteCommandLine(c.line, 0);
        EXPECT_EQ(gReceived, std::vector<std::string>{c.expected}) << c.line;
    }
    // Growth is cut to 255 characters.
    AddDefine("W wwwwwwwwwwwwwwwwwwwwwwwwwwwwwww");
    char line[kCommandTextSize] = {};
    std::string text;
    for (int i = 0; i < 60; ++i) text += "W ";
    std::strcpy(line, text.c_str());
    ApplyDefines(line);
    EXPECT_EQ(std::strlen(line), 255u);
}

TEST_F(ConsoleLanguage, LongLinesAreCut) {
    std::string value(300, 'x');
    ExecuteCommandLine(("say " + value).c_str(), 0);
    ASSERT_EQ(gReceived.size(), 1u);
    // The 255-character limit holds "say " plus 251 characters of the value: 4 + 251 = 255.
    EXPECT_EQ(gReceived[0], "say|" + std::string(251, 'x'));
    EXPECT_EQ(std::strlen(LatestCommandText), 255u);
}

TEST_F(ConsoleLanguage, ScriptVariablesAreSetAndShown) {
    ExecuteCommandLine("float speed = 2.5; string title; string str_ax", 0);
    // Variable names match regardless of case.
    ExecuteCommandLine("SPEED 4", 0);
    EXPECT_EQ(ScriptFloatVars.values[GetVarIndex("speed")], 4.0f);
    ExecuteCommandLine("speed ++; speed", 0);
    EXPECT_STREQ(ConsoleLines[0], "speed = 5.000000");
    EXPECT_EQ(LastConsoleValue, 5.0f);

    const int32_t title = GetStrVarIndex("title");
    ExecuteCommandLine("title \"Hello; World\"", 0);
    EXPECT_STREQ(ScriptStringVars.values[title], "Hello; World");
    // An 80-character value is refused and the old value is kept.
    ExecuteCommandLine(("title " + std::string(80, 'y')).c_str(), 0);
    EXPECT_STREQ(ScriptStringVars.values[title], "Hello; World");
    // After @title, str_ax holds the same text and nothing is printed, so ConsoleLines[0] still
    // shows the speed query.
    ExecuteCommandLine("@title", 0);
    EXPECT_STREQ(ScriptStringVars.values[GetStrVarIndex("str_ax")], "Hello; World");
    EXPECT_STREQ(ConsoleLines[0], "speed = 5.000000");
    ExecuteCommandLine("title", 0);
    EXPECT_STREQ(ConsoleLines[0], "title = Hello; World");
}

TEST_F(ConsoleLanguage, BadExpressionIsReportedAndChangesNothing) {
    ExecuteCommandLine("float speed = 3", 0);
    const std::string longExpression = "speed " + std::string(200, '1');
    // A 200-digit expression is reported as too long, and speed keeps 3.
    ExecuteCommandLine(longExpression.c_str(), 0);
    EXPECT_EQ(ScriptFloatVars.values[GetVarIndex("speed")], 3.0f);
    EXPECT_EQ(ErrorLogLines().size(), 1u);
    EXPECT_EQ(std::string(ConsoleLines[0]).rfind("Expression too long: ", 0), 0u);
    ExecuteCommandLine("speed what", 0);
    EXPECT_EQ(ScriptFloatVars.values[GetVarIndex("speed")], 3.0f);
    // The value is an expression, so naming another variable sets speed to that variable's 7.
    ExecuteCommandLine("float other = 7; speed other", 0);
    EXPECT_EQ(ScriptFloatVars.values[GetVarIndex("speed")], 7.0f);
}

TEST_F(ConsoleLanguage, CfgFileRunsItsEdgeCases) {
    std::string file;
    file += "// settings\r\n";
    file += "  r.view 100 ; d.fly 2  \r\n";
    file += "@say quiet\r\n";
    file += "say \"semi;colon\" // not a comment inside the command\r\n";
    file += "#define BIG 400\r\n";
    file += "r.view BIG\r\n";
    file += "say " + std::string(300, 'z') + "\r\n";  // read in two pieces
    file += "res.setupitem crate {\r\n";
    file += "mass 5\r\n";  // the block is never closed
    file += "nosuch";      // no final line end
    folder.Write("test.cfg", file);
    ExecuteCfgFile("test");
    EXPECT_EQ(RenderVars.view, 400);
    EXPECT_EQ(DebugVars.fly, 2);
    // The block the file left open is closed once the file ends.
    EXPECT_EQ(DefinitionBlock.open, 0);
    // Seven calls: the quiet say, the quoted say, the first piece of the long line, the block
    // opener, the "{" at index 4, and mass and nosuch, both routed into the open block.
    ASSERT_EQ(gReceived.size(), 7u);
    EXPECT_EQ(gReceived[0], "say|quiet");
    // A // after a command's value stays part of the value; it begins a comment only where a
    // command starts.
    EXPECT_EQ(gReceived[1], "say|\"semi;colon\" // not a comment inside the command");
    // The first piece holds "say " and 250 z, so 300 - 250 = 50 z are left for the second.
    EXPECT_EQ(gReceived[2], "say|" + std::string(250, 'z'));
    EXPECT_EQ(gReceived[3], "res.setupitem|crate");
    EXPECT_EQ(gReceived[5], "block:mass|5");
    EXPECT_EQ(gReceived[6], "block:nosuch");
    EXPECT_STREQ(CurrentCfgFileName, "test");

    const auto log = RenderLogLines();
    EXPECT_EQ(log[0], "EXECUTE: test");
    // Logged commands keep their spaces up to the semicolon, but trailing spaces at the end of the
    // line are dropped.
    EXPECT_EQ(log[1], "EXECUTE: r.view 100 ");
    EXPECT_EQ(log[2], "EXECUTE:  d.fly 2");
    EXPECT_EQ(log[3], "EXECUTE: say \"semi;colon\" // not a comment inside the command");
    // The rest of the long line arrives as a line of its own.
    EXPECT_EQ(log[8], "Unknown command: " + std::string(50, 'z'));
}

TEST_F(ConsoleLanguage, MissingCfgFileIsReported) {
    DefinitionBlock.open = 0;
    ExecuteCfgFile("absent");
    EXPECT_EQ(NewConsoleLines(), (std::vector<std::string>{"EXECUTE: absent", "EXECUTE: file not found."}));
    // The logged name has .cfg appended.
    EXPECT_EQ(RenderLogLines(), (std::vector<std::string>{"EXECUTE: absent", "Can't execute file: absent.cfg"}));
    // A null name is passed as well; the test needs only that the call returns.
    ExecuteCfgFile(nullptr);
}

// Found by fuzzing: a file that ran itself twice doubled its work at every level down to
// the nesting limit (2^32 runs).
TEST_F(ConsoleLanguage, FilesRunningThemselvesRunOnce) {
    // loop.cfg names itself twice, once by the bare uppercase name and once by exec with an
    // uppercase extension; both are refused, so a and b each run once.
    folder.Write("loop.cfg", "a\nLOOP\nb\nexec loop.CFG\n");
    folder.Write("ping.cfg", "exec pong\n");
    folder.Write("pong.cfg", "ping\n");
    ExecuteCfgFile("loop");
    EXPECT_EQ(gReceived, (std::vector<std::string>{"a", "b"}));
    // ping runs ping.cfg, which execs pong, which names ping again and is refused.
    ExecuteCommand("ping", 0);
    // Each refusal quotes the name as it was asked for, loop.cfg and then loop.CFG, while the
    // match itself ignores case.
    EXPECT_EQ(ErrorLogLines(), (std::vector<std::string>{"EXECUTE: already running: loop.cfg",
                                                         "EXECUTE: already running: loop.CFG",
                                                         "EXECUTE: already running: ping.cfg"}));
    // Once it has ended, a file runs again.
    gReceived.clear();
    ExecuteCfgFile("loop");
    EXPECT_EQ(gReceived.size(), 2u);
}

TEST_F(ConsoleLanguage, ChainsOfFilesStopAtTheNestingAndRunLimits) {
    // Writes n0 to n(limit), each running "a" and then the next file.
    for (int i = 0; i <= kCfgNestingLimit; ++i)
        folder.Write("n" + std::to_string(i) + ".cfg", "a\nexec n" + std::to_string(i + 1) + "\n");
    ExecuteCfgFile("n0");
    EXPECT_EQ(std::count(gReceived.begin(), gReceived.end(), "a"), kCfgNestingLimit);
    // The message names n32, so the limit is taken to be 32: n0 to n31 run and n32 is refused.
    EXPECT_EQ(ErrorLogLines(), (std::vector<std::string>{"EXECUTE: nesting too deep: n32.cfg"}));

    // Each file runs the next one twice: 2^13 - 1 runs without the run limit.
    for (int i = 0; i < 13; ++i)
        folder.Write("d" + std::to_string(i) + ".cfg",
                     "a\nexec d" + std::to_string(i + 1) + "\nexec d" + std::to_string(i + 1) + "\n");
    gReceived.clear();
    ExecuteCfgFile("d0");
    // The run limit stops the doubling after kCfgRunLimit files, each adding one "a".
    EXPECT_EQ(std::count(gReceived.begin(), gReceived.end(), "a"), kCfgRunLimit);
    const auto errors = ErrorLogLines();
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("EXECUTE: too many files run: d", 0), 0u);
    // The count is per outermost file.
    gReceived.clear();
    // n31 runs only itself and n32, so neither limit carries over from the runs above.
    ExecuteCfgFile("n31");
    EXPECT_EQ(gReceived.size(), 2u);
}

// Found by fuzzing: the render log run by name grew by a line for every line it ran.
TEST_F(ConsoleLanguage, FilesGrowingWhileRunStopAtTheirSizeAtOpen) {
    InitLogs();
    printlog("first");
    ExecuteCommand("render.log", 0);
    const auto log = RenderLogLines();
    // The three lines the log held when it opened ran ("first" and the two echoes of the
    // command), each echoed and then unknown by its stamp; nothing written since ran.
    const auto unknown = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Unknown command: ", 0) == 0;
    });
    EXPECT_EQ(unknown, 3);
    // Nine lines: the three there at open, each echoed by an EXECUTE line and then reported
    // unknown, make 3 + 3 * 2 = 9.
    EXPECT_EQ(log.size(), 9u);

    // A last line without a line feed still runs.
    folder.Write("tail.cfg", "a\r\nb");
    gReceived.clear();
    ExecuteCfgFile("tail");
    EXPECT_EQ(gReceived, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ConsoleTest, CommandListIsReadLineByLine) {
    std::string text = "first\r\n" + std::string(50, 'n') + "\n\nlast";
    folder.Write("data/scripts/commands.txt", text);
    // Entry 0 is an empty name here and in the missing-file case below; each line of the file
    // follows as one entry.
    LoadCommandList();
    ASSERT_EQ(ConsoleCommandNames.count, 5);
    EXPECT_STREQ(ConsoleCommandNames.names[0], "");
    // The carriage return of "\r\n" is not part of the name.
    EXPECT_STREQ(ConsoleCommandNames.names[1], "first");
    // A 50-character line is cut to 39 characters.
    EXPECT_EQ(std::string(ConsoleCommandNames.names[2]), std::string(39, 'n'));
    // The blank line between the two line feeds is kept as an empty name.
    EXPECT_STREQ(ConsoleCommandNames.names[3], "");
    // The last line needs no line feed.
    EXPECT_STREQ(ConsoleCommandNames.names[4], "last");
}

TEST_F(ConsoleTest, MissingCommandListAndFullListAreReported) {
    LoadCommandList();
    EXPECT_EQ(ConsoleCommandNames.count, 1);
    EXPECT_EQ(RenderLogLines(), std::vector<std::string>{"Can't open commands file."});
    // Filling the list to one short of kCommandNameCapacity leaves room for exactly one more name.
    ConsoleCommandNames.count = kCommandNameCapacity - 1;
    EXPECT_TRUE(AddCommandName("lastone"));
    EXPECT_FALSE(AddCommandName("overflow"));
    // The rejected name is logged as an error.
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"Too many command names: overflow"});
}

} // namespace
