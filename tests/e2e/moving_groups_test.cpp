// The demo's moving sector groups as a player meets them: riding the workshop's lift, a crate
// riding it, walking into the hall's door while it opens, standing before it and stepping
// away, walking in through it and out again, walking up to it open, pulling the lever twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

long CountLines(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
}

// In place of the tour: frame 1 starts the demo, then the scene's own lines (`steps`, with the
// frame number in `gs_frame`) run every frame, at a forced 20 frames a second. Every frame logs
// the player's x, y and z, the top of the lift's platform traced straight down beside the
// player's spot on it (a trace that sees sectors only), whether the door stands open (or is
// rising) as its script keeps it, and the view's yaw.
void RunScene(const e2e::DataTree& tree, const std::string& steps, const std::string& input) {
    const std::string scene = R"(
procedure group_scene
{
gs_frame = gs_frame + 1
if (gs_frame = 1)
{
call demo_begin
}
)" + steps + R"(
index = 0
obj_data0 = 1
obj_data1 = 0
obj_data2 = 132722
obj_data3 = 1200
obj_data4 = 131722
obj_data5 = 132722
obj_data6 = 0
obj_data7 = 131722
set_objectdata tracer
param1 = 8
_call trace_vector
get_objectdata tracer
ax = obj_data9
strf "scene: lift top %.1f"
_call io_printf
get_objectdata splayer
ax = obj_data15
strf "scene: player x %.1f"
_call io_printf
ax = obj_data16
strf "scene: player y %.1f"
_call io_printf
ax = obj_data17
strf "scene: player z %.1f"
_call io_printf
ax = door_open
strf "scene: door open %.0f"
_call io_printf
get_objectdata camera
ax = obj_data3
strf "scene: view yaw %.3f"
_call io_printf
command "pre_command call group_scene"
}
)";
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\npl_health 100\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat gs_frame\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", scene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call group_scene\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, input, {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
}

// Set down on the lift's platform, the player rides it through a whole run, up 384 units and
// down again: its feet stay on the platform's top all the while.
TEST(MovingGroups, TheLiftCarriesThePlayerUpAndDown) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 132822\"\ncommand \"pl_pos_y 560\"\n"
             "command \"pl_pos_z 131822\"\n}\nif (gs_frame = 200)\n{\ncommand \"quit\"\n}\n",
             "wait 400\n");
    const std::vector<float> top = e2e::LoggedNumbers(tree, "scene: lift top "), y = e2e::LoggedNumbers(tree, "scene: player y ");
    ASSERT_EQ(top.size(), y.size());
    ASSERT_GT(top.size(), 190u);
    // From a few frames after the set-down (it falls 16 units onto the platform) to the end.
    float low = 1e9f, high = -1e9f, worst = 0.0f;
    for (size_t k = 10; k < top.size(); ++k) {
        low = std::min(low, top[k]);
        high = std::max(high, top[k]);
        worst = std::max(worst, std::fabs(y[k] - top[k]));
    }
    EXPECT_NEAR(low, 544.0f, 1.0f);   // at rest, 32 units over the floor at 512
    EXPECT_NEAR(high, 928.0f, 1.0f);  // paused at the top of its run
    EXPECT_LT(worst, 4.0f);
    // It went up and came down again with the player on it.
    const auto peak = std::max_element(top.begin() + 10, top.end()) - top.begin();
    EXPECT_LT(top.back(), top[size_t(peak)] - 100.0f);
    EXPECT_NEAR(y.back(), top.back(), 4.0f);
}

// A crate picked up with a tap of E, carried to the lift while its platform rests at the bottom
// and let go over it (a second tap, a throw of no strength) rides the platform up 384 units and
// down again, standing on it.
TEST(MovingGroups, ACrateLetGoOnTheLiftRidesIt) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 132532\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 131672\"\ncommand \"pl_alpha 3.14159\"\ncommand \"pl_beta 0.662\"\n}\n"
             "if (gs_frame = 40)\n{\ncommand \"pl_beta 0\"\ncommand \"pl_alpha 1.5708\"\n}\n"
             "if (gs_frame = 135)\n{\ncommand \"pl_pos_x 132630\"\ncommand \"pl_pos_z 131822\"\n}\n"
             "if (gs_frame > 140)\n{\ncommand \"d.logbodies\"\n}\n"
             "if (gs_frame = 300)\n{\ncommand \"quit\"\n}\n",
             "wait 32\nhold 1 E\nwait 110\nhold 1 E\nwait 400\n");
    const std::vector<float> top = e2e::LoggedNumbers(tree, "scene: lift top ");
    const std::vector<std::vector<e2e::BodyLine>> calls = e2e::BodyLogs(tree.RenderLog());
    ASSERT_GT(top.size(), 290u);
    ASSERT_GT(calls.size(), 150u);
    // The crate: the body that ends over the platform (x 132672 .. 132972, z 131672 .. 131972).
    int crate = -1;
    for (const e2e::BodyLine& b : calls.back())
        if (b.x > 132672.0f && b.x < 132972.0f && b.z > 131672.0f && b.z < 131972.0f) crate = b.index;
    ASSERT_GE(crate, 0) << "no crate on the lift";
    // Call j is made in scene frame 141 + j, whose lift top is entry 140 + j. From a second
    // after the crate was let go, its centre stays half a crate over the platform's top.
    float highest = 0.0f, worst = 0.0f;
    for (size_t j = 20; j < calls.size() && 140 + j < top.size(); ++j) {
        for (const e2e::BodyLine& b : calls[j]) {
            if (b.index != crate) continue;
            highest = std::max(highest, b.y);
            worst = std::max(worst, std::fabs(b.y - 64.5f - top[140 + j]));
        }
    }
    EXPECT_GT(highest, 928.0f + 60.0f);  // up with the platform at the top of its run
    EXPECT_LT(worst, 4.0f);
    for (const e2e::BodyLine& b : calls.back()) {
        if (b.index == crate) {
            EXPECT_LT(b.y, highest - 100.0f);  // and down again
        }
    }
}

// Walking from the middle of the hall toward its closed door: stepping into its way opens it,
// but the player meets the door and is held at it while it rises, then walks out through the
// doorway once it is up.
TEST(MovingGroups, TheClosedDoorStopsThePlayerUntilThePlateHasOpenedIt) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 131584\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 131584\"\ncommand \"pl_alpha 0\"\ncommand \"pl_beta 0\"\n}\n"
             "if (gs_frame = 120)\n{\ncommand \"quit\"\n}\n",
             "wait 20\nhold 90 W\nwait 400\n");
    const std::vector<float> z = e2e::LoggedNumbers(tree, "scene: player z "), x = e2e::LoggedNumbers(tree, "scene: player x ");
    ASSERT_GT(z.size(), 110u);
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_EQ(CountLines(log, "EXECUTE: a.start door"), 1);
    // The door's inner face stands at z 131080: the player (60 units round while walking) is
    // held before it for most of the door's 1.5 s rise, and never gets nearer before it is up.
    size_t k = 10;
    int held = 0;
    while (k < z.size() && z[k] >= 131080.0f + 55.0f) {
        if (z[k] < 131080.0f + 65.0f) ++held;
        ++k;
    }
    EXPECT_GT(held, 15);
    // Out through the doorway at last.
    EXPECT_LT(z.back(), 131000.0f);
    EXPECT_NEAR(x.back(), 131584.0f, 60.0f);
}

// The ground before the door, on either side of it, and the doorway: a player there keeps the
// door open. It reaches 248 units out from the door's plane at z 131072, across the doorway.
constexpr float kDoorZ = 131072.0f, kDoorReach = 248.0f;
bool InDoorsWay(float z) { return std::fabs(z - kDoorZ) < kDoorReach; }

// Standing before the door for five seconds opens it once and keeps it open; stepping well
// away shuts it by itself about four seconds later, and stepping back before it opens it again.
TEST(MovingGroups, StandingBeforeTheDoorOpensItAndItShutsAfterThePlayerLeft) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 131584\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 130972\"\n}\n"
             "if (gs_frame = 105)\n{\nstrf \"scene: stepped off\"\n_call io_printf\n"
             "command \"pl_pos_z 130272\"\n}\n"
             "if (gs_frame = 250)\n{\ncommand \"pl_pos_z 130972\"\n}\n"
             "if (gs_frame = 300)\n{\ncommand \"quit\"\n}\n",
             "wait 600\n");
    const std::vector<std::string> log = tree.RenderLog();
    const int off = e2e::FindLine(log, "EXECUTE: pl_pos_z 130272");
    const int on = e2e::FindLine(log, "EXECUTE: pl_pos_z 130972", off);
    ASSERT_GT(off, 0);
    ASSERT_GT(on, off);
    const std::vector<std::string> before(log.begin(), log.begin() + off), away(log.begin() + off, log.begin() + on),
        back(log.begin() + on, log.end());
    EXPECT_EQ(CountLines(before, "EXECUTE: a.start door"), 1);
    EXPECT_EQ(CountLines(before, "EXECUTE: a.return door"), 0);
    EXPECT_EQ(CountLines(away, "EXECUTE: a.start door"), 0);
    EXPECT_EQ(CountLines(away, "EXECUTE: a.return door"), 1);
    EXPECT_EQ(CountLines(back, "EXECUTE: a.start door"), 1);
    EXPECT_EQ(CountLines(back, "EXECUTE: a.return door"), 0);
    EXPECT_EQ(e2e::LoggedNumbers(tree, "door: opening ").size(), 2u);
    // It shut between 3.5 and 5 s (70 to 100 frames at 20 a second) after the step away at
    // frame 105: the first frame the script counts it shut again (entry k is frame k + 1).
    const std::vector<float> open = e2e::LoggedNumbers(tree, "scene: door open ");
    ASSERT_GT(open.size(), 290u);
    size_t shut = 110;
    while (shut < open.size() && open[shut] > 0.5f) ++shut;
    EXPECT_GE(shut + 1, 105u + 70u);
    EXPECT_LE(shut + 1, 105u + 100u);
}

// Half a turn to the right with the mouse: 1,250 pixels (a turn is about 2,500) in steps the
// window can hold, for the cursor stops at its edge while the program does not hold the mouse.
const std::string kHalfTurn = "mouse 250 0\nwait 2\nmouse 250 0\nwait 2\nmouse 250 0\nwait 2\n"
                              "mouse 250 0\nwait 2\nmouse 250 0\nwait 2\n";

// As a person plays, with the keys and the mouse: from outside, walk at the shut door (it
// opens before the player, who waits at it and goes on to the hall's far wall), turn about
// with the mouse and walk out again. The player ends outside, never held on the way out: the
// door, which may have begun to close while the player stood at the far wall, is open
// whenever the player is in its way. A few seconds after the player left, it shuts behind.
TEST(MovingGroups, APlayerWalksInThroughTheShutDoorTurnsAboutAndWalksOut) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 131584\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 130472\"\ncommand \"pl_alpha 3.14159\"\ncommand \"pl_beta 0\"\n}\n"
             "if (gs_frame = 330)\n{\ncommand \"quit\"\n}\n",
             "wait 20\nhold 75 W\nwait 5\n" + kHalfTurn + "wait 10\nhold 50 W\nwait 600\n");
    const std::vector<float> z = e2e::LoggedNumbers(tree, "scene: player z "), x = e2e::LoggedNumbers(tree, "scene: player x "),
                             open = e2e::LoggedNumbers(tree, "scene: door open "),
                             yaw = e2e::LoggedNumbers(tree, "scene: view yaw ");
    ASSERT_GT(z.size(), 320u);
    ASSERT_EQ(open.size(), z.size());
    ASSERT_EQ(yaw.size(), z.size());
    // In: the deepest point of the walk lies well inside the hall.
    const size_t deepest = size_t(std::max_element(z.begin(), z.end()) - z.begin());
    EXPECT_GT(z[deepest], kDoorZ + 800.0f) << "never got into the hall";
    EXPECT_NEAR(std::fabs(std::remainder(yaw.back() - yaw[10], 6.2831853f)), 3.14159f, 0.6f) << "did not turn about";
    // Out: the player stands outside, off the ground before the door, in line with the doorway.
    size_t outside = deepest;
    while (outside < z.size() && z[outside] > kDoorZ - kDoorReach) ++outside;
    ASSERT_LT(outside, z.size()) << "shut in: the player ends at z " << z.back();
    EXPECT_LT(z.back(), kDoorZ - kDoorReach);
    EXPECT_NEAR(x.back(), 131584.0f, 128.0f);
    // On the way out the player is never held: from a few frames into the walk back to the
    // frame it is outside, every frame takes it at least 20 units further (it walks about 33).
    size_t back = deepest;
    while (back < z.size() && z[back] > z[deepest] - 5.0f) ++back;
    ASSERT_LT(back + 3, outside);
    for (size_t k = back + 3; k < outside; ++k)
        EXPECT_LT(z[k], z[k - 1] - 20.0f) << "held at z " << z[k] << ", frame " << k + 1;
    // The door opened at the first step into its way, from shut, and was open in every later
    // frame the player stood in its way.
    size_t reached = 10;
    while (reached < z.size() && !InDoorsWay(z[reached])) ++reached;
    ASSERT_LT(reached, deepest);
    EXPECT_LT(open[reached - 1], 0.5f);
    for (size_t k = reached + 1; k < z.size(); ++k) {
        if (InDoorsWay(z[k])) {
            ASSERT_GT(open[k], 0.5f) << "the door shut on the player at frame " << k + 1;
        }
    }
    EXPECT_EQ(e2e::LoggedNumbers(tree, "door: opening ").size(), 1u);
    // It shut by itself behind the player, no sooner than 3.5 s after the player left its way.
    size_t left = outside;
    while (left > 0 && !InDoorsWay(z[left - 1])) --left;
    size_t shut = outside;
    while (shut < open.size() && open[shut] > 0.5f) ++shut;
    ASSERT_LT(shut, open.size()) << "the door never shut";
    EXPECT_GE(shut, left + 70);
}

// From outside, walking up to a door that an earlier pass left open does not shut it: the
// player, set down on the ground before it, opens it, steps far away, and walks back at it a
// second later with the W key; the door stays up and the player walks into the hall.
TEST(MovingGroups, WalkingUpToTheOpenDoorFromOutsideLeavesItOpen) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 131584\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 130972\"\ncommand \"pl_alpha 3.14159\"\ncommand \"pl_beta 0\"\n}\n"
             "if (gs_frame = 40)\n{\ncommand \"pl_pos_z 130372\"\n}\n"
             "if (gs_frame = 150)\n{\ncommand \"quit\"\n}\n",
             "wait 60\nhold 50 W\nwait 400\n");
    const std::vector<float> z = e2e::LoggedNumbers(tree, "scene: player z "),
                             open = e2e::LoggedNumbers(tree, "scene: door open ");
    ASSERT_GT(z.size(), 140u);
    ASSERT_EQ(open.size(), z.size());
    EXPECT_LT(z[45], kDoorZ - kDoorReach);  // away from the door
    for (size_t k = 10; k < z.size(); ++k) ASSERT_GT(open[k], 0.5f) << "the door shut at frame " << k + 1;
    EXPECT_GT(z.back(), kDoorZ + 300.0f) << "not in the hall";
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_EQ(CountLines(log, "EXECUTE: a.start door"), 1);
    EXPECT_EQ(CountLines(log, "EXECUTE: a.return door"), 0);
}

// The lever, pulled with E: it tips over about its foot and the lift stops; pulled again, it
// tips back and the lift goes on. The player stands 113 units before it, looking at it.
TEST(MovingGroups, TheLeverPulledTwiceTipsAndComesBackAndSwitchesTheLift) {
    e2e::DataTree tree;
    RunScene(tree,
             "if (gs_frame = 5)\n{\ncommand \"pl_pos_x 132187\"\ncommand \"pl_pos_y 520\"\n"
             "command \"pl_pos_z 131300\"\ncommand \"pl_alpha 0\"\ncommand \"pl_beta 0.35\"\n}\n"
             "if (gs_frame = 25)\n{\ncommand \"screenshot\"\n}\n"
             "if (gs_frame = 70)\n{\ncommand \"screenshot\"\n}\n"
             "if (gs_frame = 140)\n{\ncommand \"screenshot\"\n}\n"
             "if (gs_frame = 170)\n{\ncommand \"quit\"\n}\n",
             "wait 35\nhold 6 E\nwait 55\nhold 6 E\nwait 400\n");
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_EQ(CountLines(log, "EXECUTE: a.start lever"), 1);
    EXPECT_EQ(CountLines(log, "EXECUTE: a.pause lift"), 1);
    EXPECT_EQ(CountLines(log, "EXECUTE: a.return lever"), 1);
    EXPECT_EQ(CountLines(log, "EXECUTE: a.continue lift"), 1);
    const int paused = e2e::FindLine(log, "EXECUTE: a.pause lift");
    const int resumed = e2e::FindLine(log, "EXECUTE: a.continue lift");
    EXPECT_LT(paused, resumed);

    // The lift stands still between the pulls and moves after the second.
    const std::vector<float> top = e2e::LoggedNumbers(tree, "scene: lift top ");
    ASSERT_GT(top.size(), 165u);
    EXPECT_EQ(top[60], top[85]);
    EXPECT_NE(top[120], top[160]);

    // Pictures before, tipped and back: the post leaves the middle of the view when it tips
    // and stands there again when it is back.
    std::vector<std::string> shots;
    for (int n = 0; n < 10 && shots.size() < 3; ++n) {
        const std::string shot = tree.Read("shot000" + std::to_string(n) + ".BMP");
        if (!shot.empty()) shots.push_back(shot);
    }
    ASSERT_EQ(shots.size(), 3u);
    const std::string &before = shots[0], &tipped = shots[1], &back = shots[2];
    ASSERT_TRUE(e2e::IsShot(before) && e2e::IsShot(tipped) && e2e::IsShot(back));
    int moved = 0, returned = 0;
    for (int y = 100; y < 700; y += 50) {
        const e2e::Mean b = e2e::MeanIn(before, 470, y, 554, y + 50);
        moved = std::max(moved, e2e::Difference(b, e2e::MeanIn(tipped, 470, y, 554, y + 50)));
        returned = std::max(returned, e2e::Difference(b, e2e::MeanIn(back, 470, y, 554, y + 50)));
    }
    EXPECT_GT(moved, 60) << "the lever did not tip";
    EXPECT_LT(returned, 20) << "the lever did not come back";
}

} // namespace
