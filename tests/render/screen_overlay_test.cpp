#include "screen_2d_fixture.h"

#include "net/net.h"
#include "render/scene_local.h"
#include "render/sector_fixture.h"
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

// With "d.showportalproc" the column names the camera's sector, then each further sector the
// portal walk listed, one row of 16 pixels each, marking the ones drawn clipped to their
// portal; every line has its black shadow a pixel down and right.
TEST_F(ScreenOverlayTest, TheSectorInspectorListsTheSectorsSeenThroughPortals) {
    test::ClearSectorRecords();
    SectorCount = 3;
    const char* names[] = {"hall", "workshop", "tower"};
    for (int i = 0; i < 3; ++i) std::snprintf(Sectors[i].name, sizeof Sectors[i].name, "%s", names[i]);
    test::OneFileWithCameraInPieceZero(3);
    SRL.count = 3;
    SRL.entries[1] = 1;
    SRL.entries[2] = 2;
    SectorViews[2].portalMark = 1;
    DebugVars.showportalproc = 1;
    DrawStatistics();
    struct Case {
        const char* text;
        float y;
    } cases[] = {{"SECTOR: hall", 90.0f}, {" PORTALS TO: workshop", 106.0f}, {" PORTALS TO: tower clipped", 122.0f}};
    for (const Case& c : cases) {
        std::vector<RecordedQuad> shadow, line;
        for (const gfx::DrawSnapshot* d : Draws())
            if (TextOf(*d) == c.text) (QuadsOf(*d).at(0).colour == 0xFF000000u ? shadow : line) = QuadsOf(*d);
        ASSERT_FALSE(line.empty()) << c.text;
        ASSERT_FALSE(shadow.empty()) << c.text;
        EXPECT_FLOAT_EQ(line[0].x0, 10.0f) << c.text;
        EXPECT_FLOAT_EQ(line[0].y0, c.y) << c.text;
        EXPECT_EQ(line[0].colour, 0xFF30FF10u) << c.text;
        EXPECT_FLOAT_EQ(shadow[0].x0, 11.0f) << c.text;
        EXPECT_FLOAT_EQ(shadow[0].y0, c.y + 1.0f) << c.text;
    }
    EXPECT_FALSE(Shown(" PORTALS TO: workshop clipped"));
    // Off, or with the camera in no sector, none of it.
    for (int off : {0, 1}) {
        DebugVars.showportalproc = off ? 1 : 0;
        CameraLocation.sector = off ? -1 : 0;
        Clear();
        DrawStatistics();
        EXPECT_EQ(LineY("SECTOR:"), -1.0f);
        EXPECT_EQ(LineY(" PORTALS TO:"), -1.0f);
    }
    DebugVars.showportalproc = 0;
    test::ClearSectorRecords();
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

// The AI lines show the character update's times: the whole update, its sight traces and its
// surface gathering.
TEST_F(ScreenOverlayTest, StepPercentagesAreTakenOnTheTick) {
    FrameTime.dt = 0.05f;
    FrameTime.tick200 = 1.0f;
    CharacterCounters.updateMs = 10.0;
    CharacterCounters.traceMs = 2.5;
    CharacterCounters.gatherMs = 5.0;
    DrawStatistics();
    EXPECT_TRUE(Shown("AI:           20.0 %"));
    EXPECT_TRUE(Shown("AI_Trace:     5.0 %"));
    EXPECT_TRUE(Shown("AI_Collision: 10.0 %"));
    FrameTime.tick200 = 0.0f;
    CharacterCounters.updateMs = 40.0;
    Clear();
    DrawStatistics();
    EXPECT_TRUE(Shown("AI:           20.0 %"));
    // The frame clock's reset clears the counters for a frame without an update.
    ResetFrameStatistics();
    EXPECT_EQ(CharacterCounters.updated, 0);
    EXPECT_EQ(CharacterCounters.updateMs, 0.0);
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

// The throw's charge bar sits below the middle of the screen, from x 440 of the 1024-wide
// screen, half full at half charge.
TEST_F(ScreenOverlayTest, ThrowChargeBarSitsBelowTheMiddle) {
    const float saved = ServerPlayers[0].throwCharge;
    ServerPlayers[0].throwCharge = 0.5f;
    DrawOverlayBars();
    ServerPlayers[0].throwCharge = saved;
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto quads = QuadsOf(*draws[0]);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].x0, 440.0f);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 160.0f);
    EXPECT_EQ(quads[1].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(quads[1].x0, quads[0].x0);
    EXPECT_FLOAT_EQ(quads[1].x1 - quads[1].x0, 80.0f);
}

} // namespace
