#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

constexpr int kW = 1024, kH = 768;

// Red + green + blue of screen pixel (x, y), y from the top, in a 1024 x 768 shot.
int Brightness(const std::string& bmp, int x, int y) {
    const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
    return int(uint8_t(bmp[at])) + int(uint8_t(bmp[at + 1])) + int(uint8_t(bmp[at + 2]));
}

int BrightestIn(const std::string& bmp, int x0, int y0, int x1, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) best = std::max(best, Brightness(bmp, x, y));
    return best;
}

using e2e::Difference;
using e2e::Mean;
using e2e::MeanIn;

// Types `command` at the console of the program on a fresh data tree, then quits.
void RunConsoleCommand(e2e::DataTree& tree, const char* command) {
    const e2e::RunResult run = e2e::RunWithInput(tree, std::string("wait 5\n"
                                                                   "key `\n"
                                                                   "wait 20\n"
                                                                   "text ") +
                                                           command +
                                                           "\n"
                                                           "key Return\n"
                                                           "wait 5\n"
                                                           "text quit\n"
                                                           "key Return\n"
                                                           "wait 600\n");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
}

// The 1024 x 768 BMP the command wrote, empty when it is not one.
std::string ReadShot(e2e::DataTree& tree, const char* name) {
    const std::string bmp = tree.Read(name);
    const bool ok = bmp.size() == size_t(54 + kW * 3 * kH) && bmp.substr(0, 2) == "BM";
    EXPECT_TRUE(ok) << name << ": " << bmp.size() << " bytes";
    return ok ? bmp : std::string();
}

TEST(Screenshot, ShowsTheOpenConsoleWithItsText) {
    e2e::DataTree tree;
    RunConsoleCommand(tree, "screenshot");

    const std::string bmp = ReadShot(tree, "shot0001.BMP");
    ASSERT_FALSE(bmp.empty());
    // With no area loaded the console covers the whole screen. Font 8 x 12: the input line
    // ">" sits at y = 768 - 3 - 12 = 753, the newest scroll-back line at 768 - 16 * 2 - 6
    // = 730, and the rows between them hold only the dark wall.
    const int gap = BrightestIn(bmp, 0, 744, kW, 752);
    EXPECT_LT(gap, 240);
    EXPECT_GT(BrightestIn(bmp, 4, 753, 14, 765), gap + 150);
    EXPECT_GT(BrightestIn(bmp, 8, 730, 88, 742), gap + 150);
    // The wall image's weave: the background is not one flat colour.
    int low = 765, high = 0;
    for (int x = 0; x < 64; ++x) {
        low = std::min(low, Brightness(bmp, x, 300));
        high = std::max(high, Brightness(bmp, x, 300));
    }
    EXPECT_GT(high, low);
}

TEST(Screenshot, DepthShotWritesTheDepthAsGrey) {
    e2e::DataTree tree;
    RunConsoleCommand(tree, "depthshot");

    const std::string bmp = ReadShot(tree, "depth0001.BMP");
    ASSERT_FALSE(bmp.empty());
    // No area is loaded, so no scene takes it: at the frame's end the depth stands at the far
    // plane, white.
    for (int y : {0, kH / 2, kH - 1})
        for (int x : {0, kW / 2, kW - 1}) EXPECT_EQ(Brightness(bmp, x, y), 3 * 255) << x << "," << y;
}

// "depthshot" typed at the console while the tour stands in the hall: the shot holds the
// scene's depth, near walls and floor darker than far ones, not the cleared far plane.
TEST(Screenshot, ADepthShotFromTheConsoleShowsTheScenesDepth) {
    e2e::DataTree tree;
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 30\nkey `\nwait 2\ntext depthshot\nkey Return\n"
                                                       "wait 2\nkey `\nwait 600\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    // The tour's own shots share the counter: the depth shot has the first free number.
    std::string name;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path()))
        if (entry.path().filename().string().rfind("depth", 0) == 0) name = entry.path().filename().string();
    ASSERT_FALSE(name.empty()) << "no depth shot";
    const std::string bmp = ReadShot(tree, name.c_str());
    ASSERT_FALSE(bmp.empty());
    int low = 3 * 255, high = 0;
    for (int y = 0; y < kH; y += 16)
        for (int x = 0; x < kW; x += 16) {
            low = std::min(low, Brightness(bmp, x, y));
            high = std::max(high, Brightness(bmp, x, y));
        }
    // Depth x 255 crowds toward white (the near plane is 8 units away): the hall spans a few
    // grey levels, where the cleared depth would be white everywhere.
    EXPECT_LT(low, 3 * 252) << "something near the camera";
    EXPECT_GT(high - low, 3 * 2) << "near and far apart";
}

// The tour takes a screenshot from the middle of the hall, the camera pulled back from the
// player's eyes toward the hall's back wall: the walls, floor and ceiling fill the whole
// view, so no region shows the clear colour (0x0A141E, brightness 60). The doorway ahead is
// left out: its door is rising by then, how far depends on the frame times.
TEST(Screenshot, TheDemoHallShowsItsWallsAllAround) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = tree.Read("shot0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    const int clear = 10 + 20 + 30;
    struct Region {
        const char* what;
        int x, y;
    };
    const Region regions[] = {{"the wall beside the doorway ahead", 300, 420}, {"upper left", 120, 120},
                              {"upper right", 900, 120},           {"floor, lower left", 120, 700},
                              {"floor, lower right", 900, 700}};
    for (const Region& r : regions) {
        int sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) sum += Brightness(bmp, r.x + dx, r.y + dy);
        EXPECT_GT(sum / 81, clear + 60) << r.what;
    }
}

// The hall's doorway seen from inside once the door has risen: through the outdoor portal the
// main pass draws the outdoors, grass below the horizon, where the clear colour used to show.
// A forced 20 frames a second gives the door (1.5 s) time to rise before the extra shot at
// frame 59, whatever the machine's speed.
TEST(Screenshot, TheHallDoorwayShowsTheOutdoors) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n{\n", "if (tour_frame = 59)\n{\ncommand \"screenshot\"\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = ReadShot(tree, "shot0002.BMP");
    ASSERT_FALSE(bmp.empty());
    const Mean doorway = MeanIn(bmp, 470, 420, 550, 500);
    EXPECT_GT(doorway.g, doorway.r + 40) << "grass through the doorway";
    EXPECT_GT(doorway.g, doorway.b + 40) << "grass through the doorway";
    EXPECT_GT(doorway.r + doorway.g + doorway.b, 10 + 20 + 30 + 60) << "not the clear colour";
}

// The tour's second screenshot, outdoors at the lake shore: the sky dome's pale blue fills
// the view above the horizon; below it lies the terrain, the lake's blue water to the left
// and the shore's sand ahead and to the right.
TEST(Screenshot, TheDemoShoreShowsSkyAboveTheHorizonAndGroundBelow) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = tree.Read("shot0002.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    auto mean = [&bmp](int x0, int y0, int x1, int y1) { return MeanIn(bmp, x0, y0, x1, y1); };
    for (int x0 : {0, 384, 768}) {
        const Mean sky = mean(x0, 40, x0 + 256, 200);
        EXPECT_GT(sky.b, sky.r + 40) << "sky at x " << x0;
        EXPECT_GT(sky.r + sky.g + sky.b, 450) << "sky at x " << x0;
        const Mean ground = mean(x0, 600, x0 + 256, 760);
        EXPECT_GT(Difference(sky, ground), 150) << "ground at x " << x0;
        if (x0 > 0) {
            EXPECT_GT(ground.r, ground.b + 40) << "sand at x " << x0;
        }
    }
    // The lake fills the left below the horizon: blue water, far from the sand beside it
    // (nearer the view its shallows let the sandy bed show through).
    const Mean lake = mean(10, 420, 200, 520);
    const Mean sand = mean(600, 500, 900, 700);
    EXPECT_GT(lake.b, lake.r + 50) << "the lake";
    EXPECT_GT(Difference(lake, sand), 150) << "lake and sand";
}

// The tour's third screenshot, from the grass north of the house looking back at it: the
// outdoor stack of three crates (placed entities drawn by their type's draw list at their
// bodies' places) stands in the middle of the view, brown against the house behind it and the
// sky above it.
TEST(Screenshot, TheDemoCrateStackStandsInFrontOfTheHouse) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = tree.Read("shot0003.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    const Mean stack = MeanIn(bmp, 496, 330, 528, 450);
    EXPECT_GT(stack.r, stack.b + 50) << "the crates' brown";
    EXPECT_GT(Difference(stack, MeanIn(bmp, 564, 330, 596, 410)), 150) << "the house beside the stack, right";
    // The house's sunlit plaster front shows left of the stack too.
    EXPECT_GT(Difference(stack, MeanIn(bmp, 424, 330, 456, 390)), 60) << "the house beside the stack, left";
    EXPECT_GT(Difference(stack, MeanIn(bmp, 496, 200, 528, 270)), 150) << "the sky above";
}

// The tour's hall screenshot taken looking the other way, at the mirror in the north wall: the
// mirror fills an opening of the wall, so without the reflected hall drawn into it the middle
// of the view would keep the clear colour. The reflected door's planks are dark, so the margin
// over the clear colour is small.
TEST(Screenshot, TheHallMirrorShowsTheReflectedHall) {
    e2e::DataTree tree;
    // The reflected doorway's door is still closing when the shot is taken: a forced frame
    // time puts it at the same height whatever the machine's load.
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n{\n",
                               "if (tour_frame = 20)\n{\ncommand \"pl_alpha 3.14159\"\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = ReadShot(tree, "shot0001.BMP");
    ASSERT_FALSE(bmp.empty());
    const int clear = 10 + 20 + 30;  // the clear colour, which the opening would keep
    for (const int x : {462, 512, 562}) {
        int sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) sum += Brightness(bmp, x + dx, 384 + dy);
        EXPECT_GT(sum / 81, clear + 25) << "mirror at x " << x;
    }
}

// The tour's fourth screenshot, on the grass south of the first stone beside the path from the
// house to the lake, looking at it: the decoration model stands grey in the middle of the view,
// the grass green around it.
TEST(Screenshot, TheDemoStoneStandsOnTheGrass) {
    e2e::DataTree tree;
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = ReadShot(tree, "shot0004.BMP");
    ASSERT_FALSE(bmp.empty());
    const Mean stone = MeanIn(bmp, 470, 460, 556, 508);
    EXPECT_LT(std::abs(stone.r - stone.g) + std::abs(stone.g - stone.b), 40) << "the stone's grey";
    EXPECT_GT(stone.r + stone.g + stone.b, 240) << "the stone lit";
    for (const int x0 : {300, 640}) {
        const Mean grass = MeanIn(bmp, x0, 460, x0 + 80, 508);
        EXPECT_GT(grass.g, grass.r + 40) << "grass at x " << x0;
        EXPECT_GT(Difference(stone, grass), 100) << "grass at x " << x0;
    }
}

// The hall's guard, drawn where it stands: the tour's hall screenshot taken from the doorway
// side looking along the hall at the guard, once with the characters living and once without
// them. Only the guard's place differs. The camera, 256 units behind the player, stays inside
// the hall, in front of its south wall (the wall is solid from outside). The doorway is behind
// the camera, so the outdoors cannot be seen: with "r.hints" on the guard shows because the hall
// it stands in was drawn.
TEST(Screenshot, TheHallGuardIsDrawnWhereItStands) {
    std::string shots[2];
    for (const int living : {1, 0}) {
        e2e::DataTree tree;
        ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n{\n",
                                   "if (tour_frame = 20)\n{\ncommand \"pl_pos_x 131840\"\ncommand \"pl_pos_z 131364\"\n"
                                   "command \"pl_alpha 3.14159\"\n}\n"));
        const std::string settings = "data/scripts/map_default.cfg";
        ASSERT_NE(tree.Read(settings).find("@r.hints 1"), std::string::npos);
        if (!living) {
            std::string text = tree.Read(settings);
            const size_t at = text.find("@g.characters 1");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 15, "@g.characters 0");
            tree.Write(settings, text);
        }
        const e2e::RunResult run = tree.Run({"-map", "demo"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        shots[living] = ReadShot(tree, "shot0001.BMP");
        ASSERT_FALSE(shots[living].empty());
    }
    // The grey guard against the lit plaster behind it, and its legs against the planks (the
    // floor and the guard are lit alike, so the legs stand out less).
    EXPECT_GT(Difference(MeanIn(shots[1], 496, 410, 532, 450), MeanIn(shots[0], 496, 410, 532, 450)), 60) << "the guard's body";
    EXPECT_GT(Difference(MeanIn(shots[1], 496, 470, 532, 512), MeanIn(shots[0], 496, 470, 532, 512)), 20) << "the guard's legs on the floor";
    EXPECT_LT(Difference(MeanIn(shots[1], 100, 100, 400, 300), MeanIn(shots[0], 100, 100, 400, 300)), 12) << "the wall";
    EXPECT_LT(Difference(MeanIn(shots[1], 700, 560, 1000, 640), MeanIn(shots[0], 700, 560, 1000, 640)), 12) << "the floor";
}

} // namespace
