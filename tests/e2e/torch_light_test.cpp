// The hall's torch lights the hall, never the house's outside: the outer wall seen from the
// birth place has the same colour on both drawing paths, at the first load and after the area
// is loaded again from the console.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// F2 takes a screenshot; one at the birth place, "map demo" typed at the console, one more
// at the birth place, then "quit". The area starts without its tour, with dynamic lights on
// as the demo sets them.
const char kInput[] = "wait 30\n"
                      "key `\n"
                      "wait 2\n"
                      "text bind \"F2\"->\"screenshot\"\n"
                      "key Return\n"
                      "key `\n"
                      "wait 20\n"
                      "key F2\n"
                      "wait 5\n"
                      "key `\n"
                      "text map demo\n"
                      "key Return\n"
                      "wait 60\n"
                      "key F2\n"
                      "wait 5\n"
                      "key `\n"
                      "text quit\n"
                      "key Return\n"
                      "wait 30\n";

struct WallShots {
    e2e::Mean first, reloaded;
};

// The hall's outer north wall right of its door, from the birth place (measured: 176, 172,
// 160 on both paths, the plaster in daylight; 240, 208, 168 where the torch reached it).
WallShots OuterWall(const std::string& settings) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", settings);
    tree.Write("data/areas/demo/scripts/startup.cfg", "r.dynlights 1\n");
    const e2e::RunResult run = e2e::RunWithInput(tree, kInput, {"-map", "demo"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string first = tree.Read("shot0001.BMP"), reloaded = tree.Read("shot0002.BMP");
    EXPECT_TRUE(e2e::IsShot(first));
    EXPECT_TRUE(e2e::IsShot(reloaded));
    if (!e2e::IsShot(first) || !e2e::IsShot(reloaded)) return {};
    return {e2e::MeanIn(first, 730, 300, 790, 340), e2e::MeanIn(reloaded, 730, 300, 790, 340)};
}

TEST(TorchLight, TheHousesOuterWallIsLitAlikeOnBothPathsAndAfterAReload) {
    const WallShots processor = OuterWall("");
    const WallShots hardware = OuterWall("r.tnl 1\nr.fx 1\n");
    const auto text = [](const e2e::Mean& m) {
        return std::to_string(m.r) + " " + std::to_string(m.g) + " " + std::to_string(m.b);
    };
    for (const e2e::Mean& m : {processor.first, processor.reloaded, hardware.first, hardware.reloaded}) {
        // Daylight plaster, not the torch's orange.
        EXPECT_GT(m.r, 120) << text(m);
        EXPECT_LT(m.r - m.b, 40) << text(m);
    }
    EXPECT_LE(e2e::Difference(processor.first, processor.reloaded), 15)
        << text(processor.first) << " / " << text(processor.reloaded);
    EXPECT_LE(e2e::Difference(hardware.first, hardware.reloaded), 15)
        << text(hardware.first) << " / " << text(hardware.reloaded);
    EXPECT_LE(e2e::Difference(processor.first, hardware.first), 15)
        << text(processor.first) << " / " << text(hardware.first);
}

} // namespace
