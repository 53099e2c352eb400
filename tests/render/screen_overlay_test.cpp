#include "screen_2d_fixture.h"

#include "net/net.h"
#include "sim/sim.h"

namespace {

class ScreenOverlayTest : public Screen2DTest {
protected:
    void SetUp() override {
        Screen2DTest::SetUp();
        OverlayStats = OverlayStatsRecord{};
        VideoVars.sx = 1024;
        VideoVars.sy = 768;
    }
    // The top edge of the first text drawn that begins with `prefix`; -1 when none.
    static float LineY(const char* prefix, float* x = nullptr) {
        for (const gfx::DrawSnapshot* d : Draws())
            if (TextOf(*d).rfind(prefix, 0) == 0) {
                if (x) *x = QuadsOf(*d).at(0).x0;
                return QuadsOf(*d).at(0).y0;
            }
        return -1.0f;
    }
    static bool Shown(const std::string& text) {
        for (const gfx::DrawSnapshot* d : Draws())
            if (TextOf(*d) == text) return true;
        return false;
    }
};

TEST_F(ScreenOverlayTest, LayersComeInOrderMessagesStatisticsConsole) {
    addmessage("hello", 0xFFFFFFFFu);
    DebugVars.showstats = 1;
    ConsoleState.height = 100;
    ConsoleState.fullHeight = 768;
    DrawScreenOverlay();
    const auto draws = Draws();
    ASSERT_GT(draws.size(), 4u);
    EXPECT_EQ(TextOf(*draws[1]), "hello");
    EXPECT_EQ(TextOf(*draws[2]), "DirectX 9.0");
    float x = 0;
    EXPECT_FLOAT_EQ(LineY("DirectX", &x), 11.0f);
    EXPECT_FLOAT_EQ(x, 1024.0f - 120.0f);
    // The console's background follows everything else.
    size_t background = 0;
    for (size_t i = 0; i < draws.size(); ++i)
        if ((QuadsOf(*draws[i]).at(0).colour & 0xFFFFFF) == 0x808080 && QuadsOf(*draws[i]).at(0).v1 == 0.0f)
            background = i;
    EXPECT_GT(background, 30u);
    EXPECT_EQ(TextOf(*draws[background + 1]), ">");

    Shutdown3DHardware();
    Clear();
    DrawScreenOverlay();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ScreenOverlayTest, FrameRateAveragesOverATenthOfASecond) {
    FrameTime.dt = 0.02f;
    for (int i = 0; i < 6; ++i) {
        Clear();
        DrawStatistics();
    }
    EXPECT_TRUE(Shown("FPS: 50")) << OverlayStats.fps;
    EXPECT_TRUE(Shown("msc: 20.0"));
}

TEST_F(ScreenOverlayTest, ConditionalLinesMoveTheColumn) {
    struct Case {
        int32_t realshadows, characters, physics;
        float processing, render;
    } cases[] = {
        // Processing, 26 down to "AI", 13 + 13 + 26 to "Sec.Trace", six lines of 13, the
        // physics line, then the title 13 further down.
        {0, 0, 1, 128, 128 + 26 + 52 + 13 * 6 + 13 + 13},
        {1, 0, 1, 141, 141 + 26 + 52 + 13 * 6 + 13 + 13},
        {1, 3, 1, 154, 154 + 26 + 52 + 13 * 6 + 13 + 13},
        {0, 0, 0, 128, 128 + 26 + 52 + 13 * 6 + 13},
    };
    const int32_t characters = CharacterCount;
    for (const Case& c : cases) {
        RenderVars.realshadows = c.realshadows;
        CharacterCount = c.characters;
        DebugVars.physics = c.physics;
        Clear();
        DrawStatistics();
        EXPECT_FLOAT_EQ(LineY("Processing Time"), c.processing) << c.realshadows << c.characters;
        EXPECT_FLOAT_EQ(LineY("Render Time"), c.render) << c.physics;
        EXPECT_EQ(LineY("vol: ") >= 0.0f, c.realshadows != 0);
    }
    CharacterCount = characters;
    EXPECT_TRUE(Shown("terrain"));
}

TEST_F(ScreenOverlayTest, StepPercentagesAreTakenOnTheTick) {
    FrameTime.dt = 0.05f;
    FrameTime.tick200 = 1.0f;
    FrameStepSeconds[kStepAi] = 0.01f;
    DrawStatistics();
    EXPECT_TRUE(Shown("AI:           20.0 %"));
    FrameTime.tick200 = 0.0f;
    FrameStepSeconds[kStepAi] = 0.04f;
    Clear();
    DrawStatistics();
    EXPECT_TRUE(Shown("AI:           20.0 %"));
}

// The traces' sector pass shows its time of the frame on "Sec.Trace"; the frame clock's
// reset clears it for the next frame.
TEST_F(ScreenOverlayTest, TheSectorTraceLineShowsTheSectorPassUntilTheFrameClears) {
    FrameTime.dt = 0.0625f;
    FrameTime.tick200 = 1.0f;
    SectorTraceSeconds = 0.015625f;
    DrawStatistics();
    EXPECT_TRUE(Shown("Sec.Trace:     25.0 % 15"));
    ResetFrameStatistics();
    EXPECT_EQ(SectorTraceSeconds, 0.0f);
    Clear();
    DrawStatistics();
    EXPECT_TRUE(Shown("Sec.Trace:     0.0 % 0"));
    FrameTime.tick200 = 0.0f;
}

TEST_F(ScreenOverlayTest, ProgressBarFillsItsShare) {
    AddFloatVar("progress_time = 10");
    AddFloatVar("progress_curtime = 2.5");
    DrawOverlayBars();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto quads = QuadsOf(*draws[0]);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].colour, 0x5010A0A0u);
    EXPECT_FLOAT_EQ(quads[0].x0, 360.0f);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 320.0f);
    EXPECT_EQ(quads[1].colour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(quads[1].x1 - quads[1].x0, 80.0f);

    ScriptFloatVars.values[GetVarIndex("progress_curtime")] = 10.0f;
    Clear();
    DrawOverlayBars();
    EXPECT_TRUE(Draws().empty());
}

// The throw's charge bar sits centred below the middle of the screen, half full at half charge.
TEST_F(ScreenOverlayTest, ThrowChargeBarIsCentred) {
    const float saved = ServerPlayers[0].throwCharge;
    ServerPlayers[0].throwCharge = 0.5f;
    DrawOverlayBars();
    ServerPlayers[0].throwCharge = saved;
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto quads = QuadsOf(*draws[0]);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ((quads[0].x0 + quads[0].x1) / 2.0f, 512.0f);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 160.0f);
    EXPECT_EQ(quads[1].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(quads[1].x0, quads[0].x0);
    EXPECT_FLOAT_EQ(quads[1].x1 - quads[1].x0, 80.0f);
}

} // namespace
