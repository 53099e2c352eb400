#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_support.h"

namespace {

constexpr int kW = 1024, kH = 768;

// A screen rectangle (x0..x1, y0..y1 from the top) of a 1024 x 768 shot.
struct Box {
    int x0, y0, x1, y1;
};

// The mean of red + green + blue over a rectangle.
int MeanBrightness(const std::string& bmp, const Box& box) {
    long sum = 0, n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x, ++n) {
            const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
            sum += uint8_t(bmp[at]) + uint8_t(bmp[at + 1]) + uint8_t(bmp[at + 2]);
        }
    return int(sum / n);
}

// A shot of the workshop's steel ball and chrome vase from the middle of the room, three frames
// after the tour arrives there, with `settings` appended to the start-up configuration.
std::string WorkshopShot(const std::string& settings) {
    e2e::DataTree tree;
    // The regions compared are those of a view from 256 units behind the player.
    tree.Write("data/scripts/map_default.cfg",
               e2e::Replaced(tree.Read("data/scripts/map_default.cfg"), "@c.camdist 0", "@c.camdist 256"));
    EXPECT_TRUE(e2e::AddToTour(tree, "if (tour_frame = 64)\n{\n", "if (tour_frame = 63)\n{\ncommand \"screenshot\"\n}\n"));
    return e2e::DemoShot(tree, settings, "shot0002.BMP");
}

// The demo turns the highlight and environment passes on. The steel ball (left of the middle)
// shines on its lit upper left with "r.phong" and not on its far side; the chrome vase (right of
// the middle) mirrors its surroundings all over with "r.environmental"; the wall behind them is
// the same either way.
TEST(ShinyModels, TheWorkshopBallAndVaseShineOnlyWithTheirPasses) {
    const std::string on = WorkshopShot("");
    const std::string off = WorkshopShot("\nr.phong 0\nr.environmental 0\n");
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    const Box highlight{395, 465, 435, 500}, ballFarSide{458, 495, 478, 525};
    const Box vase{580, 430, 660, 560}, wall{700, 100, 1000, 350};
    EXPECT_GT(MeanBrightness(on, highlight), MeanBrightness(off, highlight) + 120) << "the ball's highlight";
    EXPECT_NEAR(MeanBrightness(on, ballFarSide), MeanBrightness(off, ballFarSide), 6) << "the ball's far side";
    EXPECT_GT(MeanBrightness(on, vase), MeanBrightness(off, vase) + 50) << "the vase's reflection";
    EXPECT_NEAR(MeanBrightness(on, wall), MeanBrightness(off, wall), 6) << "the wall";
}

} // namespace
