/*
 * Checks the console declarations of script float and string variables and "#define" entries, plus
 * the buffer that holds script text and compiled bytes. Declarations arrive either as console
 * lines run by ExecuteCommandLine, once SetUp has listed the three command names, or through the
 * Add and Declare functions directly. GetVarIndex and GetStrVarIndex answer 0 for a name they do
 * not know. Tests write the table counts and the buffer fill directly to reach the capacity edges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "core/console_fixture.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"

namespace {

using test::ConsoleTest;

class ScriptVars : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        ListCommands({"float", "string", "#define"});
    }
};

TEST_F(ScriptVars, FloatDeclarations) {
    // Names are stored in lower case and the lookup is exact, so "Speed" becomes speed at index 1.
    // A second declaration of speed keeps the first value, 2.5, and the lookup for "Speed" finds
    // nothing.
    ExecuteCommandLine("float Speed = 2.5; float speed = 9; float plain", 0);
    const int32_t speed = GetVarIndex("speed");
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(ScriptFloatVars.values[speed], 2.5f);
    EXPECT_EQ(GetVarIndex("plain"), 2);
    EXPECT_EQ(GetVarIndex("Speed"), 0);
    // An array of 48 becomes obj_data0 to obj_data47 at indexes 3 to 50. A size of 0, or a size
    // that is not a number, declares the bare name.
    ExecuteCommandLine("float obj_data[48]; float zero[0]; float odd[x]", 0);
    EXPECT_EQ(GetVarIndex("obj_data0"), 3);
    EXPECT_EQ(GetVarIndex("obj_data47"), 50);
    EXPECT_EQ(GetVarIndex("obj_data48"), 0);
    EXPECT_NE(GetVarIndex("zero"), 0);
    EXPECT_NE(GetVarIndex("odd"), 0);
    // Each declared name joins the command-name list, so the console reaches it.
    EXPECT_STREQ(ConsoleCommandNames.names[ConsoleCommandNames.count - 1], "odd");
    // A declared name works as a console command that sets its value.
    ExecuteCommandLine("obj_data5 3", 0);
    EXPECT_EQ(ScriptFloatVars.values[GetVarIndex("obj_data5")], 3.0f);

    const std::string longName(40, 'n');
    AddFloatVar(longName.c_str());
    // The 40-character name is cut to 31 characters.
    EXPECT_NE(GetVarIndex(std::string(31, 'n').c_str()), 0);

    ScriptFloatVars.count = kScriptFloatDeclareLimit;
    DeclareFloatVar("late");
    EXPECT_EQ(GetVarIndex("late"), 0);
    // An array begun one below the declare limit continues past the limit and stops at capacity,
    // so many7 takes the last slot.
    ScriptFloatVars.count = kScriptFloatDeclareLimit - 1;
    DeclareFloatVar("many[20]");
    EXPECT_EQ(ScriptFloatVars.count, kScriptFloatVarCapacity);
    EXPECT_EQ(GetVarIndex("many7"), kScriptFloatVarCapacity - 1);
}

TEST_F(ScriptVars, StringDeclarations) {
    // String names are lower-cased too, and "a=b" is kept whole as a name.
    ExecuteCommandLine("string Title; string a=b; string list[3]", 0);
    EXPECT_EQ(GetStrVarIndex("title"), 1);
    EXPECT_NE(GetStrVarIndex("a=b"), 0);
    EXPECT_NE(GetStrVarIndex("list2"), 0);
    // A slot reused after an area release keeps the text it held.
    const int32_t count = ScriptStringVars.count;
    std::strcpy(ScriptStringVars.values[count], "left over");
    AddStringVar("fresh");
    EXPECT_STREQ(ScriptStringVars.values[GetStrVarIndex("fresh")], "left over");

    ScriptStringVars.count = kScriptStringVarCapacity;
    // A name that already exists is found before the capacity check, so only a new name halts.
    AddStringVar("title");  // existing names never halt
    EXPECT_HALT(AddStringVar("onemore"), "Too much strings");
}

// Found by fuzzing: elements of a long base name are all cut to the same name, so a huge
// count added nothing and looped for two billion elements.
TEST_F(ScriptVars, HugeArraysOfCutNamesEnd) {
    const std::string base(40, 'q');
    // Every element cuts to the same 31-character name, so each huge array adds one entry and
    // returns instead of running two billion times.
    DeclareFloatVar((base + "[2000000000]").c_str());
    DeclareStringVar((base + "[2000000000]").c_str());
    EXPECT_EQ(ScriptFloatVars.count, 2);
    EXPECT_EQ(ScriptStringVars.count, 2);
    EXPECT_NE(GetVarIndex(std::string(31, 'q').c_str()), 0);
    // A long array of distinct names still fills the string table and halts.
    EXPECT_HALT(DeclareStringVar("s[2000000000]"), "Too much strings");
}

TEST_F(ScriptVars, Defines) {
    // Trailing spaces are trimmed from the value, while inner spaces are kept.
    ExecuteCommandLine("#define POS 1 2  3 ", 0);
    EXPECT_STREQ(ScriptDefines.names[0], "POS");
    EXPECT_STREQ(ScriptDefines.values[0], "1 2  3");
    ExecuteCommandLine("#define NOVALUE", 0);
    // A define without a value is not added.
    EXPECT_EQ(ScriptDefines.count, 1);
    AddDefine("POS 4");
    EXPECT_EQ(ScriptDefines.count, 1);
    EXPECT_STREQ(ScriptDefines.values[0], "4");

    ScriptDefines.count = kScriptDefineCapacity;
    // At capacity even an existing name is refused and logged, unlike AddStringVar.
    AddDefine("POS 5");
    EXPECT_STREQ(ScriptDefines.values[0], "4");
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"Too many defines."});
}

TEST_F(ScriptVars, StringBufferBoundary) {
    // Text needs room for its characters plus a terminator: 10 characters and a terminator fill
    // the last 11 bytes exactly, while 11 characters need 12 and halt.
    ScriptStringBuffer.fill = kScriptStringBufferSize - 11;
    const char* stored = StoreScriptText("0123456789");  // fill + 10 = 1,048,575
    EXPECT_STREQ(stored, "0123456789");
    EXPECT_EQ(ScriptStringBuffer.fill, kScriptStringBufferSize);
    ScriptStringBuffer.fill = kScriptStringBufferSize - 11;
    EXPECT_HALT(StoreScriptText("0123456789A"), "Script Buffer overflow");
    const uint8_t ops[3] = {1, 2, 3};
    ScriptStringBuffer.fill = 0;
    const auto* copy = static_cast<const uint8_t*>(StoreCompiledBytes(ops, 3));
    EXPECT_EQ(copy[2], 3);
    EXPECT_EQ(copy[3], 0);
    // The three bytes are followed by a zero, so fill advances by 4, and a fill of size minus 3
    // leaves too little room.
    EXPECT_EQ(ScriptStringBuffer.fill, 4u);
    ScriptStringBuffer.fill = kScriptStringBufferSize - 3;
    EXPECT_HALT(StoreCompiledBytes(ops, 3), "Script Buffer overflow (compilation error)");
}

} // namespace
