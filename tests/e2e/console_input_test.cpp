/*
 * Runs the program end to end, driving the console with scripted input or autoexec commands. It
 * then checks the render log for the executed commands in order and checks the console history
 * file. RunWithInput replays waits, key presses and typed text, and FindLine's third argument
 * starts each search after the previous match, so commands must have run in this order.
 */
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

using e2e::RunWithInput;

// The backquote key is pressed before typing. Tab after "bindloc" must complete it to "bindlock",
// the command the log expects. F1, bound to quit, must then end the run before the input's final
// wait runs out.
TEST(ConsoleInput, TypedLinesRunAndABoundKeyQuits) {
    e2e::DataTree tree;
    e2e::RunResult run = RunWithInput(tree,
                                      "wait 5\n"
                                      "key `\n"
                                      "wait 2\n"
                                      "text bind \"F1\"->\"quit\"\n"
                                      "key Return\n"
                                      "text bindloc\n"
                                      "key Tab\n"
                                      "key Return\n"
                                      "key Escape\n"
                                      "wait 2\n"
                                      "key F1\n"
                                      "wait 600\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> log = tree.RenderLog();
    int bind = e2e::FindLine(log, "EXECUTE: bind \"F1\"->\"quit\"");
    ASSERT_GE(bind, 0);
    int query = e2e::FindLine(log, "EXECUTE: bindlock", bind);
    ASSERT_GE(query, 0);
    int quit = e2e::FindLine(log, "EXECUTE: quit", query);
    ASSERT_GE(quit, 0);
    EXPECT_GE(e2e::FindLine(log, "Game normal shutdown.", quit), 0);

    // The typed lines are the history's newest, kept through "data\history.bin".
    std::string history = tree.Read("data/history.bin");
    // The file is 4 bytes followed by 8192 bytes of entries. The newest entry starts at offset 4
    // and the one before it 128 bytes further on.
    ASSERT_EQ(history.size(), 4u + 8192u);
    // The history keeps the completed "bindlock", not the typed "bindloc".
    EXPECT_EQ(std::string(history.c_str() + 4), "bindlock");
    EXPECT_EQ(std::string(history.c_str() + 4 + 128), "bind \"F1\"->\"quit\"");
}

// The demo's command list lets the console reach the boolean-cut switch; the script variables
// the engine declares are listed by their declaration.
TEST(ConsoleInput, TheCutSwitchAndThePlayerVariableAreReachable) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "d.boolmerge 1\ncur_player 3\nquit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    ASSERT_GE(e2e::FindLine(log, "EXECUTE: d.boolmerge 1"), 0);
    // A negative FindLine result means the line is absent, so neither command may be reported as
    // unknown.
    EXPECT_LT(e2e::FindLine(log, "Unknown command: d.boolmerge"), 0);
    EXPECT_LT(e2e::FindLine(log, "Unknown command: cur_player"), 0);
}

} // namespace
