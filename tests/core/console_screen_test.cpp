/*
 * Tests the console's line editor and its slide animation. LineEditor registers a probe command
 * that records each call in gRan, clears the input line and opens the console. List puts "probe"
 * ahead of the given names, and Type feeds each character to ConsoleKeyInput. The tests also send
 * control codes directly: 8 deletes, 13 runs the line, 9 completes, 11 and 12 walk the history,
 * and 10 and 7 take from the suggestion. ConsoleSlide starts from an empty ConsoleState with a
 * 600-pixel screen and no loaded world.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/console_command.h"
#include "core/console_fixture.h"
#include "core/console_screen.h"
#include "core/console_vars.h"
#include "net/net.h"

namespace {

using test::ConsoleTest;

std::vector<std::string> gRan;
// A null value records the bare name, so a call without an argument can be told from one with an
// argument.
void Probe(const char* name, const char* value) { gRan.push_back(value ? std::string(name) + " " + value : name); }

class LineEditor : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        gRan.clear();
        std::memset(ConsoleInputLine, 0, sizeof ConsoleInputLine);
        RegisterConsoleCommand("probe", Probe);
        ConsoleState.open = 1;
    }
    void List(const std::vector<std::string>& names) {
        ConsoleCommandNames.count = 1;
        std::vector<std::string> all = {"probe"};
        all.insert(all.end(), names.begin(), names.end());
        // With "probe" first, suggestions are 1-based indexes into this list: "pro" gives 1, and
        // with r.view and r.sky after it the prefix "r." gives 2.
        ListCommands(all);
    }
    void Type(const std::string& text) {
        for (char c : text) ConsoleKeyInput(static_cast<unsigned char>(c));
    }
    void Retype(const std::string& text) {
        ConsoleInputLine[0] = '\0';
        Type(text);
    }
    std::string Line() const { return ConsoleInputLine; }
};

TEST_F(LineEditor, PrintingKeepsTheNewestSixtyTwoLines) {
    for (int i = 0; i < 70; ++i) ConsolePrint(("line " + std::to_string(i)).c_str());
    EXPECT_STREQ(ConsoleLines[0], "line 69");
    EXPECT_STREQ(ConsoleLines[61], "line 8");
    EXPECT_EQ(ConsoleLines[62][0], '\0');
    EXPECT_EQ(ConsoleLines[63][0], '\0');
    ConsoleSetLine(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(ConsoleLines[0]), 127u);
    EXPECT_STREQ(ConsoleLines[1], "line 68");
}

TEST_F(LineEditor, TypesDeletesAndKeepsTheLimit) {
    List({});
    // Backtick and tilde are not entered, so these five keys leave three characters.
    Type("ab`~c");
    EXPECT_EQ(Line(), "abc");
    ConsoleKeyInput(8);
    EXPECT_EQ(Line(), "ab");
    // Deleting on an already empty line changes nothing.
    ConsoleKeyInput(8), ConsoleKeyInput(8), ConsoleKeyInput(8);
    EXPECT_EQ(Line(), "");
    // These codes insert nothing.
    ConsoleKeyInput(31), ConsoleKeyInput(200), ConsoleKeyInput(27);
    EXPECT_EQ(Line(), "");
    // The line stops growing at 127 characters.
    Type(std::string(130, 'z'));
    EXPECT_EQ(Line().size(), 127u);

    // Closed, the editor takes nothing.
    Retype("");
    ConsoleState.open = 0;
    Type("abc");
    ConsoleKeyInput(13);
    EXPECT_EQ(Line(), "");
}

TEST_F(LineEditor, EnterExecutesWithEchoAndFillsTheHistoryOnce) {
    List({});
    Type("probe 1");
    // Enter runs the line, empties it and clears the suggestion.
    ConsoleKeyInput(13);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(ConsoleState.suggestion, 0);
    Type("probe 1");
    ConsoleKeyInput(13);
    // Both runs happen, but the repeated line is stored in the history only once.
    EXPECT_EQ(gRan, (std::vector<std::string>{"probe 1", "probe 1"}));
    EXPECT_STREQ(ConsoleHistory[0], "probe 1");
    EXPECT_EQ(ConsoleHistory[1][0], '\0');

    // Only a repeat of the newest entry is dropped: probe 1 after probe 2 is stored again, with
    // index 0 the newest.
    Type("probe 2");
    ConsoleKeyInput(13);
    Type("probe 1");
    ConsoleKeyInput(13);
    EXPECT_STREQ(ConsoleHistory[0], "probe 1");
    EXPECT_STREQ(ConsoleHistory[1], "probe 2");
    EXPECT_STREQ(ConsoleHistory[2], "probe 1");
}

TEST_F(LineEditor, UpAndDownWalkTheHistory) {
    List({});
    // Fills 62 history entries; a cursor of -1 means no entry is selected.
    for (int i = 0; i <= 61; ++i) std::snprintf(ConsoleHistory[i], kConsoleLineSize, "h%d", i);
    ConsoleState.historyCursor = -1;
    ConsoleKeyInput(12);  // nothing selected: Down does nothing
    EXPECT_EQ(ConsoleState.historyCursor, -1);
    // Up moves to older entries and Down to newer ones; Down from entry 0 empties the line and
    // sets the cursor back to -1.
    ConsoleKeyInput(11);
    EXPECT_EQ(Line(), "h0");
    ConsoleKeyInput(11);
    EXPECT_EQ(Line(), "h1");
    ConsoleKeyInput(12);
    EXPECT_EQ(Line(), "h0");
    ConsoleKeyInput(12);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(ConsoleState.historyCursor, -1);
    // Starting from -1, 61 Up presses land on entry 60.
    for (int i = 0; i < 61; ++i) ConsoleKeyInput(11);
    EXPECT_EQ(ConsoleState.historyCursor, 60);
    EXPECT_EQ(Line(), "h60");
    // The history line becomes the edit line and gets its own suggestion.
    std::strcpy(ConsoleHistory[59], "pro");
    ConsoleKeyInput(12);
    EXPECT_EQ(Line(), "pro");
    EXPECT_EQ(ConsoleState.suggestion, 1);
}

TEST_F(LineEditor, TabCompletesFromTheNameList) {
    struct Case {
        std::vector<std::string> names;
        const char* typed;
        const char* line;
        std::vector<std::string> printed;
    } cases[] = {
        {{"r.sky", "r.skybox", "r.skyplane", "r.view"}, "r.s", "r.sky",
         {"===================", "    r.sky", "    r.skybox", "    r.skyplane"}},
        // An exact name found while growing keeps the first name's next character.
        {{"r.skybox", "r.sky", "r.skyplane", "r.view"}, "r.s", "r.skyb", {"===================", "    r.skybox"}},
        {{"abc", "abd"}, "ab", "ab", {"===================", "    abc", "    abd"}},
        {{"g.start1", "g.start2", "g.speed"}, "g.st", "g.start", {"===================", "    g.start1", "    g.start2"}},
        {{"r.view", "r.sky"}, "r.v", "r.view", {}},
        {{"r.view"}, "zz", "zz", {}},
        {{"r.view"}, "", "", {}},
    };
    for (const Case& c : cases) {
        List(c.names);
        // Clearing the buffer lets NewConsoleLines show only what this Tab printed.
        std::memset(ConsoleLines, 0, sizeof ConsoleLines);
        Retype(c.typed);
        ConsoleKeyInput(9);
        EXPECT_EQ(Line(), c.line) << c.typed;
        EXPECT_EQ(NewConsoleLines(), c.printed) << c.typed;
    }
}

TEST_F(LineEditor, RightTakesOneCharacterAndEndTheWholeName) {
    List({"r.view", "r.sky"});
    Type("r.");
    EXPECT_EQ(ConsoleState.suggestion, 2);
    // Right copies the next character of the suggested name, End copies the rest, and at the full
    // name Right adds nothing.
    ConsoleKeyInput(10);
    EXPECT_EQ(Line(), "r.v");
    ConsoleKeyInput(10);
    EXPECT_EQ(Line(), "r.vi");
    ConsoleKeyInput(7);
    EXPECT_EQ(Line(), "r.view");
    ConsoleKeyInput(10);
    EXPECT_EQ(Line(), "r.view");
    // With nothing typed there is nothing to take.
    Retype("");
    ConsoleState.suggestion = 0;
    ConsoleKeyInput(10);
    ConsoleKeyInput(7);
    EXPECT_EQ(Line(), "");

    // A suggestion left over from a longer name list is no suggestion.
    Type("r.");
    ConsoleState.suggestion = ConsoleCommandNames.count + 5;
    // End recomputes a suggestion past the list's count instead of using it: nothing is taken this
    // time, and the suggestion becomes 2 for r.view.
    ConsoleKeyInput(7);
    EXPECT_EQ(Line(), "r.");
    EXPECT_EQ(ConsoleState.suggestion, 2);
}

class ConsoleSlide : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleState = {};
        VideoVars.sy = 600;
        NetSession.worldLoaded = 0;
    }
    void TearDown() override {
        ConsoleState = {};
        NetSession.worldLoaded = 0;
    }
};

TEST_F(ConsoleSlide, OpensAndClosesSixtyPixelsAFrame) {
    ConsoleState.slideDirection = 1;
    // Each step moves 60 pixels, and open is set on the first opening step; ten steps reach the
    // 600-pixel full height and stop the slide.
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 60);
    EXPECT_EQ(ConsoleState.open, 1);
    for (int i = 0; i < 9; ++i) StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 600);
    EXPECT_EQ(ConsoleState.slideDirection, 0);

    // Loading a world shortens it; the open console follows.
    NetSession.worldLoaded = 1;
    // With sy at 600 the shortened full height is 450, and the open console drops to it in a
    // single step.
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 450);

    // The first closing step already clears open.
    ConsoleState.slideDirection = -1;
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 390);
    EXPECT_EQ(ConsoleState.open, 0);
    // Six more steps take 390 down to 30; the seventh stops at 0 rather than going below.
    for (int i = 0; i < 7; ++i) StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 0);
    EXPECT_EQ(ConsoleState.slideDirection, 0);
    EXPECT_EQ(ConsoleState.open, 0);
}

TEST_F(ConsoleSlide, SnapsAndCutsToTheFullHeight) {
    ConsoleState.fullHeight = 600;
    ConsoleState.height = 200;  // partly open and still: snaps
    // A still console at 200 of 600 jumps straight to 600.
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 600);
    VideoVars.sy = 300;  // a smaller mode cuts a console that was not at the old full height
    ConsoleState.height = 500;
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 300);

    // Without a video mode the full height is 0; a hidden console stays hidden.
    ConsoleState = {};
    VideoVars.sy = 0;
    StepConsoleSlide(NetSession.worldLoaded != 0);
    VideoVars.sy = 600;
    StepConsoleSlide(NetSession.worldLoaded != 0);
    EXPECT_EQ(ConsoleState.height, 0);
    EXPECT_EQ(ConsoleState.open, 0);
}

} // namespace
