/*
 * Checks how single action lines and whole trigger, waypoint and action blocks compile into the
 * script tables. Single lines go straight through CompileActionLine into a ScriptInstruction, and
 * its opcode, operands, variable indexes, cache2 bit flags, stored text and flags are compared
 * with a table of cases. Whole blocks go through RunCfg and are read back from Actions, Triggers,
 * Switches and Waypoints. Trigger cases cover header name splitting, key parsing, slot reuse, the
 * authorization mask and switch sharing. The last tests feed full tables and malformed input, and
 * check refusals, truncation and zero defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "action_fixture.h"
#include "core/core.h"
#include "script/action_compiler.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"

namespace {

using ActionCompiler = test::ActionTest;
using TriggerBlocks = test::ActionTest;

// One expected result of compiling a word with its rest; operands and vars run in parallel, so
// vars[k] names the variable that operand k must point at.
struct LineCase {
    const char* word;
    const char* rest;  // null: no rest
    uint32_t opcode;
    float operands[4];
    const char* vars[4];  // names whose index each variable operand must hold ("" for 0)
    uint32_t negated;     // operand flag bits 4..7
    const char* text;     // null: no text stored
    uint32_t flags;
};

// Every case runs through CompileActionLine alone, so cache2 carries only the negation bits here:
// a minus before operand k sets bit 4 + k, on a literal too, as "rotate -90" gives 0x10 and
// "rotateaxis 0,1,0, -DX" gives 0x80 with operand 3 bound to dx. Stored text is lowercased ("-DX"
// becomes "-dx", "Door.WAV // opens" becomes "door.wav"), while the quoted command keeps its case,
// loses its quotes and sets flag 1.
TEST_F(ActionCompiler, LinesCompileToOpcodeOperandsVariablesAndText) {
    // Declares the names the cases bind to, so that GetVarIndex and GetStrVarIndex can find them.
    RunCfg("float speed\nfloat dx\nstring str_name\n");
    // Exactly kActionTextLimit characters is already too long to keep, so the loop case expects no
    // text.
    const std::string longText(kActionTextLimit, '7');
    const LineCase cases[] = {
        {"move", "1, speed, 3", 1117, {1, 0, 3, 0}, {"", "speed", "", ""}, 0, "1, speed, 3", 0},
        // Blank-separated: the name runs to the end, so only the last operand can be a variable.
        {"moveto", "1 2 speed", 1139, {1, 2, 0, 0}, {"", "", "speed", ""}, 0, "1 2 speed", 0},
        {"moveon", "speed 2 3", 1133, {0, 2, 3, 0}, {"", "", "", ""}, 0, "speed 2 3", 0},
        // Angles stay in degrees; the runner converts them.
        {"rotate", "-90, 45,0", 1118, {-90, 45, 0, 0}, {"", "", "", ""}, 0x10, "-90, 45,0", 0},
        {"rotateaxis", "0,1,0, -DX", 1119, {0, 1, 0, 0}, {"", "", "", "dx"}, 0x80, "0,1,0, -dx", 0},
        {"xwave", "1,2,3,4,5,6", 1121, {1, 2, 3, 4}, {"", "", "", ""}, 0, "1,2,3,4,5,6", 0},
        {"wav", "Door.WAV // opens", 5, {0, 0, 0, 0}, {"", "", "", ""}, 0, "door.wav", 0},
        {"command", "\"Say Hello\"", 190, {0, 0, 0, 0}, {"", "", "", ""}, 0, "Say Hello", 1},
        {"set_basis", "str_name", 1222, {0, 0, 0, 0}, {"str_name", "", "", ""}, 0, "str_name", 0},
        {"time", "2.5", 1200, {2.5f, 0, 0, 0}, {"", "", "", ""}, 0, "2.5", 0},
        {"ontime", "1e3, 0x10, inf", 304, {1000, 0, 0, 0}, {"", "", "", ""}, 0, "1e3, 0x10, inf", 0},
        {"pause", nullptr, 1202, {0, 0, 0, 0}, {"", "", "", ""}, 0, nullptr, 0},
        {"loop", longText.c_str(), 182, {0, 0, 0, 0}, {"", "", "", ""}, 0, nullptr, 0},
        {"case", "", 180, {0, 0, 0, 0}, {"", "", "", ""}, 0, "", 0},
        {"attack_player", "2, 3", 2011, {2, 3, 0, 0}, {"", "", "", ""}, 0, "2, 3", 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.word);
        ScriptInstruction line{};
        CompileActionLine(c.word, c.rest, line);
        EXPECT_EQ(line.opcode, c.opcode);
        for (int k = 0; k < 4; ++k) {
            // A rest of kActionTextLimit characters or more is checked only for its opcode,
            // cache2, text and flags, not for its operands or variables.
            if (c.rest && std::strlen(c.rest) >= static_cast<size_t>(kActionTextLimit)) continue;
            EXPECT_FLOAT_EQ(line.operand[k], c.operands[k]) << k;
            int32_t want = 0;
            // An empty name wants index 0; otherwise the float-variable index is used, and the
            // string table is tried only when that index is 0, as for str_name.
            if (c.vars[k][0]) want = GetVarIndex(c.vars[k]) ? GetVarIndex(c.vars[k]) : GetStrVarIndex(c.vars[k]);
            EXPECT_EQ(line.varOperand[k], want) << k;
        }
        EXPECT_EQ(static_cast<uint32_t>(line.cache2), c.negated);
        // Compilation leaves cache at 0; the links tests show PrepareActionCommands filling it
        // later.
        EXPECT_EQ(line.cache, 0);
        if (c.text)
            EXPECT_STREQ(line.text, c.text);
        else
            EXPECT_EQ(line.text, nullptr);
        EXPECT_EQ(line.flags, c.flags);
    }
}

// The text limit only decides whether the text is kept: the operands before the padding still
// compile.
TEST_F(ActionCompiler, TooLongTextIsDroppedButItsOperandsRead) {
    std::string rest = "12, 4";
    // Padding of kActionTextLimit blanks puts the rest past the limit while "12, 4" stays readable
    // at its start.
    rest += std::string(kActionTextLimit, ' ');
    rest += "x";
    ScriptInstruction line{};
    CompileActionLine("scale", rest.c_str(), line);
    EXPECT_EQ(line.text, nullptr);
    EXPECT_FLOAT_EQ(line.operand[0], 12.0f);
    EXPECT_FLOAT_EQ(line.operand[1], 4.0f);
}

// An unknown word halts with "Error in Action line:" followed by the word and its rest; through
// RunCfg both arrive lowercased, so "Shove 1" is reported as "shove 1".
TEST_F(ActionCompiler, UnknownWordsInASectionHaltWithTheLine) {
    ScriptInstruction line{};
    EXPECT_HALT(CompileActionLine("bogus", "1 2", line), "Error in Action line: bogus 1 2");
    EXPECT_HALT(RunCfg("action a\n{\n{\nShove 1\n}\n}\n"), "Error in Action line: shove 1");
    // Closes the block the halted config left open, before the next RunCfg starts.
    CloseDefinitionBlock();
    // Outside the sections the words are not compiled, and a line that is only an option is
    // taken as the option.
    RunCfg("action b\n{\nwhatever 1\n{\n-reverse\nmove 1\n}\n}\n");
    // The section holds only "move 1": "whatever 1" is not compiled, and the reverse option lands
    // in the action's flags.
    ASSERT_EQ(Actions.count, 1);
    EXPECT_EQ(Actions.records[0].flags, kActionReverse);
    EXPECT_EQ(Actions.records[0].sections.data[0].lineCount, 1);
}

// Saved variables are the distinct variables the lines read, listed in first-seen order across
// sections. Bits 0..3 of cache2 mark operands whose variable is saved at that line, and the scan
// of a line stops at the first variable already known, so its later operands are not examined.
TEST_F(ActionCompiler, SavedVariablesAreCollectedOncePerVariable) {
    RunCfg("float a\nfloat b\nfloat c\n"
           "action lift\n{\n{\nmove a, b, a\nmove b, c\n}\n{\nrotate -c, 1, a\n}\n}\n");
    ASSERT_EQ(Actions.count, 1);
    const Action& lift = Actions.records[0];
    const int32_t a = GetVarIndex("a"), b = GetVarIndex("b"), c = GetVarIndex("c");
    // Three entries, although a and b each appear twice in the first section.
    ASSERT_EQ(lift.savedVarCount, 3);
    EXPECT_EQ(lift.savedVars[0], a);
    EXPECT_EQ(lift.savedVars[1], b);
    EXPECT_EQ(lift.savedVars[2], c);
    const ActionSection* s = lift.sections.data;
    EXPECT_EQ(s[0].lines[0].cache2, 0x3);  // the third operand repeats "a": the line stops there
    EXPECT_EQ(s[0].lines[1].cache2, 0x0);  // "b" is known: nothing examined after it
    EXPECT_EQ(s[1].lines[0].cache2, 0x11);  // negated "c" saved here; "a" known: stop

    // The list holds 32: the 33rd variable is not written past it.
    std::string cfg;
    // 33 distinct variables, one per move line, against kActionSavedVarSlots slots.
    for (int i = 0; i < 33; ++i) cfg += "float v" + std::to_string(i) + "\n";
    cfg += "action many\n{\n{\n";
    for (int i = 0; i < 33; ++i) cfg += "move v" + std::to_string(i) + "\n";
    cfg += "}\n}\n";
    RunCfg(cfg);
    const Action& many = Actions.records[1];
    // The count stops at the slot limit instead of growing to 33.
    EXPECT_EQ(many.savedVarCount, kActionSavedVarSlots);
    // The 33rd line's variable found no free slot, so no saved bit is set on that line.
    EXPECT_EQ(many.sections.data[0].lines[32].cache2, 0);
    EXPECT_EQ(many.stringVar, 0);
}

TEST_F(TriggerBlocks, HeaderClearsTheWholeRecordAndKeysFillIt) {
    RunCfg("trigger Old(Hall:Door)\n{\ncommand_off a.stop door\nautorize 3\ncenter 1 2 3\n"
           "command_nonauto say no\n}\n");
    // The first trigger defined lands in record 1, so the count reads 2.
    ASSERT_EQ(Triggers.count, 2);
    const Trigger& old = Triggers.records[1];
    // Header parts are lowercased: "Old(Hall:Door)" yields old, hall and door.
    EXPECT_STREQ(old.name, "old");
    EXPECT_STREQ(old.sectorName, "hall");
    EXPECT_STREQ(old.groupName, "door");
    // "autorize 3" sets bit 3 - 1 = 2, giving 4.
    EXPECT_EQ(old.authMask, 4u);
    EXPECT_EQ(old.flags, kTriggerVolume | kTriggerByTouch);

    // A new trigger in the same slot keeps nothing of the old one.
    Triggers.count = 1;
    // Here both the action text and the quoted command are lowercased, unlike a quoted action-line
    // command, and "unknown key" is ignored.
    RunCfg("trigger fresh\n{\naction Door Hall:Lift\ncommand \"A.Start Door\"\nradius 64\nact_by_use\n"
           "static\nunknown key\n}\n");
    const Trigger& fresh = Triggers.records[1];
    EXPECT_STREQ(fresh.name, "fresh");
    EXPECT_STREQ(fresh.sectorName, "");
    EXPECT_STREQ(fresh.actionText, "door hall:lift");
    EXPECT_STREQ(fresh.command, "a.start door");
    // Every field the first trigger set reads back empty or zero, and switchIndex stays -1 because
    // there is no switch line.
    EXPECT_STREQ(fresh.commandOff, "");
    EXPECT_STREQ(fresh.commandNonAuto, "");
    EXPECT_EQ(fresh.authMask, 0u);
    EXPECT_EQ(fresh.center.x, 0.0f);
    EXPECT_EQ(fresh.radius, 64.0f);
    EXPECT_EQ(fresh.flags, kTriggerByUse | kTriggerVolume | kTriggerStatic);
    EXPECT_EQ(fresh.switchIndex, -1);

    // "autorize" n: bit (n - 1) modulo 32, taken the mathematical way.
    const std::pair<int, uint32_t> masks[] = {{1, 1u}, {3, 4u}, {33, 1u}, {0, 0x80000000u}, {-1, 0x40000000u}};
    for (const auto& [n, mask] : masks) {
        // Each run appends a trigger, so the newest record sits at count - 1.
        RunCfg("trigger t\n{\nautorize " + std::to_string(n) + "\n}\n");
        EXPECT_EQ(Triggers.records[Triggers.count - 1].authMask, mask) << n;
    }
}

// A trigger's first switch line picks the shared switch by matching its command text. Quotes and
// case do not matter, so trigger one's "A.Start Lift" and trigger two's "a.start lift" share
// switch 0. The second line sets the switch's other command, and a later trigger sharing the
// switch overwrites it.
TEST_F(TriggerBlocks, SwitchesAreSharedByTheirFirstCommand) {
    RunCfg("trigger one\n{\nswitch \"A.Start Lift\"\nswitch a.return lift\n}\n"
           "trigger two\n{\nswitch a.start lift\nswitch a.stop lift\n}\n"
           "trigger three\n{\nswitch other\n}\n");
    // Two switches: the shared one, and "other" for trigger three.
    ASSERT_EQ(Switches.count, 2);
    EXPECT_EQ(Triggers.records[1].switchIndex, 0);
    EXPECT_EQ(Triggers.records[2].switchIndex, 0);
    EXPECT_EQ(Triggers.records[3].switchIndex, 1);
    EXPECT_STREQ(Switches.records[0].first, "a.start lift");
    EXPECT_STREQ(Switches.records[0].second, "a.stop lift");  // the second trigger replaced it

    // With the table at capacity, even a command that matches switch 0 halts, so the count is
    // checked before any match.
    Switches.count = kSwitchCapacity;
    EXPECT_HALT(RunCfg("trigger four\n{\nswitch a.start lift\n}\n"), "Too much swich triggers");
    // Closes the block the halted config left open.
    CloseDefinitionBlock();
}

// Full trigger and waypoint tables cause their blocks to be skipped, with one error log line each
// and no halt. The procedure after them is still defined, so parsing carries on past the skipped
// blocks.
TEST_F(TriggerBlocks, FullTablesRefuseTheBlockAndWriteNothing) {
    Triggers.count = kTriggerCapacity;
    Waypoints.count = kWaypointCapacity;
    RunCfg("trigger late\n{\ncommand boom\n}\nwaypoint\n{\npos 1 1 1\n}\nprocedure after\n{\n}\n");
    EXPECT_EQ(Triggers.count, kTriggerCapacity);
    EXPECT_EQ(Waypoints.count, kWaypointCapacity);
    EXPECT_NE(FindProcedure("after", 0), 0);
    const auto errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Too many triggers: late");
    EXPECT_EQ(errors[1], "Too many waypoints");
}

// By the expected values, small pos coordinates count as cells: x 10 becomes 10·512 + 256 = 5376,
// z 20 becomes 10496 and y 2 becomes 128, while x 600 stays as world units.
TEST_F(TriggerBlocks, WaypointsConvertCellsAndLevels) {
    RunCfg("waypoint\n{\npos 10, 2, 20\nsize 100\ncall Open_Gate\n}\n"
           "waypoint\n{\npos 600 0 1000\nemitter Hall:Torch\n}\n"
           "waypoint\n{\nposcall 1 300 1\nemitter nocolon\n}\n");
    ASSERT_EQ(Waypoints.count, 3);
    const Waypoint& a = Waypoints.records[0];
    EXPECT_EQ(a.position.x, 5376.0f);
    EXPECT_EQ(a.position.y, 128.0f);
    EXPECT_EQ(a.position.z, 10496.0f);
    EXPECT_EQ(a.size, 100.0f);
    // The call name is lowercased, but the emitter's sector and name below keep their case.
    EXPECT_STREQ(a.callName, "open_gate");
    const Waypoint& b = Waypoints.records[1];
    EXPECT_EQ(b.position.x, 600.0f);  // world units stay
    EXPECT_EQ(b.position.y, 0.0f);    // the terrain height there
    // "emitter" splits at the colon into a sector name and an emitter name.
    EXPECT_STREQ(b.sectorName, "Hall");
    EXPECT_STREQ(b.emitterName, "Torch");
    const Waypoint& c = Waypoints.records[2];
    EXPECT_EQ(c.position.y, 300.0f);  // neither a level nor the ground
    EXPECT_STREQ(c.callName, "1 300 1");  // one word, two keys
    // Without a colon the whole word becomes the sector name.
    EXPECT_STREQ(c.sectorName, "nocolon");
    EXPECT_STREQ(c.emitterName, "");

    float x = 1, y = 1, z = 1;
    // The empty field between the commas is skipped rather than read as 0, so 5 lands in y and the
    // missing third value sets z to 0.
    ParseVec3("4,,5 ", x, y, z);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(z, 0.0f);

    // A nonzero gameMode makes waypoint blocks be ignored; the value is put back afterwards for
    // later tests.
    ScriptFloatVars.values[EngineVarIndexes.gameMode] = 1.0f;
    RunCfg("waypoint\n{\npos 1 1 1\n}\n");
    EXPECT_EQ(Waypoints.count, 0);
    ScriptFloatVars.values[EngineVarIndexes.gameMode] = 0.0f;
}

TEST_F(TriggerBlocks, MalformedLinesAreCutOrReadAsZero) {
    const std::string longWord(80, 'n');  // the header still fits the 255-character console line
    RunCfg("trigger " + longWord + "(" + longWord + ":" + longWord + "\n{\ncenter abc, , 1e999\nradius\n"
           "autorize x\ncommand " + std::string(400, 'c') + "\naction\nswitch \"\n}\n"
           "waypoint\n{\npos nan inf\nemitter :\ncall\n}\n"
           "action odd\n{\n{\nmove ,,, - , 1..2, --3\nwav \"\n}\n}\n");
    ASSERT_EQ(Triggers.count, 2);
    const Trigger& t = Triggers.records[1];
    // Each header part is cut to kTriggerNameSize - 1 characters, leaving room for the terminator.
    EXPECT_EQ(std::strlen(t.name), static_cast<size_t>(kTriggerNameSize - 1));
    EXPECT_EQ(std::strlen(t.sectorName), static_cast<size_t>(kTriggerNameSize - 1));
    EXPECT_EQ(std::strlen(t.groupName), static_cast<size_t>(kTriggerNameSize - 1));
    // "abc" and the overflowing "1e999" both read as 0, and "radius" with no value leaves 0.
    EXPECT_EQ(t.center.x, 0.0f);
    EXPECT_EQ(t.center.z, 0.0f);
    EXPECT_EQ(t.radius, 0.0f);
    // The unreadable "autorize x" counts as 0, which maps to bit 31.
    EXPECT_EQ(t.authMask, 0x80000000u);
    // The 400-character command is cut to fit its field.
    EXPECT_LT(std::strlen(t.command), static_cast<size_t>(kTriggerCommandSize));
    // A lone quote still makes a switch line, taking switch 0.
    EXPECT_EQ(t.switchIndex, 0);
    ASSERT_EQ(Waypoints.count, 1);
    // "nan" reads as 0, which then converts like cell 0 to 256.
    EXPECT_EQ(Waypoints.records[0].position.x, 256.0f);
    ASSERT_EQ(Actions.count, 1);
    const ScriptInstruction& move = Actions.records[0].sections.data[0].lines[0];
    EXPECT_EQ(move.operand[0], 0.0f);
    EXPECT_EQ(move.operand[1], 0.0f);
    // "1..2" is read up to its second dot, giving 1.
    EXPECT_EQ(move.operand[2], 1.0f);
    EXPECT_EQ(move.operand[3], 0.0f);
    EXPECT_EQ(move.cache2, 0xA0);  // "-" alone and "--3" are negated names of nothing
    EXPECT_EQ(move.varOperand[0], 0);
}

} // namespace
