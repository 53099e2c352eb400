// The demo's outdoor crate stack at a low frame rate with the physics stepped in the frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The heights of the "crates: stack top N" lines the tour writes to "demo.log".
std::vector<long> StackTops(const std::string& demoLog) {
    const std::string prefix = "crates: stack top ";
    std::vector<long> tops;
    std::istringstream in(demoLog);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(prefix);
        if (at != std::string::npos) tops.push_back(std::stol(line.substr(at + prefix.size())));
    }
    return tops;
}

// At 10 frames a second the stack's bottom crate is held still for about a second (its
// entity is listed in the hall, which is not drawn from outside, until grid linking moves it
// outdoors), while the two above it are stepped. They used to fall into it; now the three
// stand, and the top crate is traced at three crates (128 units each) over the ground at 512
// at both of the tour's looks.
TEST(CrateStack, TheOutdoorStackStandsAtTenFramesASecondWithTheStepInTheFrame) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 10\nd.threading 0\n");
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<long> tops = StackTops(tree.Read("demo.log"));
    ASSERT_EQ(tops.size(), 2u);
    for (const long top : tops) EXPECT_NEAR(top, 512 + 3 * 128, 6);
}

} // namespace
