// The workshop's mossy stone: its moss is drawn by the fur shells, in the real program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// The tour stops in the workshop's south-east corner at frame 61: the player stands 576 units
// north of the mossy stone (at 132832, 131888 on the floor at 512), facing it (south), and
// the shot is taken three frames later.
constexpr const char* kStoneStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 132832"
command "pl_pos_y 520"
command "pl_pos_z 131888"
command "pl_alpha 0"
}
if (tour_frame = 64)
{
command "screenshot"
}
)";

struct StoneRun {
    std::string shot;
    std::vector<int> furModels;  // the fur-model count of each frame logged
};

// The stone's shot and the statistics' fur-model counts, with `settings` appended to the
// start-up configuration. The statistics column shows at the right edge of the screen, away
// from the regions compared.
StoneRun LookAtTheStone(const std::string& settings) {
    e2e::DataTree tree;
    EXPECT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 64)\n{\n", kStoneStop));
    StoneRun run;
    run.shot = e2e::DemoShot(tree, "\nd.showstats 1\nd.logstats 1\n" + settings, "shot0002.BMP");
    for (const std::string& line : tree.RenderLog()) {
        const size_t at = line.find("fur_models ");
        int count = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "fur_models %d", &count) == 1)
            run.furModels.push_back(count);
    }
    return run;
}

int MostOf(const std::vector<int>& counts) {
    int most = 0;
    for (int c : counts) most = c > most ? c : most;
    return most;
}

// The demo turns "r.fur" on. The moss (green tufts of the stone's fur texture, stacked in
// shells) covers the stone with fur and leaves the plain grey stone without; the floor beside
// the stone is the same either way. The statistics count the stone as a fur model only with
// fur on.
TEST(FurShells, TheWorkshopStoneGrowsMossOnlyWithFur) {
    const StoneRun on = LookAtTheStone("");
    const StoneRun off = LookAtTheStone("r.fur 0\n");
    ASSERT_TRUE(e2e::IsShot(on.shot));
    ASSERT_TRUE(e2e::IsShot(off.shot));
    const int stone[4] = {470, 490, 570, 560}, floor[4] = {640, 620, 760, 680};
    const e2e::Mean stoneOn = e2e::MeanIn(on.shot, stone[0], stone[1], stone[2], stone[3]);
    const e2e::Mean stoneOff = e2e::MeanIn(off.shot, stone[0], stone[1], stone[2], stone[3]);
    EXPECT_GT(e2e::Difference(stoneOn, stoneOff), 60) << "the stone";
    // Moss is green: with fur the stone's green stands out above its red and blue.
    EXPECT_GT(stoneOn.g - (stoneOn.r + stoneOn.b) / 2, stoneOff.g - (stoneOff.r + stoneOff.b) / 2 + 20);
    EXPECT_LE(e2e::Difference(e2e::MeanIn(on.shot, floor[0], floor[1], floor[2], floor[3]),
                              e2e::MeanIn(off.shot, floor[0], floor[1], floor[2], floor[3])),
              9)
        << "the floor beside it";
    ASSERT_FALSE(on.furModels.empty()) << "no statistics logged";
    EXPECT_GT(MostOf(on.furModels), 0);
    EXPECT_EQ(MostOf(off.furModels), 0);
}

} // namespace
