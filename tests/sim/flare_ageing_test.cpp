// The flares' ageing after the lights: visibility by r.flares, the brightness following it and
// the removal of flares whose light has long gone and whose brightness has faded.
#include <gtest/gtest.h>

#include "core/core.h"
#include "render/render.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

TEST(FlareAgeing, BrightnessFollowsVisibilityAndFadedFlaresGo) {
    const RenderVarsRecord saved = RenderVars;
    ClearFlares();
    FrameTime = FrameTimeRecord{};
    FrameTime.frameStartMs = 1000;
    FrameTime.dt = 0.1f;
    FrameTime.ms = 100;
    Camera = CameraRecord{};
    RenderVars.flaredelay = 0;
    AddFlare(0, 0, -500, 1, 4, 10, 255, 255, 255);  // target 80
    // Mode 1 with nothing in the way: visible, 20 brighter after 0.1 s.
    RenderVars.flares = 1;
    AgeFlares();
    ASSERT_EQ(Flares.count, 1);
    EXPECT_EQ(Flares.flares[0].visible, 1);
    EXPECT_FLOAT_EQ(Flares.flares[0].brightness, 20.0f);
    // A light unlisted for more than 200 ms is not visible whatever the trace says.
    FrameTime.frameStartMs = 1300;
    AgeFlares();
    EXPECT_EQ(Flares.flares[0].visible, 0);
    EXPECT_FLOAT_EQ(Flares.flares[0].brightness, 0.0f);
    // Mode 2 never shows it; faded but seen within 500 ms it stays, later it goes.
    RenderVars.flares = 2;
    FrameTime.frameStartMs = 1500;
    AgeFlares();
    EXPECT_EQ(Flares.count, 1);
    FrameTime.frameStartMs = 1501;
    AgeFlares();
    EXPECT_EQ(Flares.count, 0);
    RenderVars = saved;
    FrameTime = FrameTimeRecord{};
}

} // namespace
