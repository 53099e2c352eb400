/*
 * Computes colour statistics from raw 24-bit screenshot bytes: MeanIn averages a rectangle,
 * Difference compares two averages, and IsShot checks the size and "BM" header that MeanIn's fixed
 * offsets assume.
 */
#include "shot_regions.h"

#include <cstdint>
#include <cstdlib>

namespace e2e {

Mean MeanIn(const std::string& bmp, int x0, int y0, int x1, int y1) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            // The 54-byte header is skipped, and rows are stored bottom up, so screen row y is
            // stored at row kShotHeight-1-y.
            const size_t at = 54 + size_t(kShotHeight - 1 - y) * kShotWidth * 3 + size_t(x) * 3;
            b += uint8_t(bmp[at]);
            g += uint8_t(bmp[at + 1]);
            r += uint8_t(bmp[at + 2]);
            ++n;
        }
    // An empty rectangle gives zeros instead of dividing by zero.
    return n ? Mean{int(r / n), int(g / n), int(b / n)} : Mean{0, 0, 0};
}

int Difference(const Mean& a, const Mean& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

bool IsShot(const std::string& bmp) {
    return bmp.size() == size_t(54 + kShotWidth * 3 * kShotHeight) && bmp.compare(0, 2, "BM") == 0;
}

} // namespace e2e
