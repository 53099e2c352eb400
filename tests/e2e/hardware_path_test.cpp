#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "shot_regions.h"

namespace {

constexpr int kW = 1024, kH = 768;

// The tour's second screenshot (a view without moving items) taken with `settings` appended
// to the start-up configuration.
std::string TourShot(e2e::DataTree& tree, const std::string& settings) {
    return e2e::DemoShot(tree, settings, "shot0002.BMP");
}

// The lake's water in that view: its waves follow the game clock, which two runs reach the
// shot at a few frames apart, and both paths draw it with the same code.
bool OnTheLake(int x, int y) { return x < 400 && y >= 400 && y < 640; }

// With "r.tnl" the demo area is uploaded at the renderer's start and drawn from its buffers;
// the picture matches the processor path's region by region.
TEST(HardwarePath, TheDemoAreaDrawsFromItsBuffersLikeTheProcessorPath) {
    e2e::DataTree processorTree, hardwareTree;
    const std::string processor = TourShot(processorTree, "");
    const std::string hardware = TourShot(hardwareTree, "r.tnl 1\nr.tnlmodels 1\nr.fx 1\n");
    ASSERT_FALSE(processor.empty());
    ASSERT_FALSE(hardware.empty());
    const std::string log = hardwareTree.Read("render.log");
    for (const char* piece : {"hall", "workshop", "tower"})
        EXPECT_NE(log.find(std::string("res: Uploading sector ") + piece + " ok"), std::string::npos) << piece;
    EXPECT_EQ(hardwareTree.Read("errors.log").find("TNL:"), std::string::npos);
    int compared = 0, differing = 0;
    for (int y = 64; y < kH; y += 16)
        for (int x = 0; x < kW; x += 16) {
            if (OnTheLake(x, y)) continue;
            const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
            int worst = 0;
            for (int k = 0; k < 3; ++k) {
                const int d = int(uint8_t(processor[at + size_t(k)])) - int(uint8_t(hardware[at + size_t(k)]));
                worst = d < 0 ? -d > worst ? -d : worst : d > worst ? d : worst;
            }
            ++compared;
            if (worst > 12) ++differing;
        }
    // Edges may fall a pixel apart; the surfaces agree.
    EXPECT_LT(differing * 50, compared) << differing << " of " << compared;
}

// A blue light at the player in the hall, renewed every frame from a few frames before the
// tour's hall screenshot, tints the hall blue on both paths: the processor path lights the
// sector's vertices with the light's colour, the hardware path hands that colour to the
// lighting effect. Each shot is compared with the same frame of a run without the light.
// (The torch already lights the hall's red to the top; its blue has room.)
TEST(HardwarePath, ABlueLightTintsTheHallBlueOnBothPaths) {
    const char* blueLight =
        "if (tour_frame > 24)\n{\nobj_data0 = 131584\nobj_data1 = 620\nobj_data2 = 131584\nobj_data3 = 2000\n"
        "obj_data4 = 0\nobj_data5 = 0\nobj_data6 = 255\nobj_data7 = 0\nobj_data8 = 0\n_call adddynlight\n}\n";
    const char* quitEarly = "if (tour_frame = 31)\n{\ncommand \"quit\"\n}\n";
    for (const char* path : {"", "r.tnl 1\nr.tnlmodels 1\nr.fx 1\n"}) {
        SCOPED_TRACE(path[0] ? "hardware path" : "processor path");
        e2e::DataTree plainTree, litTree;
        for (const e2e::DataTree* tree : {&plainTree, &litTree})
            ASSERT_TRUE(e2e::AddToTour(*tree, "if (tour_frame = 30)\n{\n", quitEarly));
        ASSERT_TRUE(e2e::AddToTour(litTree, "if (tour_frame = 30)\n{\n", blueLight));
        const std::string plain = e2e::DemoShot(plainTree, path, "shot0001.BMP");
        const std::string lit = e2e::DemoShot(litTree, path, "shot0001.BMP");
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(lit.empty());
        struct Region {
            const char* what;
            int x0, y0, x1, y1;
        } regions[] = {{"the wall beside the doorway", 260, 380, 340, 460}, {"upper left", 80, 80, 160, 160}};
        for (const Region& r : regions) {
            const e2e::Mean before = e2e::MeanIn(plain, r.x0, r.y0, r.x1, r.y1);
            const e2e::Mean after = e2e::MeanIn(lit, r.x0, r.y0, r.x1, r.y1);
            EXPECT_GT(after.b - before.b, 25) << r.what << ": blue " << before.b << " -> " << after.b;
            EXPECT_LT(std::abs(after.r - before.r), 6) << r.what;
            EXPECT_LT(std::abs(after.g - before.g), 6) << r.what;
        }
    }
}

// The tour's hall screenshot turned round to the mirror in the north wall (see the
// screenshot test of the mirror), on both paths: the reflected hall matches region by region.
// The mirrored view leaves out whatever lies wholly behind the mirror; on the hardware path a
// wall behind it was drawn into the reflection before.
TEST(HardwarePath, TheHallMirrorReflectsTheSameHallOnBothPaths) {
    std::string shots[2];
    const char* paths[2] = {"", "r.tnl 1\nr.tnlmodels 1\nr.fx 1\n"};
    for (int k = 0; k < 2; ++k) {
        e2e::DataTree tree;
        ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n{\n",
                                   "if (tour_frame = 20)\n{\ncommand \"pl_alpha 3.14159\"\n}\n"));
        // The reflected door is still closing at the shot: a forced frame time puts it at the
        // same height on both runs. The guard, whose model the paths light differently, stays out.
        const std::string settings = std::string("r.forcedfps 20\nr.skipcharacters 1\n") + paths[k];
        shots[k] = e2e::DemoShot(tree, settings, "shot0001.BMP");
        ASSERT_FALSE(shots[k].empty());
    }
    // The mirror's opening in the middle of the view, with the hall's wall round it; left out,
    // the reflected doorway with its door and the player in it, which the paths light
    // differently (the door by the torch, the player's model).
    int compared = 0, differing = 0;
    for (int y = 200; y < 580; y += 8)
        for (int x = 240; x < 784; x += 8) {
            if (x >= 464 && x < 560 && y >= 292 && y < 460) continue;
            const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(uint8_t(shots[0][at + size_t(c)])) -
                                       int(uint8_t(shots[1][at + size_t(c)])));
                worst = d > worst ? d : worst;
            }
            ++compared;
            if (worst > 12) ++differing;
        }
    EXPECT_LT(differing * 50, compared) << differing << " of " << compared;
}

// The outdoor guard walking its beat, seen from 1,080 units west of its post at a stop of the
// tour, with models and characters asked onto the hardware path and the shadow pass that
// allows skinning there ("r.realshadows 1"): the picture is the same whether characters may be
// skinned on the hardware ("r.tnlcharacters 1") or not. Before, the skinned guard was drawn
// with whatever its model's vertices held: its rest shape, or another pose and heading.
TEST(HardwarePath, TheWalkingGuardIsPosedAndTurnedWhenCharactersMayBeSkinned) {
    const std::string stop =
        "if (tour_frame = 29)\n{\nguard_hold = 24\n}\n"
        "if (guard_hold = 22)\n{\ncommand \"pl_pos_x 134600\"\ncommand \"pl_pos_y 520\"\n"
        "command \"pl_pos_z 128512\"\ncommand \"pl_alpha 1.5708\"\n}\n"
        "if (guard_hold = 10)\n{\ncommand \"screenshot\"\n}\n"
        "if (guard_hold = 9)\n{\ncommand \"quit\"\n}\n"
        "if (guard_hold > 1)\n{\nguard_hold = guard_hold - 1\ntour_frame = 28.5\n}\n";
    std::string shots[2];
    for (int skinned = 0; skinned < 2; ++skinned) {
        e2e::DataTree tree;
        tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat guard_hold\n");
        ASSERT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 30)\n", stop));
        const std::string settings = std::string("r.forcedfps 20\nr.tnl 1\nr.fx 1\nr.realshadows 1\nr.tnlcharacters ") +
                                     (skinned ? "1" : "0") + "\n";
        shots[skinned] = e2e::DemoShot(tree, settings, "shot0001.BMP");
        ASSERT_FALSE(shots[skinned].empty());
    }
    // The guard stands in the grass left of the middle (its grey against the green).
    int guard = 0, differing = 0;
    for (int y = 400; y < 560; ++y)
        for (int x = 300; x < 620; ++x) {
            const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
            const int b = uint8_t(shots[1][at]), g = uint8_t(shots[1][at + 1]), r = uint8_t(shots[1][at + 2]);
            if (r > 90 && std::abs(g - r) < 30 && std::abs(b - r) < 40) ++guard;
        }
    for (size_t at = 54; at < shots[0].size(); at += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(uint8_t(shots[0][at + c])) - int(uint8_t(shots[1][at + c]))));
        if (worst > 24) ++differing;
    }
    EXPECT_GT(guard, 400);
    // Measured: 0 (546 pixels of the guard before).
    EXPECT_LE(differing, 40);
}

} // namespace
