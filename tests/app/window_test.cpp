#include <gtest/gtest.h>

#include <cstdlib>

#include "core/core.h"
#include "app/run_state.h"
#include "app/startup.h"
#include "app/window.h"
#include "render/render.h"
#include "platform/platform.h"

namespace {

TEST(Gamma, RampFollowsGammaAndBrightness) {
    struct Case {
        int32_t gamma, brightness;
        uint16_t first, second, last;
    } cases[] = {
        {0, 0, 0, 256, 255 * 256},
        {-255, 0, 0, 1, 255},
        {0, 255, 32640, 32896, 65535},
        {255, 0, 0, 511, 65535},
        {0, -255, 0, 0, 65280 - 32640},
    };
    for (const Case& c : cases) {
        VideoVars.gamma = c.gamma;
        VideoVars.brightness = c.brightness;
        ApplyGamma();
        EXPECT_EQ(GammaRamp.channels[0][0], c.first) << c.gamma << "/" << c.brightness;
        EXPECT_EQ(GammaRamp.channels[1][1], c.second) << c.gamma << "/" << c.brightness;
        EXPECT_EQ(GammaRamp.channels[2][255], c.last) << c.gamma << "/" << c.brightness;
        EXPECT_EQ(GammaRamp.gamma, c.gamma);
        EXPECT_EQ(GammaRamp.brightness, c.brightness);
    }
    VideoVars.gamma = VideoVars.brightness = 0;
}

TEST(ScreenSize, DerivesCentresProjectionViewportAndConsoleHeight) {
    ApplyScreenSize(800, 600);
    EXPECT_EQ(ScreenSize.centreX, 400);
    EXPECT_EQ(ScreenSize.centreY, 300);
    EXPECT_FLOAT_EQ(ScreenSize.maxX, 799.0f);
    EXPECT_FLOAT_EQ(ScreenSize.maxY, 599.0f);
    EXPECT_FLOAT_EQ(CameraProjection.x, 500.0f);
    EXPECT_FLOAT_EQ(CameraProjection.y, 600.0f * 1.3333f / 800.0f * 500.0f);
    EXPECT_EQ(VideoVars.sx, 800);
    EXPECT_EQ(VideoVars.sy, 600);
    EXPECT_EQ(ConsoleState.fullHeight, 600);

    ApplyScreenSize(0, 0);  // no device yet: nothing changes
    EXPECT_EQ(VideoVars.sx, 800);
}

// The user moved the window and later resized it; a new video mode (a resize, "v.sx", the
// device restart an area load or a focus change brings), a lost focus and a window made
// again for "g.restart" all leave it where the user put it, at the size asked.
TEST(ScreenSize, TheWindowStaysWhereTheUserPutIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", 1024, 768));
    AppRun.appActive = platform::MainWindowActive();  // no activation change in this test
    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_TRUE(platform::GetMainWindowRect(x, y, width, height));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    platform::MoveMainWindow(200, 150);

    ApplyScreenSize(800, 600);
    platform::GetMainWindowRect(x, y, width, height);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    platform::WindowMessage lost;
    lost.kind = platform::MessageKind::Activate;
    lost.code = 0;
    WindowProc(lost);
    platform::GetMainWindowRect(x, y, width, height);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(width, 800);

    platform::DestroyMainWindow();
    ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", VideoVars.sx, VideoVars.sy));
    platform::GetMainWindowRect(x, y, width, height);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    // Later tests find the window and its queue as a fresh program has them.
    platform::MoveMainWindow(0, 0);
    platform::DestroyMainWindow();
    platform::WindowMessage out;
    while (platform::PollMessage(out)) {
    }
    AppRun.appActive = false;
}

TEST(CommandLine, StartPlaceAndMapSwitch) {
    char prog[] = "kestrovar", x[] = "x=10", map[] = "-map", none[] = "nowhere", y[] = "y=2.5", last[] = "-map";
    char* argv[] = {prog, x, map, none, y, last};
    ScanCommandLine(6, argv);
    EXPECT_EQ(AppRun.mapStartPending, 1);
    ExternalStartPlace = StartPlaceRecord{};
    ProcessCommandLine(6, argv);
    EXPECT_EQ(AppRun.mapStartPending, 0);
    EXPECT_EQ(ExternalStartPlace.flag, 1);
    EXPECT_FLOAT_EQ(ExternalStartPlace.x, 5120.0f);
    EXPECT_FLOAT_EQ(ExternalStartPlace.z, 1280.0f);

    // A key anywhere in the argument reads the number from its third character on.
    char both[] = "y=3x=9";
    char* argv2[] = {prog, both};
    ExternalStartPlace = StartPlaceRecord{};
    ProcessCommandLine(2, argv2);
    EXPECT_FLOAT_EQ(ExternalStartPlace.x, 1536.0f);
    EXPECT_FLOAT_EQ(ExternalStartPlace.z, 1536.0f);
    ExternalStartPlace = StartPlaceRecord{};
}

} // namespace
