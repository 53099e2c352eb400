// The floors of the demo's buildings seen with the outdoors in view through a doorway: the
// terrain is drawn then, under the floors, and must not show through them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

struct Rect {
    int x0, y0, x1, y1;
};

// A place to look from with a doorway to the outdoors in view, and the parts of the screen
// where the floor and the foot of the walls lie (the doorway itself left out).
struct View {
    const char* what;
    int x, z;          // the player's feet, world units
    float yaw, pitch;  // "pl_alpha" (0 faces the buildings' doorways) and "pl_beta" (down)
    Rect doorway;      // the ground outside, seen through the doorway
    std::vector<Rect> floor;
};

// The pixels of `r` that differ between the two shots by more than 60 over the three channels.
int Differing(const std::string& a, const std::string& b, const Rect& r) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const size_t at = 54 + size_t(e2e::kShotHeight - 1 - y) * e2e::kShotWidth * 3 + size_t(x) * 3;
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(int(uint8_t(a[at + c])) - int(uint8_t(b[at + c])));
            n += sum > 60 ? 1 : 0;
        }
    return n;
}

// The tour holds at frame 29 (the front door is open by then) while the player is put at
// each view in turn; 5 frames later a shot is taken, then "r.skipterrain 1" is set and the
// next frame is shot again, without the terrain. The torch's flickering light is off, so that
// the two shots differ only where the terrain shows.
std::string FloorStop(const std::vector<View>& views) {
    std::string stop = "if (tour_frame = 29)\n{\nfloor_hold = 23\ncommand \"r.dynlights 0\"\n}\n";
    for (size_t i = 0; i < views.size(); ++i) {
        const View& v = views[i];
        const int at = 22 - 7 * int(i);
        stop += "if (floor_hold = " + std::to_string(at) + ")\n{\ncommand \"pl_pos_x " + std::to_string(v.x) +
                "\"\ncommand \"pl_pos_y 520\"\ncommand \"pl_pos_z " + std::to_string(v.z) +
                "\"\ncommand \"pl_alpha " + std::to_string(v.yaw) + "\"\ncommand \"pl_beta " +
                std::to_string(v.pitch) + "\"\n}\n";
        stop += "if (floor_hold = " + std::to_string(at - 5) +
                ")\n{\ncommand \"screenshot\"\ncommand \"r.skipterrain 1\"\n}\n";
        stop += "if (floor_hold = " + std::to_string(at - 6) +
                ")\n{\ncommand \"screenshot\"\ncommand \"r.skipterrain 0\"\n}\n";
    }
    stop += "if (floor_hold = 1)\n{\ntour_frame = 29\nfloor_hold = 0\n}\n"
            "if (floor_hold > 1)\n{\nfloor_hold = floor_hold - 1\ntour_frame = 28.5\n}\n";
    return stop;
}

// In the hall, looking at its front doorway across the west wall, the ground stood at floor
// height along the foot of the walls and showed there as a dashed green line (172 pixels);
// in the tower, from either side of the pool, it lay over the floor in sand-coloured wedges
// (1,910 and 5,992 pixels). Now nothing of the floors changes when the terrain is left out.
TEST(BuildingFloors, WithTheOutdoorsInViewNoGroundShowsThroughTheFloors) {
    const std::vector<View> views = {
        {"the hall, toward its doorway and west wall", 131903, 131584, 5.5f, 0.0f, {560, 440, 740, 580},
         {{0, 400, 536, 768}, {756, 400, 1024, 768}}},
        {"the tower, west of the pool", 143500, 131950, 0.0f, 0.35f, {665, 250, 800, 315}, {{0, 330, 560, 768}}},
        {"the tower, east of the pool", 144250, 131950, 0.0f, 0.35f, {215, 250, 350, 315}, {{440, 330, 1024, 768}}},
    };
    e2e::DataTree tree;
    tree.Append("autoexec.cfg", "\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat floor_hold\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n", FloorStop(views)));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    for (size_t i = 0; i < views.size(); ++i) {
        const std::string with = tree.Read("shot000" + std::to_string(2 * i + 1) + ".BMP");
        const std::string without = tree.Read("shot000" + std::to_string(2 * i + 2) + ".BMP");
        ASSERT_TRUE(e2e::IsShot(with)) << views[i].what;
        ASSERT_TRUE(e2e::IsShot(without)) << views[i].what;
        // The doorway shows the ground outside with the terrain, the sky without it.
        const Rect& d = views[i].doorway;
        const e2e::Mean outdoors = e2e::MeanIn(with, d.x0, d.y0, d.x1, d.y1);
        EXPECT_GT(e2e::Difference(outdoors, e2e::MeanIn(without, d.x0, d.y0, d.x1, d.y1)), 90) << views[i].what;
        int differing = 0;
        for (const Rect& r : views[i].floor) differing += Differing(with, without, r);
        EXPECT_LE(differing, 8) << views[i].what;
    }
}

} // namespace
