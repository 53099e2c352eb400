/*
 * Generates the theme as four one-second tones, each at its own fixed frequency and decaying from
 * its start, rounded to 16-bit samples.
 */
#include "tools/mkdemo/theme.h"

#include <cmath>

namespace mkdemo {

std::vector<int16_t> DemoThemePcm() {
    static const float notes[4] = {220.0f, 277.18f, 329.63f, 440.0f};
    constexpr float kPi = 3.14159265f;
    std::vector<int16_t> out(size_t(4 * kThemeRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kThemeRate);
        const int step = int(t) % 4;
        const float local = t - std::floor(t);
        // The envelope restarts every second: the amplitude is 0.3 at each start and about 0.025
        // at each end, where exp(-2.5) is 0.082.
        const float value = 0.3f * std::exp(-2.5f * local) * std::sin(2 * kPi * notes[step] * t);
        out[i] = int16_t(std::lround(value * 32767.0f));
    }
    return out;
}

} // namespace mkdemo
