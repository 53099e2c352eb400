#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_support.h"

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

} // namespace
