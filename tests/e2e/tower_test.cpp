// The tower as a player meets it: its pool with drops falling into it, which the player wades
// into, and its glass pane broken by a crate thrown across the pool, as the README tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// In place of the tour: the player stands inside the tower's doorway, south of the pool, facing
// it (north), and every frame logs its x, y and z and its state flags (2: feet in water). The
// program quits at frame 120.
constexpr const char* kWadeScene = R"(
procedure wade_step
{
wade_frame = wade_frame + 1
if (wade_frame = 1)
{
strf "demo.log"
_call io_deletefile
_call io_setfile
}
if (wade_frame = 2)
{
command "d.dont_detect_pl 1"
command "pl_pos_x 143872"
command "pl_pos_y 520"
command "pl_pos_z 131172"
command "pl_alpha 3.14159"
command "pl_beta 0"
}
get_objectdata splayer
ax = obj_data15
strf "wade: x %.1f"
_call io_printf
ax = obj_data16
strf "wade: y %.1f"
_call io_printf
ax = obj_data17
strf "wade: z %.1f"
_call io_printf
ax = obj_data3
strf "wade: state %.0f"
_call io_printf
if (wade_frame = 120)
{
command "quit"
}
command "pre_command call wade_step"
}
)";

// Walking north from the doorway with W, the player steps over the basin's rim and into the
// pool: in its middle the feet stand on the basin's floor, under the water's surface (at 560;
// the floor at 512), and the player counts as standing in water. It used to stand on the
// surface, at 560.
TEST(Tower, APlayerWalksIntoThePoolAndWadesInIt) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat wade_frame\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kWadeScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call wade_step\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 30\nhold 14 W\nwait 200\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<float> x = e2e::LoggedNumbers(tree, "wade: x "), y = e2e::LoggedNumbers(tree, "wade: y "),
                             z = e2e::LoggedNumbers(tree, "wade: z "), state = e2e::LoggedNumbers(tree, "wade: state ");
    ASSERT_GT(y.size(), 110u);
    ASSERT_EQ(x.size(), y.size());
    ASSERT_EQ(z.size(), y.size());
    ASSERT_EQ(state.size(), y.size());
    // The pool's water lies over x 143616 .. 144128, z 131328 .. 131840; its middle is the
    // inner 300 units. The player ends there, and was there for a while.
    const auto inMiddle = [&](size_t k) {
        return x[k] > 143722.0f && x[k] < 144022.0f && z[k] > 131434.0f && z[k] < 131734.0f;
    };
    EXPECT_TRUE(inMiddle(y.size() - 1)) << "ends at x " << x.back() << " z " << z.back();
    // Over the middle, the player stands on the water's surface in no more than the few frames
    // it takes to drop from the rim's height onto the basin's floor.
    int frames = 0, onTop = 0;
    for (size_t k = 0; k < y.size(); ++k) {
        if (!inMiddle(k)) continue;
        ++frames;
        if (y[k] > 560.0f - 30.0f) ++onTop;
    }
    ASSERT_GT(frames, 40);
    EXPECT_LE(onTop, 5) << "on the water";
    EXPECT_NEAR(y.back(), 512.0f, 4.0f);
    EXPECT_EQ(int(state.back()) & 2, 2) << "not in water: state " << state.back();
}

} // namespace
