#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::FindLine;

// Asserts that `expected` appear in this order in the log.
void ExpectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    int at = 0;
    for (const std::string& line : expected) {
        int found = FindLine(log, line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line;
        at = found + 1;
    }
}

TEST(Program, StartsRunsFramesAndQuitsInOrder) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "quit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectInOrder(tree.RenderLog(), {
        "EXECUTE: data\\scripts\\init.cfg",
        "EXECUTE: data\\scripts\\_list.cfg",
        "Scripts compiled: 35",  // the demo's hooks, with its quick save and load and the blows
        // with the demo's "video.offscreen", "tour_frame", the controls' three, the blows' six
        // and the camera hook's four
        "Vars alocated   : 273+6",
        "Init Engine: Ok.",
        "Loading common resources...",
        "...Done.",
        "EXECUTE: autoexec.cfg",
        "EXECUTE: quit",
        "CPU info:",
        "Window created.",
        "Entering messages loop.",
        "Game normal shutdown.",
        "upload_tex_time = 0",
        "upload_tex_cnt = 0",
    });
    EXPECT_EQ(tree.Read("data/history.bin").size(), 4u + 8192u);
    EXPECT_FALSE(tree.Exists("errors.log"));
}

TEST(Program, RunsFramesUntilAQueuedQuit) {
    e2e::DataTree tree;
    // The frame runs "pre_command" once it is set: the quit arrives from inside a frame.
    tree.Write("autoexec.cfg", "pre_command quit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    ExpectInOrder(tree.RenderLog(), {"Entering messages loop.", "NeedRVM passed.", "NeedRDI passed.",
                                     "EXECUTE: quit", "Game normal shutdown."});
}

TEST(Program, RestartBuildsANewWindowLifetime) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "pre_command exec first\n");
    tree.Write("first.cfg", "pre_command exec second\ng.restart\n");
    tree.Write("second.cfg", "quit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    ExpectInOrder(tree.RenderLog(), {"Window created.", "Entering messages loop.", "EXECUTE: g.restart",
                                     "Window created.", "Entering messages loop.", "NeedRVM passed.",
                                     "EXECUTE: quit", "Game normal shutdown."});
}

// A restart typed at the console: the new window lifetime gets its device and its mouse
// device back at its first frame, without waiting for the window to be activated again.
TEST(Program, ARestartTypedAtTheConsoleBringsTheMouseBack) {
    e2e::DataTree tree;
    e2e::RunResult run = e2e::RunWithInput(tree,
                                           "wait 5\n"
                                           "key `\n"
                                           "wait 2\n"
                                           "text bind \"F1\"->\"quit\"\n"
                                           "key Return\n"
                                           "text g.restart\n"
                                           "key Return\n"
                                           "wait 20\n"
                                           "key Escape\n"
                                           "wait 2\n"
                                           "key F1\n"
                                           "wait 600\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    const int restart = FindLine(log, "EXECUTE: g.restart");
    ASSERT_GE(restart, 0);
    const int lifetime = FindLine(log, "Entering messages loop.", restart);
    ASSERT_GE(lifetime, 0);
    const int device = FindLine(log, "NeedRVM passed.", lifetime);
    ASSERT_GE(device, 0);
    const int mouse = FindLine(log, "NeedRDI passed.", device);
    ASSERT_GE(mouse, 0);
    EXPECT_EQ(FindLine(log, "== Init DirectInput ===", mouse), mouse + 1);
    EXPECT_EQ(FindLine(log, "lpdiMouse->SetCooperativeLevel: Ok.", mouse), mouse + 5);
    const int quit = FindLine(log, "EXECUTE: quit", mouse);
    ASSERT_GE(quit, 0);
    EXPECT_GE(FindLine(log, "Game normal shutdown.", quit), 0);
}

// The restarts in the start-up configuration, before any window exists: each says it has
// nothing to restart, and the program goes on to make its window once and run until the
// frame's own "quit" (a "g.restart" there used to read as a quit, a "v.restart" stopped the
// program failing the video mode).
TEST(Program, RestartsBeforeTheFirstWindowAreRefusedAndTheProgramRuns) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "g.restart\nv.restart\npre_command exec later\n");
    tree.Write("later.cfg", "quit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    ExpectInOrder(log, {"g.restart: no window yet; the first one takes these settings.",
                        "v.restart: no window yet; the first one takes these settings.", "Window created.",
                        "Entering messages loop.", "NeedRVM passed.", "EXECUTE: quit", "Game normal shutdown."});
    EXPECT_EQ(std::count(log.begin(), log.end(), "Window created."), 1);
    EXPECT_EQ(tree.Read("errors.log").find("Cant set video mode"), std::string::npos);
}

TEST(Program, SecondInstanceIsTurnedAway) {
    e2e::DataTree tree;
    pid_t first = tree.Start();
    // Wait until the first instance runs its frames.
    ASSERT_TRUE(e2e::WaitWhileRunning(first, [&] { return e2e::FindLine(tree.RenderLog(), "Entering messages loop.") >= 0; }));

    e2e::DataTree other;  // a second tree only to run from; the lock is the first tree's
    e2e::RunResult second = tree.Run();
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("Kestrovar has already launched."), std::string::npos) << second.err;

    kill(first, SIGTERM);  // a close request: the first instance ends in order
    e2e::RunResult firstRun = tree.Wait(first);
    EXPECT_FALSE(firstRun.timedOut);
    EXPECT_EQ(firstRun.status, 0);
    EXPECT_GE(e2e::FindLine(tree.RenderLog(), "Game normal shutdown."), 0);
}

TEST(Program, FatalHaltLogsAndExitsWithFailure) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "quit Something broke %s %n\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> log = tree.RenderLog();
    EXPECT_GE(FindLine(log, "ABNORMAL_HALT: Something broke %s %n"), 0);
    EXPECT_LT(FindLine(log, "Window created."), 0);
    EXPECT_NE(run.err.find("Something broke %s %n"), std::string::npos);
    EXPECT_FALSE(tree.Exists("data/history.bin"));  // a halt writes no history
}

TEST(Program, CommandLineParametersAreLogged) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", "quit\n");
    e2e::RunResult run = tree.Run({"x=10", "-map", "nowhere", "y=2"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> log = tree.RenderLog();
    int x = FindLine(log, "Process param: x=10");
    ASSERT_GE(x, 0);
    EXPECT_EQ(FindLine(log, "Process param: -map", x), x + 1);
    // The map command runs its lines between them; the area name is not a parameter.
    EXPECT_GT(FindLine(log, "Process param: y=2", x), x + 1);
    EXPECT_LT(FindLine(log, "Process param: nowhere"), 0);
}

} // namespace
