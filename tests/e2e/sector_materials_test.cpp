// The demo's flowing water on the tower's east wall: its material list scrolls the ripples on
// the processor path ("tc_scroll") and on the hardware path (the effect "scroll.fx" fed by
// "vs_param_scroll"), alike, in the real program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// A stop that holds the tour at its frame 8: the player stands in the tower 360 units west of
// its east wall, facing it and looking a little up at the water running down it, and takes a
// shot at its 20th and 40th frame (1 s apart at the forced 20 frames a second).
constexpr const char* kFallLook = R"(
procedure fall_look
{
fall_frame = fall_frame + 1
if (fall_frame = 1)
{
command "a.pause lift"
command "c.camdist 0"
command "pl_pos_x 143660"
command "pl_pos_y 600"
command "pl_pos_z 131584"
command "pl_alpha 1.5708"
}
if (fall_frame = 2)
{
command "pl_beta -0.2"
}
if (fall_frame = 20)
{
command "screenshot"
}
if (fall_frame = 40)
{
command "screenshot"
}
if (fall_frame = 41)
{
command "quit"
}
tour_frame = 8
}

)";

struct FallShots {
    std::string first, second;
};

// `pitch` replaces the look a little up ("pl_beta", down when positive).
FallShots LookAtTheFall(const std::string& settings, const std::string& pitch = "-0.2") {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n" + settings);
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat fall_frame\n");
    std::string look = kFallLook;
    look.replace(look.find("pl_beta -0.2"), 12, "pl_beta " + pitch);
    EXPECT_TRUE(e2e::AddToTour(tree, "// One frame of the tour", look));
    EXPECT_TRUE(e2e::AddToTour(tree, "tour_frame = tour_frame + 1\n", "if (tour_frame = 9)\n{\ncall fall_look\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    FallShots shots{tree.Read("shot0001.BMP"), tree.Read("shot0002.BMP")};
    EXPECT_TRUE(e2e::IsShot(shots.first));
    EXPECT_TRUE(e2e::IsShot(shots.second));
    return shots;
}

// The mean per-pixel difference (summed over the channels) of two shots in a rectangle,
// every fourth pixel.
int PixelDifference(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
    long sum = 0, count = 0;
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4) {
            const size_t at = 54 + size_t(e2e::kShotHeight - 1 - y) * e2e::kShotWidth * 3 + size_t(x) * 3;
            for (int k = 0; k < 3; ++k) sum += std::abs(int(uint8_t(a[at + size_t(k)])) - int(uint8_t(b[at + size_t(k)])));
            ++count;
        }
    return count ? int(sum / count) : 0;
}

// The water fills about x 380..650, y 225..490 of the view; the stone wall left of it stays.
constexpr int kFall[4] = {420, 260, 610, 450};
constexpr int kWall[4] = {60, 300, 300, 560};

TEST(SectorMaterials, TheTowerWaterFlowsAlikeOnBothPaths) {
    const FallShots processor = LookAtTheFall("");
    const FallShots hardware = LookAtTheFall("r.tnl 1\nr.fx 1\n");
    if (!e2e::IsShot(processor.first) || !e2e::IsShot(processor.second) || !e2e::IsShot(hardware.first) ||
        !e2e::IsShot(hardware.second))
        return;
    for (const FallShots* shots : {&processor, &hardware}) {
        SCOPED_TRACE(shots == &processor ? "processor" : "hardware");
        // A second later the ripples stand a quarter band further (measured: 91 on both paths).
        EXPECT_GT(PixelDifference(shots->first, shots->second, kFall[0], kFall[1], kFall[2], kFall[3]), 40);
        EXPECT_LE(PixelDifference(shots->first, shots->second, kWall[0], kWall[1], kWall[2], kWall[3]), 3);
        // Bands of light and deep water: the water is bluer than the stone around it.
        const e2e::Mean water = e2e::MeanIn(shots->first, kFall[0], kFall[1], kFall[2], kFall[3]);
        EXPECT_GT(water.b, water.r + 40);
    }
    // At the same frame the two paths show the ripples in the same place (measured: 1).
    EXPECT_LE(PixelDifference(processor.first, hardware.first, kFall[0], kFall[1], kFall[2], kFall[3]), 12);
    EXPECT_LE(PixelDifference(processor.second, hardware.second, kFall[0], kFall[1], kFall[2], kFall[3]), 12);
}

// Looking down at the foot of the east wall from the same place, the water runs down the wall
// all the way to the floor: the band just above the floor (x 420..610, y 350..400 of the
// view; the floor begins at about y 405) is flowing blue water, not the bare stone where the
// water used to stop, 200 units above the floor.
TEST(SectorMaterials, TheTowerWaterRunsDownToTheFloor) {
    const FallShots shots = LookAtTheFall("", "0.3");
    if (!e2e::IsShot(shots.first) || !e2e::IsShot(shots.second)) return;
    // Measured: 70; the stone wall left of it: 0.
    EXPECT_GT(PixelDifference(shots.first, shots.second, 420, 350, 610, 400), 30);
    EXPECT_LE(PixelDifference(shots.first, shots.second, 60, 200, 300, 400), 3);
    const e2e::Mean foot = e2e::MeanIn(shots.first, 420, 350, 610, 400);
    EXPECT_GT(foot.b, foot.r + 40) << foot.r << " " << foot.g << " " << foot.b;
}

// A person who types "r.tnl 1" at the console in the tower, with the demo's own settings and
// nothing else: the water goes on flowing on the hardware path (it stood still while the
// demo left the effect files off, "r.fx 0", since only the effect scrolls it there).
constexpr const char* kTypedFallLook = R"(
procedure typed_fall_look
{
typed_hold = typed_hold - 1
if (typed_hold = 398)
{
command "a.pause lift"
command "c.camdist 0"
command "pl_pos_x 143660"
command "pl_pos_y 600"
command "pl_pos_z 131584"
command "pl_alpha 1.5708"
}
if (typed_hold = 397)
{
command "pl_beta -0.2"
}
if (typed_hold = 150)
{
command "screenshot"
}
if (typed_hold = 130)
{
command "screenshot"
}
if (typed_hold = 129)
{
command "quit"
}
tour_frame = 8
}

)";

TEST(SectorMaterials, TheTowerWaterFlowsAfterRTnl1IsTypedAtTheConsole) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat typed_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "// One frame of the tour", kTypedFallLook));
    ASSERT_TRUE(e2e::AddToTour(tree, "tour_frame = tour_frame + 1\n",
                               "if (tour_frame = 9)\n{\nif (typed_hold = 0)\n{\ntyped_hold = 400\n}\n"
                               "call typed_fall_look\n}\n"));
    // The player stands in the tower from about the 40th frame; the line is typed at the
    // 150th, the shots come at about the 290th and the 310th.
    const e2e::RunResult run = e2e::RunWithInput(tree,
                                                 "wait 150\n"
                                                 "key `\n"
                                                 "wait 3\n"
                                                 "text r.tnl 1\n"
                                                 "key Return\n"
                                                 "wait 3\n"
                                                 "key Escape\n"
                                                 "wait 2000\n",
                                                 {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> log = tree.RenderLog();
    EXPECT_GE(e2e::FindLine(log, "EXECUTE: r.tnl 1"), 0);
    const std::string first = tree.Read("shot0001.BMP"), second = tree.Read("shot0002.BMP");
    ASSERT_TRUE(e2e::IsShot(first));
    ASSERT_TRUE(e2e::IsShot(second));
    // Measured: 0 before, as many as on the processor path (91) now.
    EXPECT_GT(PixelDifference(first, second, kFall[0], kFall[1], kFall[2], kFall[3]), 40);
    EXPECT_LE(PixelDifference(first, second, kWall[0], kWall[1], kWall[2], kWall[3]), 3);
    const e2e::Mean water = e2e::MeanIn(first, kFall[0], kFall[1], kFall[2], kFall[3]);
    EXPECT_GT(water.b, water.r + 40);
}

} // namespace
