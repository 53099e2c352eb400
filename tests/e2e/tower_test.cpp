// The tower as a player meets it: its pool with drops falling into it, and its glass pane broken
// by a crate thrown across the pool, as the README tells.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// In place of the tour: the player stands in the tower's doorway 180 units south of the light
// crate west of the way in, facing it and looking down at it, until frame 120; then turns to
// the pane behind the pool and looks a little up. Frame 30 takes a picture of the crate before
// it is picked up, frame 125 one of the pane whole,
// frame 160 counts the drops in the air, frame 400 takes a picture of where the pane stood and
// the program quits at frame 402.
constexpr const char* kTowerScene = R"(
procedure tower_step
{
tower_frame = tower_frame + 1
if (tower_frame = 1)
{
strf "demo.log"
_call io_deletefile
_call io_setfile
}
if (tower_frame = 2)
{
command "d.dont_detect_pl 1"
command "pl_pos_x 143520"
command "pl_pos_y 520"
command "pl_pos_z 131092"
command "pl_alpha 3.14159"
command "pl_beta 0.7"
}
if (tower_frame = 30)
{
command "screenshot"
}
if (tower_frame = 120)
{
command "pl_alpha 2.733"
command "pl_beta -0.12"
}
if (tower_frame = 125)
{
command "screenshot"
}
if (tower_frame = 160)
{
drop_count = 0
index = 0
cx = 512
:next_object
obj_data10 = 0
get_objectdata gfxobject
if (obj_data10 = 5)
{
drop_count = drop_count + 1
}
index = index + 1
loop next_object
ax = drop_count
strf "tower: drops %.0f"
_call io_printf
}
if (tower_frame = 400)
{
command "screenshot"
}
if (tower_frame = 402)
{
command "quit"
}
command "pre_command call tower_step"
}
)";

// The input: a tap of E picks the crate up; E held for well over half a second charges the
// throw fully and its release throws.
constexpr const char* kInput = "wait 80\nkey E\nwait 90\nhold 45 E\nwait 400\n";

// A light crate by the tower's doorway, picked up with E, carried, turned toward the pane and
// thrown with a full charge, flies over the pool and breaks the glass: the break's hook runs
// once and the pane is gone from where it stood. Drops fall into the pool meanwhile.
TEST(Tower, ACrateThrownAcrossThePoolBreaksTheGlass) {
    e2e::DataTree tree;
    // Every frame is 0.05 s of game time, however fast it is drawn: the held E charges the
    // throw fully whatever the machine's frame rate (the time scale spares the forced rate's
    // sleep).
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\nd.timescale 10\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat tower_frame\nfloat drop_count\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kTowerScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call tower_step\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, kInput, {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");

    const std::string log = tree.Read("demo.log");
    const size_t thrown = log.find("throw: charge 1.00");
    ASSERT_NE(thrown, std::string::npos) << log;
    const size_t broken = log.find("glass: broken");
    ASSERT_NE(broken, std::string::npos) << log;
    EXPECT_GT(broken, thrown);
    EXPECT_EQ(log.find("glass: broken", broken + 1), std::string::npos);
    EXPECT_NE(log.find("tower: drops "), std::string::npos) << log;
    EXPECT_EQ(log.find("tower: drops 0\n"), std::string::npos) << log;

    // Looked at from within reach, the crate turns the aim mark amber: E would take it.
    const std::string aimed = tree.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(aimed));
    const e2e::Mean mark = e2e::MeanIn(aimed, 511, 379, 512, 389);
    EXPECT_GT(mark.r, 220);
    EXPECT_LT(mark.b, 90);

    // Whole, the pane lightens the wall behind it with its tint; broken, the plain wall shows
    // where it stood.
    const std::string whole = tree.Read("shot0002.BMP"), gone = tree.Read("shot0003.BMP");
    ASSERT_TRUE(e2e::IsShot(whole));
    ASSERT_TRUE(e2e::IsShot(gone));
    const e2e::Mean before = e2e::MeanIn(whole, 450, 420, 540, 470), after = e2e::MeanIn(gone, 450, 420, 540, 470);
    EXPECT_GT(before.r + before.g + before.b, after.r + after.g + after.b + 60)
        << before.r << " " << before.g << " " << before.b << " / " << after.r << " " << after.g << " " << after.b;
}

// In place of the walk to the pool: the player stands west of the way in, by the pool's rim,
// 160 units east of the light crate west of the doorway and looking down at it, until frame
// 120; then faces the pane across the pool and looks down a little. Frame 190 takes a picture
// and the program quits at frame 192.
constexpr const char* kCarryScene = R"(
procedure carry_step
{
carry_frame = carry_frame + 1
if (carry_frame = 2)
{
command "d.dont_detect_pl 1"
command "pl_pos_x 143680"
command "pl_pos_y 520"
command "pl_pos_z 131252"
command "pl_alpha 4.712"
command "pl_beta 0.84"
}
if (carry_frame = 120)
{
command "pl_alpha 3.14159"
command "pl_beta 0.6"
}
if (carry_frame = 190)
{
command "screenshot"
}
if (carry_frame = 192)
{
command "quit"
}
command "pre_command call carry_step"
}
)";

// A light crate picked up with E by the pool, carried a step toward the pane (held W) and so
// held over the water, is drawn in the lower middle of the view in its own brown, not the
// pool's blue below it.
TEST(Tower, ACrateHeldOverThePoolIsDrawn) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\nd.timescale 10\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat carry_frame\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kCarryScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call carry_step\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 80\nkey E\nwait 60\nhold 4 W\nwait 200\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");

    const std::string shot = tree.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(shot));
    const e2e::Mean held = e2e::MeanIn(shot, 440, 600, 580, 700);
    EXPECT_GT(held.r, held.b + 40) << held.r << " " << held.g << " " << held.b;
}

} // namespace
