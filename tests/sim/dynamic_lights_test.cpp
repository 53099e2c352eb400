/*
 * Checks dynamic lights from both ends: building one from a script procedure, whose times are
 * given in seconds, or from a raw data row in milliseconds, and then ageing each light frame by
 * frame through its fade-in, hold and fade-out until it is dropped from the list. The fixture
 * clears the list, zeroes the frame clock and runs a config that defines torch.init before each
 * test. TearDown clears the list again and puts the render and debug switches back to zero so that
 * later tests start unaffected.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"

namespace {

class DynamicLightsTest : public test::ProcedureTest {
protected:
    // RenderVars.dynlights must be on or no light is made, as the end of the first test shows;
    // torch.init takes its green from the config variable, 2 × 10 = 20.
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearDynamicLights();
        FrameTime = FrameTimeRecord{};
        RenderVars.dynlights = 1;
        RunCfg(R"(float glow = 2
procedure torch.init
{
  color 200, 100, 50
  color_g glow * 10
  radius 300
  in_time 0.1
  out_time 0.2
  directiony 1
}
)");
    }
    void TearDown() override {
        ClearDynamicLights();
        RenderVars.dynlights = 0;
        DebugVars.theMatrixHasYou = 0;
        ProcedureTest::TearDown();
    }
    // Every light ages by the same ms in one call, so a case's elapsed time is frames × ms.
    static void Frame(int32_t ms) {
        FrameTime.ms = ms;
        AgeDynamicLights();
    }
    // A base red of 100 makes the faded colour read as a percentage of full brightness.
    static DynamicLight Light(float in, float out) {
        DynamicLight l{};
        l.baseColour[0] = 100.0f;
        l.inTime = in;
        l.outTime = out;
        return l;
    }
};

TEST_F(DynamicLightsTest, AProcedureBuildsTheLightInSeconds) {
    ASSERT_EQ(AddProcedureLight("torch", {1, 2, 3}, 77), 0);
    const DynamicLight& l = DynamicLights.lights[0];
    EXPECT_EQ(l.baseColour[0], 200.0f);
    EXPECT_EQ(l.baseColour[1], 20.0f);
    EXPECT_EQ(l.colour[2], 50.0f);
    EXPECT_EQ(l.radius, 300.0f);
    // 0.1 s from the procedure becomes 0.1 × 1000 = 100 ms.
    EXPECT_FLOAT_EQ(l.inTime, 100.0f);
    EXPECT_FLOAT_EQ(l.outTime, 200.0f);
    EXPECT_EQ(l.direction.y, 1.0f);
    EXPECT_EQ(l.position.z, 3.0f);
    // Lookup matches on the key given at creation (77); an unused key gives -1.
    EXPECT_EQ(FindDynamicLight(5, 77), 0);
    EXPECT_EQ(FindDynamicLight(0, 78), -1);

    // The built-in takes milliseconds.
    const float data[kDynamicLightDataSize] = {0, 0, 0, 50, 10, 20, 30, 100, 200};
    AddDynamicLightFromData(data);
    ASSERT_EQ(DynamicLights.count, 2);
    EXPECT_EQ(DynamicLights.lights[1].inTime, 100.0f);
    EXPECT_EQ(DynamicLights.lights[1].key, 0);

    EXPECT_EQ(AddProcedureLight("nolamp", {0, 0, 0}, 1), -1);
    bool shown = false;
    for (const std::string& line : NewConsoleLines()) shown |= line == "Procedure 'nolamp.init' not found.";
    EXPECT_TRUE(shown);
    // A frozen world refuses new lights, and so does switching dynamic lights off; the count stays
    // at 2 through both.
    DebugVars.theMatrixHasYou = 1;
    EXPECT_EQ(AddProcedureLight("torch", {0, 0, 0}, 1), -1);
    DebugVars.theMatrixHasYou = 0;
    RenderVars.dynlights = 0;
    EXPECT_EQ(AddProcedureLight("torch", {0, 0, 0}, 1), -1);
    EXPECT_EQ(DynamicLights.count, 2);
}

TEST_F(DynamicLightsTest, LightsFadeInHoldFadeOutAndGo) {
    const struct {
        float in, out;
        int32_t frames;  // of 10 ms
        bool alive;
        float red;
    } cases[] = {
        {100, 200, 5, true, 50},     // half way in
        {100, 200, 10, true, 100},   // at full
        {100, 200, 20, true, 50},    // half way out
        {100, 200, 31, false, 0},    // gone past in + out
        {0, 100, 3, true, 70},       // no fade-in: straight to full, then out
        {0.2f, 0.3f, 1, true, 100},  // under 1 ms: one frame at full
        {0.2f, 0.3f, 2, false, 0},
        {50, 0, 5, true, 100},       // no fade-out: full until it goes
        {50, 0, 6, false, 0},
    };
    // Red is 100 × the fade share: 50 ms of a 100 ms fade-in gives 50, 100 ms into a 200 ms
    // fade-out gives 50, and 30 ms into a 100 ms fade-out gives 70.
    for (const auto& c : cases) {
        ClearDynamicLights();
        DynamicLights.lights[0] = Light(c.in, c.out);
        DynamicLights.count = 1;
        for (int f = 0; f < c.frames; ++f) Frame(10);
        SCOPED_TRACE(testing::Message() << c.in << "/" << c.out << " after " << c.frames);
        ASSERT_EQ(DynamicLights.count, c.alive ? 1 : 0);
        if (c.alive) {
            EXPECT_NEAR(DynamicLights.lights[0].colour[0], c.red, 0.01f);
        }
    }
    // A negative in-time becomes 0 and waits a frame.
    ClearDynamicLights();
    DynamicLights.lights[0] = Light(-5, 100);
    DynamicLights.count = 1;
    Frame(10);
    EXPECT_EQ(DynamicLights.lights[0].inTime, 0.0f);
    EXPECT_EQ(DynamicLights.lights[0].age, 0.0f);
}

} // namespace
