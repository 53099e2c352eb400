// The demo's lake as a player meets it: a water surface drawn over its cells, and a player who
// walks in from the shore swims with the view under the surface.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// The lake's water level and its middle (terrain cell 240, 270), in world units.
constexpr float kLakeLevel = 384.0f;
constexpr float kLakeMiddleX = 240.0f * 512.0f;

// The tour's look over the lake shore (its second screenshot) with the water pass switched
// by "r.water" just before it.
std::string ShoreShot(const char* water) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    const std::string line = std::string("if (tour_frame = 100)\n{\ncommand \"r.water ") + water + "\"\n}\n";
    EXPECT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 105)\n", line));
    return e2e::DemoShot(tree, "", "shot0002.BMP");
}

// The lake's cells carry the water flags the water pass reads: with "r.water 1" the blue
// surface lies over the lake on the left of the shore view, with "r.water 0" its bare sandy
// bed shows; the shore's sand and the sky beside it are the same in both.
TEST(Lake, TheWaterSurfaceIsDrawnOverTheLake) {
    const std::string with = ShoreShot("1"), without = ShoreShot("0");
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    const e2e::Mean lakeWith = e2e::MeanIn(with, 10, 420, 200, 520);
    const e2e::Mean lakeWithout = e2e::MeanIn(without, 10, 420, 200, 520);
    EXPECT_GT(e2e::Difference(lakeWith, lakeWithout), 150) << "the lake with and without its surface";
    EXPECT_GT(lakeWith.b, lakeWith.r + 50) << "the water is blue";
    EXPECT_GT(lakeWithout.r, lakeWithout.b + 50) << "the sandy bed";
    EXPECT_LT(e2e::Difference(e2e::MeanIn(with, 600, 560, 900, 700), e2e::MeanIn(without, 600, 560, 900, 700)), 12)
        << "the sand beside it";
    EXPECT_LT(e2e::Difference(e2e::MeanIn(with, 384, 40, 640, 200), e2e::MeanIn(without, 384, 40, 640, 200)), 12)
        << "the sky";
}

// A stop of the tour at frame 91: the player stands on the lake's east shore, 11 cells out
// from the middle, facing west into the lake, and the stop lasts 160 frames (8 s at the forced
// 20 frames a second) while the forward key is held. The player's state, height and place
// and the camera's height are logged at the stop's first frames and at its end.
constexpr const char* kSwimStop = R"(if (tour_frame = 91)
{
command "pl_pos_x 128512"
command "pl_pos_y 520"
command "pl_pos_z 138496"
command "pl_alpha -1.5708"
swim_hold = 160
}
if (swim_hold = 155)
{
call log_swim
}
if (swim_hold = 1)
{
call log_swim
tour_frame = 91
swim_hold = 0
}
if (swim_hold > 1)
{
swim_hold = swim_hold - 1
tour_frame = 90.5
}
)";

constexpr const char* kLogSwim = R"(
procedure log_swim
{
get_objectdata splayer
ax = obj_data3
strf "swim: flags %.0f"
_call io_printf
ax = obj_data15
strf "swim: x %.1f"
_call io_printf
ax = obj_data16
strf "swim: y %.1f"
_call io_printf
get_objectdata camera
ax = obj_data1
strf "swim: camera y %.1f"
_call io_printf
}
)";

struct SwimLog {
    int flags = -1;
    float x = 0.0f, y = 0.0f, cameraY = 0.0f;
};

std::vector<SwimLog> SwimLogs(const std::string& demoLog) {
    std::vector<SwimLog> out;
    std::istringstream in(demoLog);
    std::string line;
    while (std::getline(in, line)) {
        float v = 0.0f;
        if (std::sscanf(line.c_str(), "swim: flags %f", &v) == 1) {
            out.push_back({});
            out.back().flags = int(v);
        } else if (out.empty()) {
            continue;
        } else if (std::sscanf(line.c_str(), "swim: x %f", &v) == 1) {
            out.back().x = v;
        } else if (std::sscanf(line.c_str(), "swim: y %f", &v) == 1) {
            out.back().y = v;
        } else if (std::sscanf(line.c_str(), "swim: camera y %f", &v) == 1) {
            out.back().cameraY = v;
        }
    }
    return out;
}

// Walking west into the lake: on the shore the player stands dry; out in the deep middle the
// eyes are under the water (state 0x4) and the player swims (0x8: the bed lies well below the
// feet, so they no longer walk on it), and the camera sits below the surface.
TEST(Lake, APlayerWalkingIntoTheLakeSwimsWithTheViewUnderTheSurface) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat swim_hold\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kLogSwim);
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 105)\n", kSwimStop));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 110\nhold 130 Up\nwait 600\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<SwimLog> logs = SwimLogs(tree.Read("demo.log"));
    ASSERT_EQ(logs.size(), 2u) << tree.Read("demo.log");
    const SwimLog& shore = logs[0];
    const SwimLog& lake = logs[1];
    EXPECT_EQ(shore.flags & 0xE, 0) << "dry on the shore";
    EXPECT_GT(shore.y, kLakeLevel);
    EXPECT_GT(shore.cameraY, kLakeLevel);
    // Walked well into the lake, toward its middle.
    EXPECT_LT(lake.x, kLakeMiddleX + 3000.0f);
    EXPECT_EQ(lake.flags & 0xC, 0xC) << "eyes under water and swimming";
    EXPECT_LT(lake.cameraY, kLakeLevel) << "the view under the surface";
    // Afloat: the feet above the lake bed (at most 160 there), not walking on it.
    EXPECT_GT(lake.y, 160.0f);
}

} // namespace
