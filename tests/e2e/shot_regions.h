// Region checks on the program's 1024 x 768 screenshots (24-bit BMP, rows bottom up).
#pragma once

#include <string>

namespace e2e {

constexpr int kShotWidth = 1024, kShotHeight = 768;

// The mean colour of a screen rectangle (x0..x1, y0..y1 from the top, every second pixel).
struct Mean {
    int r, g, b;
};
Mean MeanIn(const std::string& bmp, int x0, int y0, int x1, int y1);
// The sum of the channels' differences.
int Difference(const Mean& a, const Mean& b);

// Whether `bmp` is a whole 1024 x 768 screenshot.
bool IsShot(const std::string& bmp);

} // namespace e2e
