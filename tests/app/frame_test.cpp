#include <gtest/gtest.h>

#include "core/core.h"
#include "app/frame.h"
#include "net/net.h"

namespace {

struct FrameTimeFixture : ::testing::Test {
    void SetUp() override {
        FrameTime = FrameTimeRecord{};
        DebugVars.timescale = 1.0f;
        RenderVars.forcedfps = 0;
    }
    void TearDown() override {
        DebugVars.timescale = 1.0f;
        RenderVars.forcedfps = 0;
    }
};

TEST_F(FrameTimeFixture, ClampsScalesAndForcesTheFrameTime) {
    struct Case {
        const char* what;
        double lap;
        float timescale;
        int32_t forcedfps;
        float dt;
        int32_t ms;
    } cases[] = {
        {"first frame of the process", 0.0, 1.0f, 0, 0.03f, 30},
        {"a normal frame", 0.016, 1.0f, 0, 0.016f, 16},
        {"a stall counts as 4 ms", 0.5, 1.0f, 0, 0.004f, 4},
        {"scaled past 0.2 s", 0.15, 2.0f, 0, 0.004f, 4},
        {"scaled", 0.05, 2.0f, 0, 0.1f, 100},
        {"a scale within 0.1 of 1 is ignored", 0.05, 1.05f, 0, 0.05f, 50},
        {"too short", 0.0002, 1.0f, 0, 0.001f, 1},
        {"forced 50 fps", 0.02, 1.0f, 50, 0.02f, 20},
        {"forced above 1000 fps", 0.004, 1.0f, 2000, 0.0f, 0},
        {"a negative forced rate is no forced rate", 0.016, 1.0f, -5, 0.016f, 16},
    };
    for (const Case& c : cases) {
        DebugVars.timescale = c.timescale;
        RenderVars.forcedfps = c.forcedfps;
        StepFrameTimeWithLap(c.lap);
        EXPECT_FLOAT_EQ(FrameTime.dt, c.dt) << c.what;
        EXPECT_EQ(FrameTime.ms, c.ms) << c.what;
    }
}

TEST_F(FrameTimeFixture, CountsFramesGameTimeAndTicks) {
    StepFrameTimeWithLap(0.0);  // 30 ms, game time restarts
    EXPECT_EQ(FrameTime.gameMs, 30);
    EXPECT_EQ(FrameTime.frameStartMs, 0);
    int tick200 = 0, tick1 = 0;
    for (int i = 0; i < 100; ++i) {  // 100 frames of 50 ms: 5 s
        StepFrameTimeWithLap(0.05);
        tick200 += FrameTime.tick200 == 1.0f;
        tick1 += FrameTime.tick1 == 1.0f;
    }
    EXPECT_EQ(FrameTime.frameCounter, 101);
    EXPECT_EQ(FrameTime.gameMs, 30 + 100 * 50);
    EXPECT_EQ(FrameTime.frameStartMs, 30 + 99 * 50);
    EXPECT_EQ(FrameTime.clockMs, 30 + 100 * 50);
    EXPECT_NEAR(FrameTime.clockSeconds, 5.03f, 1e-4f);
    EXPECT_GE(tick200, 24);
    EXPECT_LE(tick200, 25);
    EXPECT_EQ(tick1, 5);
}

// The worker takes exactly one physics step per frame that asks for one, and none while
// threading is off; with the flags raised the frame never runs ahead of the worker.
TEST(WorkerHandOff, OneStepPerFrameWhileThreading) {
    // A fresh frame clock and a server heard from now: the program's own client would otherwise
    // time its server out against a clock an earlier test ran forward, and stop the game.
    FrameTime = FrameTimeRecord{};
    NetSession = NetSessionRecord{};  // a local game: no session an earlier test left open
    NetSession.lastServerTime = 0;
    RunFlags.gameRunning = 1;
    NetSession.worldLoaded = 1;
    DebugVars.threading = 1;
    RunFlags.needRVM = RunFlags.needRDI = 0;
    StartWorkerThread();
    ASSERT_TRUE(WorkerThreadRunning());
    WaitForIdleWorker();
    uint32_t before = WorkerSync.steps.load();
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) RunFrame();
    EXPECT_EQ(WorkerSync.steps.load() - before, uint32_t(kFrames));

    DebugVars.threading = 0;
    WaitForIdleWorker();
    before = WorkerSync.steps.load();
    for (int i = 0; i < 10; ++i) RunFrame();
    EXPECT_EQ(WorkerSync.steps.load(), before);

    StopWorkerThread();
    EXPECT_FALSE(WorkerThreadRunning());
    RunFlags.gameRunning = 0;
    NetSession.worldLoaded = 0;
}

} // namespace
