/*
 * Tests how definition text fed through RunCfg becomes records in the Procedures, Shaders, Actions
 * and GameActionDefs tables, checked by reading those tables and the error log right after
 * parsing. Some tests set a table count or a record's flags by hand first, to reach a full table
 * or a locked procedure. Each test that expects a halt then calls CloseDefinitionBlock, ending the
 * block the halted parse left open before the test goes on or finishes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "procedure_fixture.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/definition_blocks.h"
#include "script/engine_vars.h"
#include "script/engine_vars_local.h"
#include "script/procedure_compiler.h"
#include "script/procedure_compiler_local.h"

namespace {

using test::ProcedureTest;
using DefinitionBlocks = ProcedureTest;

// Names are lowered when stored, so "Second" is found as "second". A redefinition reuses number 2
// instead of adding a record, and it replaces the line count and the flags. Numbering starts at 1,
// so two procedures leave the count at 3.
TEST_F(DefinitionBlocks, RedefinedProcedureKeepsItsNumberAndLosesItsLock) {
    RunCfg("procedure first\n{\n}\nprocedure Second\n{\ndebug\n}\n");
    EXPECT_EQ(FindProcedure("first", 0), 1);
    const int32_t second = FindProcedure("second", 0);
    EXPECT_EQ(second, 2);
    // This lock is set by hand so the redefinition below can be shown to clear it.
    Procedures.records[second].flags = kProcedureLocked;
    RunCfg("procedure second\n{\ndebug\ndebug\n}\n");
    EXPECT_EQ(FindProcedure("second", 0), second);
    EXPECT_EQ(Procedures.records[second].lineCount, 4);
    EXPECT_EQ(Procedures.records[second].flags, 0u);
    EXPECT_EQ(Procedures.count, 3);

    // Cut off by the end of the file: the number is taken, nothing is stored.
    RunCfg("procedure cut\n{\ndebug\n");
    // The unterminated block still takes number 3, which raises the count to 4, but FindProcedure
    // returns 0 for its name.
    EXPECT_EQ(Procedures.count, 4);
    EXPECT_EQ(FindProcedure("cut", 0), 0);
    // An unterminated redefinition leaves the earlier record and its 4 lines as they were.
    RunCfg("procedure second\n{\ndebug\n");
    EXPECT_EQ(Procedures.records[second].lineCount, 4);
}

// The two $ lines set flag bits, and the unknown lines "bogus 1" and ":label" are dropped without
// any logged error. Only four body lines are stored, and a call line keeps its target name in
// text.
TEST_F(DefinitionBlocks, ShaderListsMarkTheirSectionsAndDropUnknownLines) {
    RunCfg("shader Water\n{\ntexture water.tga\n$postrender\nbogus 1\n:label\n$mirror\n"
           "render_effects\ncall show(1, 2)\n}\nshader water\n{\n}\n");
    ASSERT_EQ(Shaders.count, 2);
    const ScriptProcedure& water = Shaders.records[0];
    EXPECT_STREQ(water.name, "water");
    EXPECT_EQ(water.flags, kShaderPostRender | kShaderMirror);
    ASSERT_EQ(water.lineCount, 4);
    EXPECT_EQ(water.lines[0].opcode, kOpTexture);
    EXPECT_EQ(water.lines[1].opcode, kOpShaderSectionMark);
    EXPECT_EQ(water.lines[2].opcode, kOpRenderEffects);
    EXPECT_EQ(water.lines[3].opcode, kOpCall);
    EXPECT_STREQ(water.lines[3].text, "show");
    EXPECT_EQ(water.effectLineCount, 1);
    EXPECT_TRUE(ErrorLogLines().empty());
    // A second list of the same name is added; lookups find the first, and a miss gives 0.
    EXPECT_EQ(GetShaderIndex("water"), 0);
    // Index 0 means both the first list and a miss, so a result of 0 alone cannot tell them apart.
    EXPECT_EQ(GetShaderIndex("missing"), 0);
    RunCfg("shader sky\n{\n}\n");
    // "sky" comes after the two "water" lists, at index 2.
    EXPECT_EQ(GetShaderIndex("sky"), 2);

    std::string tooLong = "shader long\n{\n";
    for (int i = 0; i < kShaderLineCapacity + 1; ++i) tooLong += "render_model\n";
    EXPECT_HALT(RunCfg(tooLong), "Shader command list too long.");
    CloseDefinitionBlock();
}

// With the count forced to capacity, the header is refused with a logged error. The whole block,
// nested braces included, is skipped, so the procedure that follows still parses.
TEST_F(DefinitionBlocks, FullTablesRefuseTheHeaderAndSwallowTheBlock) {
    Shaders.count = kShaderCapacity;
    RunCfg("shader extra\n{\nrender_model\n}\nprocedure after\n{\n}\n");
    EXPECT_EQ(Shaders.count, kShaderCapacity);
    EXPECT_NE(FindProcedure("after", 0), 0);

    Actions.count = kActionCapacity;
    RunCfg("action extra\n{\n-looped\n{\nmove 1\n}\n}\nprocedure later\n{\n}\n");
    EXPECT_EQ(Actions.count, kActionCapacity);
    EXPECT_NE(FindProcedure("later", 0), 0);
    const std::vector<std::string> errors = ErrorLogLines();
    // Each refused header logs exactly one line, in order.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Too many shader lists: extra");
    EXPECT_EQ(errors[1], "Too many actions: extra");
}

// The header's parenthesised "sector:group" becomes thread 0's lowered names. Option lines set
// flags wherever they appear and are not compiled, and time 1.5 is stored as 1500 ms while
// duration stays at its default.
TEST_F(DefinitionBlocks, ActionSectionsOptionsAndTimes) {
    RunCfg("action Door(Hall:Left Wing)\n{\n-started\n{\n}\n{\nmove 1\ntime 1.5\n-looped\n}\n{\nwait 2\n}\n}\n"
           "gameaction patrol(ignored)\n{\n-looped\n{\ntime 2\n}\n}\n");
    ASSERT_EQ(Actions.count, 1);
    const Action& door = Actions.records[0];
    EXPECT_STREQ(door.name, "door");
    EXPECT_STREQ(door.threads[0].sectorName, "hall");
    EXPECT_STREQ(door.threads[0].groupName, "left wing");
    EXPECT_EQ(door.flags, kActionStarted | kActionLooped);
    EXPECT_EQ(door.duration, kActionDefaultDuration);
    EXPECT_EQ(door.sectionCount, 3);
    ASSERT_GE(door.sections.count, 3);
    EXPECT_EQ(door.sections.data[0].lineCount, 0);  // an empty first section stays empty
    EXPECT_EQ(door.sections.data[1].lineCount, 2);  // the option line is not compiled
    EXPECT_EQ(door.sections.data[1].timeMs, 1500);
    EXPECT_EQ(door.sections.data[2].lineCount, 1);

    // The parameter text of a game action header is not used. Its section compiles the time line
    // but keeps timeMs at 0.
    ASSERT_EQ(GameActionDefs.count, 1);
    const GameActionDef& patrol = GameActionDefs.records[0];
    EXPECT_STREQ(patrol.name, "patrol");
    EXPECT_EQ(patrol.flags, kActionLooped);
    EXPECT_EQ(patrol.sections.data[0].lineCount, 1);
    EXPECT_EQ(patrol.sections.data[0].timeMs, 0);  // game actions keep no section time

    // Cut off by the end of its file: not counted.
    RunCfg("action open\n{\n{\nmove 1\n");
    EXPECT_EQ(Actions.count, 1);

    std::string sections = "action many\n{\n";
    for (int i = 0; i < kActionSectionLimit + 1; ++i) sections += "{\n}\n";
    EXPECT_HALT(RunCfg(sections), "Too many sections in action: many");
    CloseDefinitionBlock();
    std::string lines = "gameaction busy\n{\n{\n";
    for (int i = 0; i < kActionSectionLines + 1; ++i) lines += "wait 1\n";
    EXPECT_HALT(RunCfg(lines), "Too many lines in game action section: busy");
    CloseDefinitionBlock();
}

// Five appends to an empty array end at capacity 8. ResizeSectionArray down to 2 keeps the first
// entries, and FreeSectionArray nulls data.
TEST_F(DefinitionBlocks, SectionArrayGrowsByDoubling) {
    ActionSectionArray array{};
    ActionSection section{};
    for (int i = 0; i < 5; ++i) {
        section.timeMs = i;
        AppendSection(array, section);
    }
    EXPECT_EQ(array.capacity, 8);
    EXPECT_EQ(array.count, 5);
    EXPECT_EQ(array.data[4].timeMs, 4);
    ResizeSectionArray(array, 2, true);
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(array.data[1].timeMs, 1);
    FreeSectionArray(array);
    EXPECT_EQ(array.data, nullptr);
}

} // namespace
