// The demo as a new player meets it in the first minute: standing at the birth place, walking
// off, picking up a crate with a tap of E and looking at the torch in the hall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// In place of the tour, as with a display: the area runs for the player, the outdoor guard
// may notice whoever it sees. Frame 2 and frame 1200 (a minute of game time at the forced 20
// frames a second) log the player's place and health and the outdoor guard's place and state;
// every frame counts the frames the guard spends attacking. The injected W walks the player
// from about frame 1230 for 2 s; frame 1320 logs the place again, and the program quits.
constexpr const char* kIdleScene = R"(
procedure idle_log
{
get_objectdata splayer
ax = obj_data13
strf "idle: health %.0f"
_call io_printf
ax = obj_data15
strf "idle: player x %.1f"
_call io_printf
ax = obj_data16
strf "idle: player y %.1f"
_call io_printf
ax = obj_data17
strf "idle: player z %.1f"
_call io_printf
index = 1
get_objectdata character
ax = obj_data9
strf "idle: guard x %.0f"
_call io_printf
ax = obj_data11
strf "idle: guard z %.0f"
_call io_printf
ax = idle_attacking
strf "idle: guard attacking %.0f"
_call io_printf
}

procedure idle_scene
{
idle_frame = idle_frame + 1
if (idle_frame = 1)
{
call demo_begin
command "d.dont_detect_pl 0"
}
index = 1
get_objectdata character
if (obj_data5 > 3.5)
{
idle_attacking = idle_attacking + 1
}
if (idle_frame = 2)
{
call idle_log
}
if (idle_frame = 1200)
{
call idle_log
}
if (idle_frame = 1320)
{
call idle_log
command "quit"
}
command "pre_command call idle_scene"
}
)";

// A player who stands still at the birth place is alive a minute later: the outdoor guard
// walks its beat all the while and never turns on the player. Then W held for 2 s walks the
// player off, on the ground.
TEST(FirstMinute, IdleAtTheBirthPlaceThePlayerLivesAndThenWalksOff) {
    e2e::DataTree tree;
    // A small window keeps the minute short. Every frame is 0.05 s of game time; the time scale
    // only spares the forced rate's sleep when a frame is drawn faster.
    tree.Write("data/scripts/init.cfg", e2e::Replaced(e2e::Replaced(tree.Read("data/scripts/init.cfg"), "@v.sx 1024",
                                                                    "@v.sx 320"),
                                                      "@v.sy 768", "@v.sy 240"));
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\nd.timescale 10\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat idle_frame\nfloat idle_attacking\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kIdleScene);
    tree.Write("data/areas/demo/scripts/startup.cfg", "pre_command call idle_scene\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 1230\nhold 40 W\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;

    const std::vector<float> health = e2e::LoggedNumbers(tree, "idle: health "), x = e2e::LoggedNumbers(tree, "idle: player x "),
                             y = e2e::LoggedNumbers(tree, "idle: player y "), z = e2e::LoggedNumbers(tree, "idle: player z "),
                             guardX = e2e::LoggedNumbers(tree, "idle: guard x "), guardZ = e2e::LoggedNumbers(tree, "idle: guard z "),
                             attacking = e2e::LoggedNumbers(tree, "idle: guard attacking ");
    ASSERT_EQ(health.size(), 3u);
    ASSERT_EQ(x.size(), 3u);
    ASSERT_EQ(y.size(), 3u);
    ASSERT_EQ(z.size(), 3u);
    ASSERT_EQ(guardX.size(), 3u);
    ASSERT_EQ(guardZ.size(), 3u);
    ASSERT_EQ(attacking.size(), 3u);
    // Alive from the start (a guard never attacks a dead host) and a minute later, unhurt, at
    // the birth place; the guard walked meanwhile and never attacked.
    EXPECT_EQ(health[0], 100.0f);
    EXPECT_EQ(health[1], 100.0f);
    EXPECT_NEAR(x[1], 131584.0f, 2.0f);
    EXPECT_NEAR(z[1], 129536.0f, 2.0f);
    EXPECT_GT(std::hypot(guardX[1] - guardX[0], guardZ[1] - guardZ[0]), 100.0f);
    EXPECT_EQ(attacking[1], 0.0f);
    const std::string demo = tree.Read("demo.log");
    EXPECT_EQ(demo.find("player: killed"), std::string::npos) << demo;
    EXPECT_EQ(demo.find("player: health"), std::string::npos) << demo;
    // W for 2 s: a good walk (the walking speed is some 700 units a second), on the ground.
    EXPECT_GT(std::hypot(x[2] - x[1], z[2] - z[1]), 800.0f);
    EXPECT_NEAR(y[2], 512.0f, 2.0f);
    EXPECT_EQ(health[2], 100.0f);
}

// The tour stops in the workshop from frame 61: the player stands 200 units south of the third
// crate (132532, 131872), facing it, the crate at the middle of the view. At the stop's 30th
// frame E is tapped: pressed and let go before the next frame. At the 40th the player looks
// level and at the 45th turns toward the room's empty south-east corner; the 50th takes a
// picture and logs the bodies and the player's feet.
constexpr const char* kTapStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 132532"
command "pl_pos_y 520"
command "pl_pos_z 131672"
command "pl_alpha 3.14159"
command "pl_beta 0.662"
tap_hold = 1
}
if (tap_hold = 40)
{
command "pl_beta 0"
}
if (tap_hold = 45)
{
command "pl_alpha 0.75"
}
if (tap_hold = 50)
{
command "screenshot"
get_objectdata splayer
ax = obj_data15
strf "tap: player x %.1f"
_call io_printf
ax = obj_data16
strf "tap: player y %.1f"
_call io_printf
ax = obj_data17
strf "tap: player z %.1f"
_call io_printf
command "d.logbodies"
}
if (tap_hold = 55)
{
tour_frame = 61
tap_hold = -1
}
if (tap_hold > 0)
{
tap_hold = tap_hold + 1
tour_frame = 60.5
}
)";

// The share of the picture's pixels that are the crate's brown (red well above blue, as the
// crate's texture and unlike the workshop's grey stone, plaster and metal).
double BrownShare(const std::string& bmp) {
    long brown = 0, all = 0;
    for (int y = 0; y < e2e::kShotHeight; y += 2)
        for (int x = 0; x < e2e::kShotWidth; x += 2) {
            const e2e::Mean m = e2e::MeanIn(bmp, x, y, x + 1, y + 1);
            ++all;
            if (m.r > 40 && m.r - m.b > m.r * 3 / 10 && m.r > m.g + 12) ++brown;
        }
    return all ? double(brown) / double(all) : 0.0;
}

// A tap of E shorter than a frame, looking at a crate within reach, picks it up: it hangs
// 100 units up and 80 ahead of the player. Carried, with the view level, it covers about a
// third of the view at most.
TEST(FirstMinute, ATapOfEPicksUpTheCrateInTheMiddleOfTheView) {
    e2e::DataTree tree;
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat tap_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 120)\n", kTapStop));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 90\ntap E\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<e2e::BodyLine>> calls = e2e::BodyLogs(tree.RenderLog());
    const std::vector<float> x = e2e::LoggedNumbers(tree, "tap: player x "), y = e2e::LoggedNumbers(tree, "tap: player y "),
                             z = e2e::LoggedNumbers(tree, "tap: player z ");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(x.size(), 1u);
    ASSERT_EQ(y.size(), 1u);
    ASSERT_EQ(z.size(), 1u);
    // The crate in hand: along the facing (sin 0.75, -cos 0.75), 80 ahead and 100 up.
    const float aheadX = std::sin(0.75f), aheadZ = -std::cos(0.75f);
    int held = 0;
    for (const e2e::BodyLine& b : calls[0]) {
        const float ahead = (b.x - x[0]) * aheadX + (b.z - z[0]) * aheadZ;
        if (std::fabs(ahead - 80.0f) < 12.0f && std::fabs(b.y - y[0] - 100.0f) < 12.0f && b.asleep == 0) ++held;
    }
    EXPECT_EQ(held, 1) << "the crate was not picked up";

    const std::string shot = tree.Read("shot0002.BMP");
    ASSERT_TRUE(e2e::IsShot(shot));
    const double share = BrownShare(shot);
    EXPECT_GT(share, 0.05) << "the carried crate does not show";
    EXPECT_LT(share, 0.36);
}

// The tour stands the player in the middle of the hall (131584, 131584), 448 units east of the
// torch; at frame 32 it looks west at the torch, and frames 40 to 43 take a picture each.
constexpr const char* kTorchLook = R"(if (tour_frame = 32)
{
command "pl_alpha 4.712389"
command "pl_beta 0"
}
if (tour_frame > 39)
{
if (tour_frame < 44)
{
command "screenshot"
}
}
)";

// The torch reads as a torch: its body and flame stand on the wall where its sparks rise, and
// its light flickers: the wall it lights is brighter in some frames than in others.
TEST(FirstMinute, TheTorchBurnsAndItsLightFlickersOnTheWall) {
    e2e::DataTree tree;
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 34)\n", kTorchLook));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    // The tour's own hall picture is the first.
    std::vector<std::string> shots;
    for (const char* name : {"shot0002.BMP", "shot0003.BMP", "shot0004.BMP", "shot0005.BMP"}) {
        shots.push_back(tree.Read(name));
        ASSERT_TRUE(e2e::IsShot(shots.back())) << name;
    }
    // The torch on the wall ahead, its flame a little over the eyes: its wooden handle stands
    // dark against the lit wall, its flame is a saturated yellow-orange where the wall beside
    // it is pale, and sparks (white where they glow over the yellow-lit wall) rise above it.
    const e2e::Mean handle = e2e::MeanIn(shots[0], 506, 260, 518, 340), wall = e2e::MeanIn(shots[0], 560, 260, 640, 340);
    EXPECT_GT(wall.r + wall.g + wall.b - (handle.r + handle.g + handle.b), 150);
    const e2e::Mean flame = e2e::MeanIn(shots[0], 498, 196, 526, 240), beside = e2e::MeanIn(shots[0], 560, 196, 640, 240);
    EXPECT_GT(flame.r, 200);
    EXPECT_LT(flame.b, beside.b - 50);
    int sparks = 0;
    for (const std::string& shot : shots)
        for (int y = 60; y < 190; ++y)
            for (int x = 460; x < 564; ++x) {
                const e2e::Mean m = e2e::MeanIn(shot, x, y, x + 1, y + 1);
                if (m.b > 230 && m.r > 230) ++sparks;
            }
    EXPECT_GT(sparks, 8);
    // The wall left and right of the torch and below it, frame by frame.
    struct Region {
        const char* what;
        int x0, y0, x1, y1;
    };
    const Region regions[] = {{"wall left", 150, 300, 350, 450}, {"wall right", 674, 300, 874, 450},
                              {"wall below", 420, 420, 604, 520}};
    for (const Region& r : regions) {
        int brightest = 0, darkest = 3 * 255;
        for (const std::string& shot : shots) {
            const e2e::Mean m = e2e::MeanIn(shot, r.x0, r.y0, r.x1, r.y1);
            brightest = std::max(brightest, m.r + m.g + m.b);
            darkest = std::min(darkest, m.r + m.g + m.b);
        }
        EXPECT_GT(brightest - darkest, 12) << r.what;
    }
}

// The camera the README offers, 256 units behind the player ("c.camdist 256"), on the open
// grass south of the house facing south: the player's body stands in the middle of the view,
// and its blob shadow at its feet is soft, not the dark square it was. In first person the
// body is not drawn.
TEST(FirstMinute, WithTheCameraBehindThePlayerItsBodyShowsOverASoftShadow) {
    const auto shot = [](const char* camdist) {
        e2e::DataTree tree;
        tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat back_hold\n");
        const std::string stop =
            std::string("if (tour_frame = 29)\n{\nback_hold = 24\n}\n") +
            "if (back_hold = 22)\n{\ncommand \"pl_pos_x 131584\"\ncommand \"pl_pos_y 520\"\n"
            "command \"pl_pos_z 130400\"\ncommand \"pl_alpha 0\"\ncommand \"pl_beta 0\"\ncommand \"c.camdist " +
            camdist + "\"\n}\n" +
            "if (back_hold = 10)\n{\ncommand \"screenshot\"\n}\n"
            "if (back_hold = 9)\n{\ncommand \"quit\"\n}\n"
            "if (back_hold > 1)\n{\nback_hold = back_hold - 1\ntour_frame = 28.5\n}\n";
        EXPECT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n", stop));
        return e2e::DemoShot(tree, "r.forcedfps 20\n", "shot0001.BMP");
    };
    const auto yellow = [](const std::string& bmp) {
        int count = 0;
        for (int y = 380; y < 768; y += 2)
            for (int x = 380; x < 644; x += 2) {
                const e2e::Mean m = e2e::MeanIn(bmp, x, y, x + 1, y + 1);
                if (m.r > 180 && m.g > 150 && m.b < 90) ++count;
            }
        return count;
    };
    const std::string behind = shot("256"), first = shot("0");
    ASSERT_TRUE(e2e::IsShot(behind));
    ASSERT_TRUE(e2e::IsShot(first));
    // The body: about 7,000 of these sampled pixels are its yellow (none before).
    EXPECT_GT(yellow(behind), 2000);
    EXPECT_EQ(yellow(first), 0);
    // Where the square's corners lay left and right of the feet the grass is as bright as the
    // grass farther out (the square darkened them).
    const e2e::Mean grass = e2e::MeanIn(behind, 150, 700, 250, 740);
    for (const int x0 : {364, 690}) {
        const e2e::Mean corner = e2e::MeanIn(behind, x0, 700, x0 + 30, 740);
        EXPECT_GT(corner.g, grass.g * 8 / 10) << x0;
    }
}

} // namespace

namespace {

// In place of the tour: the area as the player first sees it, a picture at frame 30; then the
// area is loaded afresh from the console ("map demo", with the loading screen drawn by the
// running renderer) and the program quits a few frames later. The frame count is a variable
// of every area, so the reload does not reset it.
constexpr const char* kFirstView = R"(
procedure first_view
{
view_frame = view_frame + 1
if (view_frame = 30)
{
command "screenshot"
}
if (view_frame = 32)
{
command "map demo"
}
if (view_frame = 40)
{
command "quit"
}
command "pre_command call first_view"
}
)";

} // namespace

// The first view faces the house: its plastered wall across the middle of the picture under
// the sky, the brown door right of the middle and the crate stack left of it; the aim mark sits
// at the very middle. The area loads with its loading picture and pattern, at the start and
// again from the console: nothing is missing.
TEST(FirstMinute, TheFirstViewShowsTheHouse) {
    e2e::DataTree tree;
    tree.Append("data/scripts/vars.cfg", "\nfloat view_frame\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kFirstView);
    tree.Write("data/areas/demo/scripts/startup.cfg", "d.dont_detect_pl 1\npre_command call first_view\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("EXECUTE: map demo")), 1);
    const std::string shot = tree.Read("shot0001.BMP");
    ASSERT_TRUE(e2e::IsShot(shot));
    auto near = [](const e2e::Mean& m, int r, int g, int b) {
        return std::abs(m.r - r) < 40 && std::abs(m.g - g) < 40 && std::abs(m.b - b) < 40;
    };
    const e2e::Mean wall = e2e::MeanIn(shot, 300, 300, 420, 360), door = e2e::MeanIn(shot, 590, 380, 650, 440),
                    crates = e2e::MeanIn(shot, 435, 380, 480, 440), sky = e2e::MeanIn(shot, 400, 20, 600, 80),
                    mark = e2e::MeanIn(shot, 511, 379, 512, 389);
    EXPECT_TRUE(near(wall, 0xC8, 0xC0, 0xB0)) << wall.r << " " << wall.g << " " << wall.b;
    // The door's planks in the shade of their doorway: brown, darker than the sunlit wall.
    EXPECT_GT(door.r, door.g + 15) << door.r << " " << door.g << " " << door.b;
    EXPECT_GT(door.g, door.b + 15) << door.r << " " << door.g << " " << door.b;
    EXPECT_LT(door.r, wall.r - 40) << door.r << " " << wall.r;
    EXPECT_TRUE(near(crates, 0xA0, 0x78, 0x48)) << crates.r << " " << crates.g << " " << crates.b;
    EXPECT_GT(sky.b, sky.r + 40) << "the sky above the house";
    EXPECT_GT(mark.r + mark.g + mark.b, 3 * 200) << "the aim mark";
}
