#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "tools/kdata/model_writer.h"

namespace {

// The lines of "demo.log" that begin with "guard: ", without it.
std::vector<std::string> GuardLines(const e2e::DataTree& tree) {
    std::vector<std::string> found;
    const std::string text = tree.Read("demo.log");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("guard: ", 0) == 0) found.push_back(line.substr(7));
        at = end + 1;
    }
    return found;
}

// A cut through the first guard's torso in its model's own frame, at whole numbers. The torso
// is a box from z -14 to 14 (its back at 14); the knife, a box of 30 a side at the characters'
// knife scale 0.7, reaches 21 each way from (0, 125, -7): from z -28 to exactly 14, its back
// face in the plane of the torso's back. A shot from behind through the middle of the cut
// meets the torso before the cut and passes through the hole after it.
const char* const kCut = R"(
procedure guard_shot_from_behind
{
index = 0
get_objectdata character
cx = obj_data9
dx = obj_data10
bx = obj_data11
index = 0
obj_data0 = 1
obj_data1 = 0
obj_data2 = cx + 10
obj_data3 = dx + 125
obj_data4 = bx + 100
obj_data5 = cx + 10
obj_data6 = dx + 125
obj_data7 = bx - 100
set_objectdata tracer
cur_char = -1
_call trace_multivectors
get_objectdata tracer
ax = obj_data14
}
procedure guard_back_cut
{
call guard_shot_from_behind
strf "guard: before the cut the shot meets kind %.0f"
_call io_printf
param1 = 0
param2 = 0
param3 = 125
param4 = -7
_call make_bool_damage_pos2
call guard_shot_from_behind
strf "guard: after the cut the shot meets kind %.0f"
_call io_printf
}
)";

TEST(CutContact, AKnifeInThePlaneOfTheGuardsBackStillCuts) {
    e2e::DataTree tree;
    kdata::ModelFileDesc knife;
    knife.textures = {"textures\\demo\\crate.bmp"};
    knife.objects.push_back(kdata::BoxObject({-30, -30, -30}, {30, 30, 30}));
    const std::vector<uint8_t> bytes = kdata::ModelFile(knife);
    tree.Write("data/models/gfx/objects/knifer.cmf", std::string(bytes.begin(), bytes.end()));
    const std::string script = "data/areas/demo/scripts/demo.cfg";
    // The tour's own chest shot would cut the torso first; this cut takes its place.
    tree.Write(script, e2e::Replaced(tree.Read(script), "call cut_character", "call guard_back_cut") + kCut);
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GuardLines(tree), (std::vector<std::string>{"before the cut the shot meets kind 16",
                                                          "after the cut the shot meets kind -1"}));
}

} // namespace
