#include <gtest/gtest.h>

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
