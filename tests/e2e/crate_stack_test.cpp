// The demo's outdoor crate stack: at a low frame rate with the physics stepped in the frame, and
// taken apart by the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace {

// The tour stops at its 61st frame before the outdoor stack: the player stands 260 units north
// of it, facing it, looking level at the middle crate. From the stop's 60th frame every frame
// logs the bodies; at the 170th the tour goes to its end.
constexpr const char* kStackStop = R"(if (tour_frame = 61)
{
command "pl_pos_x 131952"
command "pl_pos_y 520"
command "pl_pos_z 130412"
command "pl_alpha 3.14159"
command "pl_beta 0"
stack_hold = 1
}
if (stack_hold > 60)
{
command "d.logbodies"
}
if (stack_hold = 170)
{
tour_frame = 119
stack_hold = -1
}
if (stack_hold > 0)
{
stack_hold = stack_hold + 1
tour_frame = 60.5
}
)";

// The stack's crates in one "d.logbodies" call, bottom to top: the bodies standing within 40
// units of the stack's place, ordered by height.
std::vector<e2e::BodyLine> StackIn(const std::vector<e2e::BodyLine>& call) {
    std::vector<e2e::BodyLine> stack;
    for (const e2e::BodyLine& b : call)
        if (std::fabs(b.x - 131952.0f) < 40.0f && std::fabs(b.z - 130672.0f) < 40.0f) stack.push_back(b);
    std::sort(stack.begin(), stack.end(), [](const e2e::BodyLine& a, const e2e::BodyLine& b) { return a.y < b.y; });
    return stack;
}

const e2e::BodyLine* Body(const std::vector<e2e::BodyLine>& call, int index) {
    for (const e2e::BodyLine& b : call)
        if (b.index == index) return &b;
    return nullptr;
}

} // namespace

// The middle crate of the sleeping stack picked up with a tap of E: the top crate, asleep until
// then, starts to fall within a few frames of the pick-up (it used to hang over the gap for
// about a second), and comes to rest on the bottom crate. At 30 frames a second, so that each
// frame is the same step of game time however busy the machine.
TEST(CrateStack, TheTopCrateFallsAtOnceWhenTheMiddleOneIsPickedUp) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 30\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat stack_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 120)\n", kStackStop));
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 160\ntap E\nwait 120\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<e2e::BodyLine>> calls = e2e::BodyLogs(tree.RenderLog());
    ASSERT_GE(calls.size(), 100u);
    // The stack as the first logged frame finds it: three crates, asleep, one on another.
    const std::vector<e2e::BodyLine> rest = StackIn(calls[0]);
    ASSERT_EQ(rest.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(rest[k].y, 576.0f + 128.0f * k, 6.0f) << k;
        EXPECT_EQ(rest[k].asleep, 1) << k;
    }
    const int middle = rest[1].index, top = rest[2].index;
    // The frame of the pick-up: the middle crate has left its place.
    size_t picked = 0;
    for (size_t c = 1; c < calls.size() && picked == 0; ++c) {
        const e2e::BodyLine* m = Body(calls[c], middle);
        ASSERT_NE(m, nullptr);
        if (std::hypot(m->x - rest[1].x, m->y - rest[1].y, m->z - rest[1].z) > 40.0f) picked = c;
    }
    ASSERT_GT(picked, 0u) << "the middle crate was not picked up";
    const e2e::BodyLine* before = Body(calls[picked - 1], top);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->asleep, 1) << "the top crate was awake before the pick-up";
    // The first frame the top crate is lower than it rested.
    size_t falling = 0;
    for (size_t c = picked; c < calls.size() && falling == 0; ++c) {
        const e2e::BodyLine* t = Body(calls[c], top);
        ASSERT_NE(t, nullptr);
        if (t->y < rest[2].y - 1.0f) falling = c;
    }
    ASSERT_GT(falling, 0u) << "the top crate never fell";
    EXPECT_LE(falling - picked, 3u) << "the top crate hung over the gap";
    // It ends on the bottom crate, where the middle one stood.
    const e2e::BodyLine* last = Body(calls.back(), top);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->y, rest[1].y, 8.0f);
}
