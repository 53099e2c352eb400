// The hall's guard looks the same from the workshop, through the inner doorway, as from inside
// the hall, after some minutes of play: its light is the hall's, whichever room the view is
// drawn from and whichever of its sides faces the camera.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// Ahead of the tour: 300 frames of play (the outdoor guard walks its beat, the hall's guard
// stands at its post, 768 units into the hall both ways), then two looks at the hall's guard.
// From the workshop at (132250, 131584), looking west through the inner doorway, as the play
// test stood: the guard shows the sides turned away from the sun (which stands in the south-
// west). From inside the hall at (131400, 131400), south-west of it: the sides turned to the
// sun. The tour itself only starts once both shots are taken.
constexpr const char* kTwoLooks = R"(look_frame = look_frame + 1
if (look_frame < 320)
{
tour_frame = 0
}
if (look_frame = 300)
{
command "pl_pos_x 132250"
command "pl_pos_y 520"
command "pl_pos_z 131584"
command "pl_alpha -1.5708"
}
if (look_frame = 304)
{
command "screenshot"
}
if (look_frame = 306)
{
command "pl_pos_x 131400"
command "pl_pos_y 520"
command "pl_pos_z 131400"
command "pl_alpha 2.356"
}
if (look_frame = 310)
{
command "screenshot"
}
)";

std::string Text(const e2e::Mean& m) {
    return std::to_string(m.r) + " " + std::to_string(m.g) + " " + std::to_string(m.b);
}

// The guard's chest and belly in each shot (its metal is a neutral grey; the floor behind is
// brown, the walls a warm plaster). The play test measured 36, 41, 36 from the workshop and
// 87, 92, 87 from the hall.
TEST(GuardLight, TheHallGuardIsLitAlikeFromTheWorkshopAndFromTheHall) {
    e2e::DataTree tree;
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat look_frame\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 1)\n{\n", kTwoLooks));
    const std::string fromWorkshop = e2e::DemoShot(tree, "", "shot0001.BMP");
    const std::string fromHall = tree.Read("shot0002.BMP");
    ASSERT_TRUE(e2e::IsShot(fromWorkshop));
    ASSERT_TRUE(e2e::IsShot(fromHall));
    const e2e::Mean workshop = e2e::MeanIn(fromWorkshop, 170, 450, 212, 520);
    const e2e::Mean hall = e2e::MeanIn(fromHall, 497, 432, 529, 490);
    for (const e2e::Mean& m : {workshop, hall}) {
        // The guard, not the brown floor or the plaster behind it.
        EXPECT_LE(std::abs(m.r - m.b), 12) << Text(m);
        EXPECT_GT(m.g, 60) << Text(m);
    }
    EXPECT_LE(e2e::Difference(workshop, hall), 24) << "workshop " << Text(workshop) << " / hall " << Text(hall);
}

} // namespace
