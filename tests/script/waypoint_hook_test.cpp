#include <gtest/gtest.h>

#include <string>

#include "action_fixture.h"
#include "core/core.h"
#include "render/render.h"
#include "script/area_links.h"
#include "script/engine_vars.h"
#include "script/trigger_blocks.h"
#include "sim/sim.h"

namespace {

// The per-waypoint hook of the renderer's debug pass: one waypoint at (5376, 128, 10496) and
// a camera looking along its axes, so that camera space is the world moved by the camera.
class WaypointHook : public test::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        savedCamera_ = Camera;
        savedView_ = RenderVars.view;
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        Camera.projRatioX = Camera.projRatioY = 1.0f;
    }
    void TearDown() override {
        Camera = savedCamera_;
        RenderVars.view = savedView_;
        WaypointDrawProcedure = 0;
        ActionTest::TearDown();
    }
    CameraRecord savedCamera_;
    int32_t savedView_ = 0;
};

TEST_F(WaypointHook, RunsForWaypointsInRangeAndInFront) {
    RunCfg("float hits\nfloat seen_index\nfloat seen_z\n"
           "procedure render_waypoint\n{\nhits = hits + 1\nseen_index = index\nseen_z = vector.z\n}\n"
           "waypoint\n{\npos 10, 2, 20\n}\n");
    LinkWaypoints();
    ASSERT_GT(WaypointDrawProcedure, 0);
    struct Case {
        int32_t view;
        float cameraZ;  // the waypoint's camera-space z is minus this offset
        bool runs;
    } cases[] = {
        {2, 600.0f, true},    // straight ahead, 600 away, limit 1024
        {1, 600.0f, false},   // limit 512
        {1, 512.0f, true},    // exactly at the limit
        {1, -511.0f, true},   // just inside the near depth test
        {1, -512.0f, false},  // on it
    };
    for (const Case& c : cases) {
        SetVar("hits", 0);
        RenderVars.view = c.view;
        Camera.position = {5376.0f, 128.0f, 10496.0f + c.cameraZ};
        DrawWaypointsDebug();
        EXPECT_EQ(Var("hits"), c.runs ? 1.0f : 0.0f) << c.view << " " << c.cameraZ;
        if (c.runs) {
            EXPECT_EQ(Var("seen_z"), -c.cameraZ);
        }
    }
    EXPECT_EQ(Var("seen_index"), 0.0f);
    // Outside the view cone: 700 to the side of a point 100 ahead (the cone is 612 wide there).
    SetVar("hits", 0);
    RenderVars.view = 2;
    Camera.position = {5376.0f + 700.0f, 128.0f, 10496.0f + 100.0f};
    DrawWaypointsDebug();
    EXPECT_EQ(Var("hits"), 0.0f);
    EXPECT_TRUE(ErrorLogLines().empty());
}

// Without the procedure the area reports it once when its waypoints are linked, and the
// frames that follow add nothing to "errors.log".
TEST_F(WaypointHook, AMissingProcedureIsReportedOncePerArea) {
    RunCfg("waypoint\n{\npos 10, 2, 20\n}\n");
    LinkWaypoints();
    EXPECT_EQ(WaypointDrawProcedure, 0);
    RenderVars.view = 2;
    Camera.position = {5376.0f, 128.0f, 10496.0f + 100.0f};
    for (int frame = 0; frame < 5; ++frame) DrawWaypointsDebug();
    const auto errors = ErrorLogLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Procedure not found in cfg: render_waypoint");
}

} // namespace
