/*
 * Checks the radar's quads on the recording device with the camera at the map's corner: the map
 * window stays inside the overview texture, the zoom engine float is clamped and stored back, and
 * the view cone's coordinates shift with the window. The fixture swaps in a flat grey overview and
 * puts back the terrain buffer, camera and view range afterwards.
 */
#include <vector>

#include "screen_2d_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"

namespace {

// The radar's quads on the recording device: the map window and the view cone.
class RadarTest : public Screen2DTest {
protected:
    void SetUp() override {
        Screen2DTest::SetUp();
        test::ResetScriptState();
        savedBuffer_ = TerrainColorBuffer;
        // The real buffer is kept in savedBuffer_ and restored in TearDown.
        TerrainColorBuffer = overview_.data();
        savedCamera_ = Camera;
        savedView_ = RenderVars.view;
    }
    void TearDown() override {
        TerrainColorBuffer = savedBuffer_;
        Camera = savedCamera_;
        RenderVars.view = savedView_;
        test::ResetScriptState();
        Screen2DTest::TearDown();
    }
    // 512 x 512 texels of two bytes each, every byte 0x80.
    std::vector<uint8_t> overview_ = std::vector<uint8_t>(512 * 512 * 2, 0x80);
    uint8_t* savedBuffer_ = nullptr;
    CameraRecord savedCamera_;
    int32_t savedView_ = 0;
};

TEST_F(RadarTest, AtTheMapCornerTheWindowStaysInsideAndTheConeMovesWithIt) {
    Camera.position = {0.0f, 0.0f, 0.0f};
    Camera.yaw = 0.0f;
    RenderVars.view = 32;
    SetEngineFloat(EngineVarIndexes.guiMapScale, 80.0f);
    Clear();
    DrawRadar(10.0f, 20.0f, 40.0f, 30.0f);
    // A zoom of 80 is stored back as the upper bound, 50.
    EXPECT_EQ(EngineFloat(EngineVarIndexes.guiMapScale), 50.0f);
    const auto draws = Draws();
    // The map window is drawn first, then the cone.
    ASSERT_EQ(draws.size(), 2u);
    const float half = 62.0f / 256.0f;
    const std::vector<RecordedQuad> map = QuadsOf(*draws[0]);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_FLOAT_EQ(map[0].x0, 10.0f);
    EXPECT_FLOAT_EQ(map[0].y0, 20.0f);
    EXPECT_FLOAT_EQ(map[0].x1, 50.0f);
    EXPECT_FLOAT_EQ(map[0].y1, 50.0f);
    EXPECT_EQ(map[0].colour, 0xFF757575u);
    EXPECT_NEAR(map[0].u0, 0.01f, 1e-6f);
    EXPECT_NEAR(map[0].v0, 0.01f, 1e-6f);
    // At the corner the window starts at 0.01 instead of centring on the camera at 0.
    EXPECT_NEAR(map[0].u1, 0.01f + 2 * half, 1e-6f);
    // The cone: centred on the camera, off the window's centre by (half + 0.01) * 256 / r.view.
    const std::vector<RecordedQuad> cone = QuadsOf(*draws[1]);
    ASSERT_EQ(cone.size(), 1u);
    EXPECT_EQ(cone[0].colour, 0x2E198019u);
    // With half = 62/256: shift = 0.2521875 * 8 = 2.0175 and k = 1.9375, so u0 = 2.0175 + 0.501 -
    // 1.9375 = 0.581.
    const float shift = (half + 0.01f) * 256.0f / 32.0f, k = half * 256.0f / 32.0f;
    EXPECT_NEAR(cone[0].u0, shift + 0.501f - k, 1e-4f);
    EXPECT_NEAR(cone[0].u1, shift + 0.501f + k, 1e-4f);
    EXPECT_NEAR(cone[0].v0, shift + 0.501f - k, 1e-4f);

    // Below zero the zoom is stored back as 0.
    SetEngineFloat(EngineVarIndexes.guiMapScale, -5.0f);
    DrawRadar(10.0f, 20.0f, 40.0f, 30.0f);
    EXPECT_EQ(EngineFloat(EngineVarIndexes.guiMapScale), 0.0f);
}

} // namespace
