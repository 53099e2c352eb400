// A workshop crate picked up, carried and thrown by the player through the real input path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"
#include "tests/support/signal_compare.h"

namespace {

// The tour stops at frame 61 for 300 frames in the workshop. The player stands 180 units
// south of the third crate (at 132532, 131872, on the floor at 512), facing it and looking
// down at it, and picks it up at about the stop's 32nd frame. At the 45th the player turns
// toward the room's empty south-east corner and looks a little up, walks that way from about
// the 77th, charges the throw from about the 129th (the 135th is mid-charge) and throws at
// about the 149th. The bodies and the player's feet are logged before the pick-up, after the
// turn, after the walk and at the stop's end. The sound is captured from the 60th frame to
// the 125th (the carry: nothing of the player's sounds) and from there on.
constexpr const char* kThrowStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 132532"
command "pl_pos_y 520"
command "pl_pos_z 131692"
command "pl_alpha 3.14159"
command "pl_beta 0.75"
throw_hold = 1
}
if (throw_hold = 3)
{
command "d.logbodies"
}
if (throw_hold = 45)
{
command "pl_alpha 0.75"
command "pl_beta -0.15"
}
if (throw_hold = 50)
{
call throw_log
}
if (throw_hold = 60)
{
command "s.capture quiet.wav"
}
if (throw_hold = 120)
{
call throw_log
}
if (throw_hold = 125)
{
command "s.capture throw.wav"
}
if (throw_hold = 135)
{
command "screenshot"
}
if (throw_hold = 300)
{
call throw_log
tour_frame = 61
throw_hold = -1
}
if (throw_hold > 0)
{
throw_hold = throw_hold + 1
tour_frame = 60.5
}
)";

constexpr const char* kThrowLog = R"(
// The player's feet in "demo.log" and the bodies in "render.log", at the same moment.
procedure throw_log
{
get_objectdata splayer
ax = obj_data15
strf "throw test: player x %.1f"
_call io_printf
ax = obj_data16
strf "throw test: player y %.1f"
_call io_printf
ax = obj_data17
strf "throw test: player z %.1f"
_call io_printf
command "d.logbodies"
}

)";

// The input: a tap of E picks the crate up, the up arrow walks, E held charges the throw and
// its release throws. The stop's frames run about 59 behind the injector's (the program's
// start and the tour's first 60 frames come first).
constexpr const char* kInput = "wait 90\nkey E\nwait 40\nhold 8 Up\nwait 42\nhold 20 E\nwait 400\n";

struct Feet {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The player's feet at each "throw_log", from "demo.log".
std::vector<Feet> PlayerFeet(const std::string& log) {
    std::vector<Feet> feet;
    size_t at = 0;
    for (;;) {
        at = log.find("throw test: player x ", at);
        if (at == std::string::npos) break;
        Feet f;
        if (std::sscanf(log.c_str() + at, "throw test: player x %f\nthrow test: player y %f\nthrow test: player z %f",
                        &f.x, &f.y, &f.z) == 3)
            feet.push_back(f);
        at += 1;
    }
    return feet;
}

float Horizontal(const e2e::BodyLine& b, const Feet& f) { return std::hypot(b.x - f.x, b.z - f.z); }

// Tapping use at a light crate lifts it: it hangs 100 units up and 80 ahead of the player and
// follows the player's turn and walk, awake. Holding use charges the throw (the red bar below
// the middle of the screen fills); letting go throws it: it lands far ahead of where it was
// picked up, on the floor, and falls asleep. The throw's sound procedure runs with the charge.
TEST(CrateThrow, ThePlayerPicksUpCarriesAndThrowsAWorkshopCrate) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\naudio_driver 1\ns.capture start.wav\n");
    const std::string vars = "data/areas/demo/scripts/vars.cfg";
    tree.Append(vars, "\nfloat throw_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 120)\n", kThrowStop));
    ASSERT_TRUE(e2e::AddToTour(tree, "// One frame of the tour", kThrowLog));
    const e2e::RunResult run = e2e::RunWithInput(tree, kInput, {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");

    const std::vector<std::vector<e2e::BodyLine>> calls = e2e::BodyLogs(tree.RenderLog());
    const std::vector<Feet> feet = PlayerFeet(tree.Read("demo.log"));
    ASSERT_EQ(calls.size(), 4u);
    ASSERT_EQ(feet.size(), 3u);
    for (const auto& call : calls) ASSERT_EQ(call.size(), calls[0].size());
    // The crate: the body nearest the third crate's place before the pick-up.
    size_t crate = 0;
    for (size_t i = 0; i < calls[0].size(); ++i)
        if (std::hypot(calls[0][i].x - 132532.0f, calls[0][i].z - 131872.0f) <
            std::hypot(calls[0][crate].x - 132532.0f, calls[0][crate].z - 131872.0f))
            crate = i;
    const e2e::BodyLine& before = calls[0][crate];
    EXPECT_NEAR(before.x, 132532.0f, 8.0f);
    EXPECT_NEAR(before.z, 131872.0f, 8.0f);

    // In hand after the turn and after the walk: up and ahead of the feet, awake, and the walk
    // took it along.
    for (int k = 1; k <= 2; ++k) {
        const e2e::BodyLine& held = calls[size_t(k)][crate];
        const Feet& f = feet[size_t(k - 1)];
        EXPECT_NEAR(held.y - f.y, 100.0f, 12.0f) << "log " << k;
        EXPECT_NEAR(Horizontal(held, f), 80.0f, 12.0f) << "log " << k;
        EXPECT_EQ(held.asleep, 0) << "log " << k;
    }
    const float walked = std::hypot(feet[1].x - feet[0].x, feet[1].z - feet[0].z);
    EXPECT_GT(walked, 100.0f);
    EXPECT_NEAR(std::hypot(calls[2][crate].x - calls[1][crate].x, calls[2][crate].z - calls[1][crate].z), walked,
                12.0f);
    // Turned toward the south-east: the crate is ahead along the new facing (sin 0.75, -cos 0.75).
    const float aheadX = std::sin(0.75f), aheadZ = -std::cos(0.75f);
    EXPECT_GT((calls[1][crate].x - feet[0].x) * aheadX + (calls[1][crate].z - feet[0].z) * aheadZ, 70.0f);

    // Thrown: far ahead of where it was picked up and of where it left the hand, at rest on
    // the floor (a 128-unit crate on the floor at 512) and asleep.
    const e2e::BodyLine& after = calls[3][crate];
    const e2e::BodyLine& released = calls[2][crate];
    const float flown = (after.x - released.x) * aheadX + (after.z - released.z) * aheadZ;
    EXPECT_GT(flown, 200.0f);
    EXPECT_GT(std::hypot(after.x - before.x, after.z - before.z), 400.0f);
    EXPECT_GE(after.y, 512.0f + 64.0f - 0.5f);
    EXPECT_LE(after.y, 512.0f + 64.0f + 2.0f);
    EXPECT_EQ(after.asleep, 1);
    // Inside the workshop (x 132096..133120, z 131072..132096).
    EXPECT_GT(after.x, 132096.0f + 60.0f);
    EXPECT_LT(after.x, 133120.0f - 60.0f);
    EXPECT_GT(after.z, 131072.0f + 60.0f);

    // The throw's sound procedure ran once, with a charge of a good part of the bar.
    const std::string log = tree.Read("demo.log");
    const size_t thrown = log.find("throw: charge ");
    ASSERT_NE(thrown, std::string::npos);
    EXPECT_EQ(log.find("throw: charge ", thrown + 1), std::string::npos);
    float charge = 0.0f;
    ASSERT_EQ(std::sscanf(log.c_str() + thrown, "throw: charge %f", &charge), 1);
    EXPECT_GT(charge, 0.3f);
    EXPECT_LE(charge, 1.0f);

    // Heard: the throw's rush of air (a third of a second) stands well above what played while
    // the crate was carried (the lift's hum, the music).
    constexpr size_t kWindow = 44100 / 10;
    const std::vector<int16_t> quiet = test::ReadStereoWav(tree.path() + "/quiet.wav");
    const std::vector<int16_t> rush = test::ReadStereoWav(tree.path() + "/throw.wav");
    ASSERT_GE(quiet.size(), 2 * kWindow);
    ASSERT_GE(rush.size(), 2 * kWindow);
    const double carried = test::Rms(quiet.data(), quiet.size() / 2);
    double loudest = 0.0;
    for (size_t at = 0; at + kWindow <= rush.size() / 2; at += kWindow / 2)
        loudest = std::max(loudest, test::Rms(rush.data() + 2 * at, kWindow));
    EXPECT_GT(loudest, 2.0 * carried) << "carried " << carried << ", loudest after " << loudest;

    // The charge bar mid-charge, below the middle (x 440 to 600, y 500 to 510 of the 1024 x 768
    // screen): its left part is red, its right end still empty.
    const std::string shot = tree.Read("shot0002.BMP");
    ASSERT_TRUE(e2e::IsShot(shot));
    const e2e::Mean filled = e2e::MeanIn(shot, 442, 502, 470, 508);
    EXPECT_GT(filled.r, 200);
    EXPECT_LT(filled.g, 60);
    EXPECT_LT(filled.b, 60);
    const e2e::Mean empty = e2e::MeanIn(shot, 586, 502, 598, 508);
    EXPECT_LT(empty.r, 120);
}

} // namespace
