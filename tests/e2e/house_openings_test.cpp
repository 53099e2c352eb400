// The demo house's openings seen from inside, first person and with the camera pulled back:
// the hall's mirror seen from the workshop, and the doorways seen in the mirror, show a
// picture, never the flat black of the cleared screen.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

// A place to look from, the shot taken there and where the opening then lies on the screen.
struct View {
    const char* what;
    int x, z;     // the player's feet, world units
    float yaw;    // "pl_alpha": 0 faces south, pi north, pi/2 east
    int x0, y0, x1, y1;
};

// A stop of the tour at frame 29, in the house with its front door risen, holding the tour
// for 40 frames while the player is put at each of the three places in turn, 10 frames apart,
// and a screenshot taken there 6 frames later (shot0001 to shot0003). The house's marker is at world (131072,
// 131072): the hall west of x 132096, the workshop east of it, the mirror on the hall's north
// wall, the workshop doorway in the hall's east wall at z 131456..131712.
template <size_t N>
std::string OpeningsStop(const View (&views)[N]) {
    static_assert(N >= 1 && N <= 3);
    std::string stop = "if (tour_frame = 29)\n{\nopen_hold = 40\n}\n";
    for (int i = 0; i < int(N); ++i) {
        const int at = 38 - 10 * i;
        stop += "if (open_hold = " + std::to_string(at) + ")\n{\n";
        stop += "command \"pl_pos_x " + std::to_string(views[i].x) + "\"\ncommand \"pl_pos_y 520\"\n" +
                "command \"pl_pos_z " + std::to_string(views[i].z) + "\"\ncommand \"pl_alpha " +
                std::to_string(views[i].yaw) + "\"\n}\n";
        stop += "if (open_hold = " + std::to_string(at - 6) + ")\n{\ncommand \"screenshot\"\n}\n";
    }
    stop += "if (open_hold = 1)\n{\ntour_frame = 29\nopen_hold = 0\n}\n"
            "if (open_hold > 1)\n{\nopen_hold = open_hold - 1\ntour_frame = 28.5\n}\n";
    return stop;
}

// The share, in percent, of the rectangle's pixels that are black (nothing drawn there).
int BlackPercent(const std::string& bmp, int x0, int y0, int x1, int y1) {
    int black = 0, all = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const size_t at = 54 + size_t(e2e::kShotHeight - 1 - y) * e2e::kShotWidth * 3 + size_t(x) * 3;
            const int sum = int(uint8_t(bmp[at])) + int(uint8_t(bmp[at + 1])) + int(uint8_t(bmp[at + 2]));
            black += sum <= 6 ? 1 : 0;
            ++all;
        }
    return all ? black * 100 / all : 0;
}

// Each view's opening, measured black before (the mirror seen from the workshop, and the
// doorways seen in the mirror), holds at most a few black pixels.
void ExpectOpeningsDrawn(const char* camdist, const View (&views)[3]) {
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat open_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n",
                               std::string("if (tour_frame = 28)\n{\ncommand \"c.camdist ") + camdist + "\"\n}\n" +
                                   OpeningsStop(views)));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 3; ++i) {
        const View& v = views[i];
        const std::string bmp = tree.Read("shot000" + std::to_string(i + 1) + ".BMP");
        ASSERT_TRUE(e2e::IsShot(bmp)) << v.what;
        EXPECT_LE(BlackPercent(bmp, v.x0, v.y0, v.x1, v.y1), 3) << v.what << ", c.camdist " << camdist;
    }
}

constexpr float kNorth = 3.14159f, kEast = 1.5708f, kWest = 4.71239f;

// Looking west from the workshop through the inner doorway into the hall, on both paths: the
// hall's open front doorway (right) shows the outdoors, reached through two portals, and the
// mirror on the hall's north wall (left), whose reflection is not rendered from here, shows
// its plain silver face rather than a dark slab or a hole onto the outdoors. The torch on the
// hall's far wall casts no sun shadow across its floor.
TEST(HouseOpenings, FromTheWorkshopTheHallsFrontDoorwayShowsTheOutdoorsAndTheMirrorItsFace) {
    const View views[1] = {{"the hall from the workshop", 132200, 131584, kWest, 0, 0, 0, 0}};
    for (const char* path : {"", "r.tnl 1\nr.fx 1\n"}) {
        SCOPED_TRACE(path[0] ? "hardware path" : "processor path");
        e2e::DataTree tree;
        tree.Append("autoexec.cfg", std::string("\nr.forcedfps 20\n") + path);
        tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat open_hold\n");
        ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n", OpeningsStop(views)));
        const e2e::RunResult run = tree.Run({"-map", "demo"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string bmp = tree.Read("shot0001.BMP");
        ASSERT_TRUE(e2e::IsShot(bmp));
        // The doorway: sky over grass, green above all (measured: 69, 155, 62); black before.
        const e2e::Mean doorway = e2e::MeanIn(bmp, 890, 360, 1015, 560);
        EXPECT_GT(doorway.g, doorway.r + 40) << doorway.r << " " << doorway.g << " " << doorway.b;
        EXPECT_GT(doorway.g, doorway.b + 20) << doorway.r << " " << doorway.g << " " << doorway.b;
        EXPECT_LE(BlackPercent(bmp, 890, 360, 1015, 560), 3);
        // The mirror: light silver (measured: 248, 237, 202 and 224, 210, 191), grey on all
        // three channels, neither the dark slab nor the outdoors' green and blue.
        const e2e::Mean mirror = e2e::MeanIn(bmp, 10, 250, 150, 400);
        EXPECT_GT(mirror.r, 150) << mirror.r << " " << mirror.g << " " << mirror.b;
        EXPECT_GE(mirror.r + 10, mirror.g) << mirror.r << " " << mirror.g << " " << mirror.b;
        EXPECT_GE(mirror.r + 10, mirror.b) << mirror.r << " " << mirror.g << " " << mirror.b;
        // The hall's floor bears no sun shadow of the torch on the far wall: where it lay, the
        // floor is as light as beside it (measured: 34 darker before, 26 lighter now).
        const e2e::Mean spot = e2e::MeanIn(bmp, 372, 494, 424, 506), beside = e2e::MeanIn(bmp, 440, 494, 492, 506);
        EXPECT_GT(spot.r + spot.g + spot.b, beside.r + beside.g + beside.b - 12);
    }
}

TEST(HouseOpenings, FirstPersonTheMirrorAndTheDoorwaysInItShowAPicture) {
    const View views[3] = {{"the mirror from the workshop", 132296, 131272, kNorth, 830, 265, 1015, 505},
                           {"the open front doorway in the mirror", 131584, 131272, kNorth, 480, 388, 545, 437},
                           {"the workshop doorway in the mirror", 131272, 131896, kEast, 710, 352, 1015, 596}};
    ExpectOpeningsDrawn("0", views);
}

// The camera 256 units behind the player: from the workshop, or from the workshop doorway
// looking back into the hall, the mirror; from the hall's north-west, the mirror's picture.
TEST(HouseOpenings, WithTheCameraPulledBackTheMirrorAndTheDoorwaysInItShowAPicture) {
    const View views[3] = {{"the mirror from the workshop", 132296, 131584, kNorth, 850, 255, 1015, 512},
                           {"the hall in the mirror", 131272, 131896, kNorth, 14, 230, 370, 502},
                           {"the mirror from the workshop doorway", 131896, 131584, kWest, 2, 186, 162, 582}};
    ExpectOpeningsDrawn("256", views);
}

} // namespace
