#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// A screenshot of any size (24-bit BMP, rows bottom up).
struct Shot {
    int width = 0, height = 0;
    std::string bmp;

    explicit Shot(std::string file) : bmp(std::move(file)) {
        if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return;
        width = int(uint8_t(bmp[18])) | int(uint8_t(bmp[19])) << 8;
        height = int(uint8_t(bmp[22])) | int(uint8_t(bmp[23])) << 8;
        if (bmp.size() != 54 + size_t(width) * 3 * size_t(height)) width = height = 0;
    }
    // Red, green, blue of pixel (x, y), y from the top.
    void At(int x, int y, int& r, int& g, int& b) const {
        const size_t at = 54 + size_t(height - 1 - y) * size_t(width) * 3 + size_t(x) * 3;
        b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
    }
    // The statistics column's green (0x30FF10), not the grass's.
    bool StatsGreen(int x, int y) const {
        int r, g, b;
        At(x, y, r, g, b);
        return g >= 220 && r <= 140 && b <= 100;
    }
    bool White(int x, int y) const {
        int r, g, b;
        At(x, y, r, g, b);
        return r > 200 && g > 200 && b > 200;
    }
    // The first row from the top, in column x, that shows grass below the sky.
    int HorizonRow(int x) const {
        for (int y = 0; y < height; ++y) {
            int r, g, b;
            At(x, y, r, g, b);
            if (g > r + 40 && g > b + 20) return y;
        }
        return -1;
    }
};

// The rows of the statistics column: runs of rows holding its green in the right half.
std::vector<std::pair<int, int>> StatsRows(const Shot& shot) {
    std::vector<std::pair<int, int>> rows;
    bool inRow = false;
    for (int y = 0; y < shot.height; ++y) {
        bool green = false;
        for (int x = shot.width / 2; x < shot.width && !green; ++x) green = shot.StatsGreen(x, y);
        if (green && !inRow) rows.push_back({y, y});
        if (green) rows.back().second = y;
        inRow = green;
    }
    return rows;
}

// The demo area without its tour: the player stands at the birth place facing the house, the
// guard keeps to its beat; a health message comes at frame 5, the shot at frame 30.
constexpr const char* kHudSteps = R"(
procedure fit_step
{
fit_frame = fit_frame + 1
if (fit_frame = 5)
{
ax = 90
strf "Health %.0f"
_call addmessage
}
if (fit_frame = 30)
{
command "screenshot"
}
if (fit_frame = 32)
{
command "quit"
}
command "pre_command call fit_step"
}
)";

// The statistics column and a health message at the top left are whole inside the window at
// every size: each line of the column shows, at a small screen as at the large one, and
// nothing of it reaches the window's right or bottom edge.
TEST(WindowSize, TheStatisticsAndTheMessagesStayInsideTheWindow) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1024, 768}, {800, 600}, {640, 480}};
    size_t lines = 0;
    float ending = 0.0f;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        e2e::DataTree tree;
        tree.Append("autoexec.cfg", "v.sx " + std::to_string(size.width) + "\nv.sy " + std::to_string(size.height) +
                                        "\nd.showstats 1\n");
        tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat fit_frame\n");
        tree.Append("data/areas/demo/scripts/demo.cfg", kHudSteps);
        tree.Write("data/areas/demo/scripts/startup.cfg", "d.dont_detect_pl 1\npre_command call fit_step\n");
        const e2e::RunResult run = tree.Run({"-map", "demo"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        const Shot shot(tree.Read("shot0001.BMP"));
        ASSERT_EQ(shot.width, size.width);
        ASSERT_EQ(shot.height, size.height);

        const auto rows = StatsRows(shot);
        ASSERT_GE(rows.size(), 30u) << "the column's lines";
        // The whole column, its last line ("terrain") included, shrinks with the screen: it
        // ends at the same share of the height at every size, above the bottom edge.
        const float end = float(rows.back().second) / float(size.height);
        if (lines == 0) ending = end, lines = rows.size();
        EXPECT_NEAR(end, ending, 0.03f) << "where the column ends";
        EXPECT_LT(rows.back().second, size.height - 2) << "the column ends above the bottom edge";
        for (int y = 0; y < size.height; ++y)
            for (int x = size.width - 2; x < size.width; ++x) ASSERT_FALSE(shot.StatsGreen(x, y)) << "at the right edge, row " << y;
        // Some line reaches close to the right edge: the column is anchored there.
        bool nearEdge = false;
        for (int y = 0; y < size.height && !nearEdge; ++y)
            for (int x = size.width - 30; x < size.width - 2 && !nearEdge; ++x) nearEdge = shot.StatsGreen(x, y);
        EXPECT_TRUE(nearEdge);

        // "Health 90" in white at (8, 4), 8 x 12 letters.
        int white = 0;
        for (int y = 4; y < 16; ++y)
            for (int x = 8; x < 8 + 9 * 8; ++x) white += shot.White(x, y) ? 1 : 0;
        EXPECT_GT(white, 40) << "the health message";
    }
}

// The picture follows the window: resized by the system to 800 x 600, and set to 640 x 480
// with "v.sx", "v.sy" and "v.restart", the program draws at the new size and the horizon
// stays where it was in proportion to the height.
constexpr const char* kSizeSteps = R"(
procedure size_step
{
size_frame = size_frame + 1
if (size_frame = 20)
{
command "screenshot"
}
if (video.cx = 400)
{
size_mid = size_mid + 1
}
if (size_mid = 10)
{
command "screenshot"
}
if (size_mid = 12)
{
command "v.sx 640"
command "v.sy 480"
command "v.restart"
}
if (video.cx = 320)
{
size_small = size_small + 1
}
if (size_small = 10)
{
command "screenshot"
}
if (size_small = 12)
{
command "quit"
}
command "pre_command call size_step"
}
)";

TEST(WindowSize, ThePictureFollowsTheWindowsSize) {
    e2e::DataTree tree;
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat size_frame\nfloat size_mid\nfloat size_small\n");
    tree.Append("data/areas/demo/scripts/demo.cfg", kSizeSteps);
    tree.Write("data/areas/demo/scripts/startup.cfg", "d.dont_detect_pl 1\npre_command call size_step\n");
    // The first shot comes at the area's 20th frame; the area loads within the first 100 polls.
    const e2e::RunResult run = e2e::RunWithInput(tree, "wait 200\nresize 800 600\nwait 2000\n", {"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const Shot large(tree.Read("shot0001.BMP")), mid(tree.Read("shot0002.BMP")), small(tree.Read("shot0003.BMP"));
    ASSERT_EQ(large.width, 1024);
    ASSERT_EQ(mid.width, 800);
    ASSERT_EQ(mid.height, 600);
    ASSERT_EQ(small.width, 640);
    ASSERT_EQ(small.height, 480);
    const int horizon = large.HorizonRow(large.width / 8);
    ASSERT_GT(horizon, 200);
    ASSERT_LT(horizon, 568);
    EXPECT_NEAR(mid.HorizonRow(mid.width / 8), horizon * 600 / 768, 4);
    EXPECT_NEAR(small.HorizonRow(small.width / 8), horizon * 480 / 768, 4);
}

} // namespace
