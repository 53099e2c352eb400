// The demo house is solid from outside: the player walking at it through the real input path
// stops at its wall, and walks in through its doorway; a guard walking at it stops too. Once
// its hall is locked at the console, the player walks through the wall.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The house's marker is at world (131072, 512, 131072); its front wall faces south (-z), its
// outside 16 units before the hall's wall at z = 131072, and its doorway runs from x = 131456
// to 131712. The scene first stands the player 300 units before the wall, 184 units west of
// the doorway (out of the door plate's reach), facing the house; then 400 units before the
// doorway. The position is logged once each walk has ended. Nobody notices the player.
constexpr const char* kWallScene = R"(
procedure wall_begin
{
strf "demo.log"
_call io_deletefile
_call io_setfile
command "d.dont_detect_pl 1"
}

procedure wall_log
{
get_objectdata splayer
ax = obj_data15
strf "walls: x %.0f"
_call io_printf
ax = obj_data17
strf "walls: z %.0f"
_call io_printf
}

procedure wall_scene
{
wall_frame = wall_frame + 1
if (wall_frame = 1)
{
call wall_begin
}
if (wall_frame = 2)
{
command "pl_pos_x 131272"
command "pl_pos_y 520"
command "pl_pos_z 130772"
command "pl_alpha 3.14159"
}
if (wall_frame = 170)
{
call wall_log
command "pl_pos_x 131584"
command "pl_pos_y 520"
command "pl_pos_z 130672"
command "pl_alpha 3.14159"
}
if (wall_frame = 460)
{
call wall_log
command "quit"
}
command "pre_command call wall_scene"
}
)";

// The outdoor guard (character 1) stood 300 units before the house's front wall, west of the
// doorway, and given a walking goal 500 units inside the hall every frame; its position is
// logged after eight seconds. (It follows kWallScene, whose procedures it calls.)
constexpr const char* kGuardScene = R"(
procedure guard_wall_scene
{
wall_frame = wall_frame + 1
if (wall_frame = 1)
{
call wall_begin
}
index = 1
get_objectdata character
if (wall_frame = 2)
{
obj_data9 = 131272
obj_data11 = 130772
}
obj_data20 = 131272
obj_data22 = 131572
set_objectdata character
if (wall_frame = 240)
{
ax = obj_data9
strf "walls: x %.0f"
_call io_printf
ax = obj_data11
strf "walls: z %.0f"
_call io_printf
command "quit"
}
command "pre_command call guard_wall_scene"
}
)";

// The numbers of the lines of "demo.log" that begin with `prefix`.
std::vector<float> Numbers(const std::string& log, const std::string& prefix) {
    std::vector<float> numbers;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) numbers.push_back(std::stof(line.substr(prefix.size())));
    return numbers;
}

// The positions a scene logged ("walls: x" and "walls: z" lines).
struct Logged {
    std::vector<float> xs, zs;
};

// Runs the demo area with the scenes added to `demo` (the area's "demo.cfg", possibly edited)
// and `start` run instead of the tour, `input` fed to the program.
Logged RunScene(const e2e::DataTree& tree, const std::string& demo, const std::string& start, const std::string& input) {
    const std::string scripts = "data/areas/demo/scripts/";
    tree.Append(scripts + "vars.cfg", "\nfloat wall_frame\n");
    tree.Write(scripts + "demo.cfg", demo + kWallScene + kGuardScene);
    tree.Write(scripts + "startup.cfg", "pre_command call " + start + "\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, input, {"-map", "demo"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = tree.Read("demo.log");
    return {Numbers(log, "walls: x "), Numbers(log, "walls: z ")};
}

constexpr float kOutside = 131072.0f - 16.0f;  // the front wall's outside

// Walking straight at the wall from 300 units away for over three seconds (far enough to pass
// it if nothing stopped the player), the player ends just before its outside, having walked
// most of the way; walking at the doorway, the door rises at its plate and the player ends
// well inside the hall.
TEST(HouseWalls, ThePlayerStopsAtTheHouseWallFromOutsideAndEntersThroughTheDoorway) {
    e2e::DataTree tree;
    const Logged logged = RunScene(tree, tree.Read("data/areas/demo/scripts/demo.cfg"), "wall_scene",
                                   "wait 40\nhold 100 Up\nwait 60\nhold 200 Up\nwait 400\n");
    const std::vector<float>&xs = logged.xs, &zs = logged.zs;
    ASSERT_EQ(xs.size(), 2u);
    ASSERT_EQ(zs.size(), 2u);
    EXPECT_LT(zs[0], kOutside) << "walked through the wall";
    EXPECT_GT(zs[0], kOutside - 80.0f) << "stopped short of the wall";
    EXPECT_NEAR(xs[0], 131272.0f, 16.0f);
    EXPECT_GT(zs[1], 131072.0f + 128.0f) << "not in the hall";
    EXPECT_LT(zs[1], 131072.0f + 1024.0f);
    EXPECT_GT(xs[1], 131456.0f);
    EXPECT_LT(xs[1], 131712.0f);
}

// With the hall locked ("sc.lock hall" at the console) the house's hall is out of the world:
// the player walking at its front wall as above walks on through where the wall was, into
// the hall, without a complaint in "errors.log".
TEST(HouseWalls, ThePlayerWalksThroughTheWallOfALockedHall) {
    e2e::DataTree tree;
    const std::string demo = tree.Read("data/areas/demo/scripts/demo.cfg") +
                             "\nprocedure locked_wall_scene\n{\ncommand \"sc.lock hall\"\ncall wall_scene\n}\n";
    const Logged logged = RunScene(tree, demo, "locked_wall_scene", "wait 40\nhold 100 Up\nwait 60\nwait 300\n");
    ASSERT_EQ(logged.xs.size(), 2u);
    ASSERT_EQ(logged.zs.size(), 2u);
    EXPECT_GT(logged.zs[0], 131072.0f + 128.0f) << "the locked wall still stopped the player";
    EXPECT_NEAR(logged.xs[0], 131272.0f, 16.0f);
    EXPECT_EQ(tree.Read("errors.log").find("SC.LOCK"), std::string::npos) << tree.Read("errors.log");
}

// A guard walking at the wall from outside stops before it too. Its beat script would draw a
// goal so far from its post back toward the post, so that pull is taken out here.
TEST(HouseWalls, TheOutdoorGuardStopsAtTheHouseWallFromOutside) {
    e2e::DataTree tree;
    const std::string demo = tree.Read("data/areas/demo/scripts/demo.cfg");
    ASSERT_NE(demo.find("if (beat_d > 1280)"), std::string::npos);
    const Logged logged =
        RunScene(tree, e2e::Replaced(demo, "if (beat_d > 1280)", "if (beat_d > 100000)"), "guard_wall_scene", "wait 600\n");
    const std::vector<float>& zs = logged.zs;
    ASSERT_EQ(logged.xs.size(), 1u);
    ASSERT_EQ(zs.size(), 1u);
    EXPECT_LT(zs[0], kOutside) << "walked through the wall";
    EXPECT_GT(zs[0], kOutside - 120.0f) << "stopped short of the wall";
}

} // namespace
