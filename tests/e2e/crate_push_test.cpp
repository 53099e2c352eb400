// The demo's crates pushed by the player through the real input path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::BodyLine;

// The tour stops at frame 61 for 150 frames in the workshop: the player stands 250 units south
// of the third crate (at 132532, 131872, on the floor at 512), facing it (north, +z), and the
// bodies are logged at the stop's third frame, at its 41st (while the player pushes) and at
// its last.
constexpr const char* kCrateStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 132532"
command "pl_pos_y 520"
command "pl_pos_z 131560"
command "pl_alpha 3.14159"
crate_hold = 150
}
if (crate_hold = 148)
{
command "d.logbodies"
}
if (crate_hold = 110)
{
command "d.logbodies"
}
if (crate_hold = 1)
{
command "d.logbodies"
tour_frame = 61
crate_hold = 0
}
if (crate_hold > 1)
{
crate_hold = crate_hold - 1
tour_frame = 60.5
}
)";

// Holding the forward key walks the player into the crate, which slides north along the floor
// while the player pushes it; left alone, it comes to rest upright on the floor and sleeps.
TEST(CratePush, ThePlayerWalksIntoAWorkshopCrateThatSlidesAndFallsAsleep) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    const std::string vars = "data/areas/demo/scripts/vars.cfg";
    tree.Append(vars, "\nfloat crate_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 120)\n", kCrateStop));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 75\nhold 40 Up\nwait 500\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<BodyLine>> calls = e2e::BodyLogs(tree.RenderLog());
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[0].size(), calls[2].size());
    // The crate: the body that stood nearest the third crate's place before the push.
    size_t crate = 0;
    for (size_t i = 0; i < calls[0].size(); ++i)
        if (std::hypot(calls[0][i].x - 132532.0f, calls[0][i].z - 131872.0f) <
            std::hypot(calls[0][crate].x - 132532.0f, calls[0][crate].z - 131872.0f))
            crate = i;
    const BodyLine& before = calls[0][crate];
    const BodyLine& after = calls[2][crate];
    EXPECT_EQ(before.asleep, 1);
    ASSERT_GT(calls[1].size(), crate);
    EXPECT_EQ(calls[1][crate].asleep, 0);  // woken by the pushes
    EXPECT_NEAR(before.x, 132532.0f, 8.0f);
    EXPECT_NEAR(before.z, 131872.0f, 8.0f);
    // Pushed north, toward the workshop's north wall (z 132096), and no farther than it. The
    // floor's friction takes most of every push: the crate goes a few units a second.
    EXPECT_GT(after.z - before.z, 3.0f);
    EXPECT_LE(after.z, 132096.0f - 64.0f + 2.0f);
    EXPECT_NEAR(after.x, before.x, 40.0f);
    // Standing on the floor (512), a 128-unit crate; asleep.
    EXPECT_GE(after.y, 512.0f + 64.0f - 0.5f);
    EXPECT_LE(after.y, 512.0f + 64.0f + 2.0f);
    EXPECT_EQ(after.asleep, 1);
}

} // namespace
