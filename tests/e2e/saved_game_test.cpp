#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// The number the demo's scripts logged in "demo.log" as "<prefix><number>"; NaN when missing.
float Logged(const std::string& log, const std::string& prefix) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stof(line.substr(prefix.size()));
    ADD_FAILURE() << "not logged: " << prefix;
    return std::nanf("");
}

// Script lines logging the player's place and an area variable under `label`.
std::string LogState(const std::string& label) {
    const std::string put = "\n_call io_printf\n";
    return "get_objectdata splayer\nax = obj_data15\nstrf \"save: " + label + " x %.0f\"" + put +
           "ax = obj_data17\nstrf \"save: " + label + " z %.0f\"" + put +
           "ax = lake_visits\nstrf \"save: " + label + " visits %.0f\"" + put;
}

// The tour stands the player in the middle of the hall from frame 8 to 60. F5 (the demo's
// quick save) pressed through the input path around frame 36 saves the game; at frame 42 the
// tour takes a picture of the saved state. Then the player walks 200 units to the side (set
// by the tour, frame 44) and an area variable changes; F9 around frame 51 loads the game, once
// although the key is held for 0.3 s, and the picture at frame 58 shows the hall as it was
// saved. The forced frame time makes the door and the characters move alike in both stretches.
TEST(SavedGameRun, QuickLoadPutsThePlayerAndTheAreaBackAsSaved) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 42)\n{\n" + LogState("saved") + "command \"screenshot\"\n}\n"
                               "if (tour_frame = 44)\n{\ncommand \"pl_pos_x 131784\"\nlake_visits = 7\n}\n"
                               "if (tour_frame = 46)\n{\n" + LogState("moved") + "command \"screenshot\"\n}\n"
                               "if (tour_frame = 58)\n{\n" + LogState("loaded") + "command \"screenshot\"\n}\n"));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 38\nkey F5\nwait 10\nhold 6 F9\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> render = tree.RenderLog();
    EXPECT_EQ(std::count(render.begin(), render.end(), "EXECUTE: call quicksave"), 1);
    EXPECT_EQ(std::count(render.begin(), render.end(), "EXECUTE: call quickload"), 1);
    ASSERT_TRUE(tree.Exists("data/save/quick.dat"));
    EXPECT_EQ(tree.Read("errors.log").find("aved game"), std::string::npos) << tree.Read("errors.log");

    const std::string log = tree.Read("demo.log");
    EXPECT_NEAR(Logged(log, "save: saved x "), 131584.0f, 2.0f);
    EXPECT_NEAR(Logged(log, "save: moved x "), 131784.0f, 2.0f);
    EXPECT_EQ(Logged(log, "save: moved visits "), 7.0f);
    EXPECT_NEAR(Logged(log, "save: loaded x "), Logged(log, "save: saved x "), 2.0f);
    EXPECT_NEAR(Logged(log, "save: loaded z "), Logged(log, "save: saved z "), 2.0f);
    EXPECT_EQ(Logged(log, "save: loaded visits "), Logged(log, "save: saved visits "));

    // The tour's own hall picture is the first; then saved, moved and loaded.
    const std::string saved = tree.Read("shot0002.BMP"), moved = tree.Read("shot0003.BMP"), loaded = tree.Read("shot0004.BMP");
    ASSERT_TRUE(e2e::IsShot(saved) && e2e::IsShot(moved) && e2e::IsShot(loaded));
    // Walls, floor and ceiling left and right of the doorway (the door ahead may still move,
    // the torch flickers): as saved after the load, elsewhere while the player stood aside.
    struct Region {
        const char* what;
        int x0, y0, x1, y1;
    };
    const Region regions[] = {{"upper left", 40, 40, 240, 200},    {"upper right", 784, 40, 984, 200},
                              {"left wall", 40, 300, 240, 460},    {"right wall", 784, 300, 984, 460},
                              {"floor left", 40, 600, 240, 740},   {"floor right", 784, 600, 984, 740}};
    int movedAway = 0;
    for (const Region& r : regions) {
        const e2e::Mean atSave = e2e::MeanIn(saved, r.x0, r.y0, r.x1, r.y1);
        EXPECT_LT(e2e::Difference(atSave, e2e::MeanIn(loaded, r.x0, r.y0, r.x1, r.y1)), 12) << r.what;
        movedAway = std::max(movedAway, e2e::Difference(atSave, e2e::MeanIn(moved, r.x0, r.y0, r.x1, r.y1)));
    }
    EXPECT_GT(movedAway, 40) << "the pictures would show a walk";
}

// A quick save whose frame counter a damaged file set to 2147483647: loaded, the counter would
// run out on the next frame. The first run saves with F5 around frame 36; the file is patched;
// in the second run the tour stands the player 200 units aside at frame 44 and F9 around frame
// 49 must refuse the save with a message, leaving the player where it stands, and play goes on
// to the tour's end.
TEST(SavedGameRun, F9RefusesAQuickSaveWhoseFrameCounterWouldRunOut) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 60)\n",
                               "if (tour_frame = 44)\n{\ncommand \"pl_pos_x 131784\"\n}\n"
                               "if (tour_frame = 58)\n{\n" + LogState("after F9") + "}\n"));
    const e2e::RunResult saving = e2e::RunWithInput(tree, "wait 38\nkey F5\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(saving.timedOut);
    ASSERT_EQ(saving.status, 0) << saving.err;
    std::string save = tree.Read("data/save/quick.dat");
    constexpr size_t kFrameCounter = 512;
    ASSERT_GT(save.size(), kFrameCounter + 4);
    save.replace(kFrameCounter, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    tree.Write("data/save/quick.dat", save);

    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 48\nhold 6 F9\nwait 400\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> render = tree.RenderLog();
    EXPECT_EQ(std::count(render.begin(), render.end(), "EXECUTE: call quickload"), 1);
    EXPECT_NE(tree.Read("errors.log").find("Saved game does not fit this area"), std::string::npos)
        << tree.Read("errors.log");
    const std::vector<float> x = e2e::LoggedNumbers(tree, "save: after F9 x ");
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(x.back(), 131784.0f, 2.0f) << "the refused save would put the player back at x 131584";
}

} // namespace
