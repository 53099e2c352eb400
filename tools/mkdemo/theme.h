// The tune behind the demo area ("theme.ogg"), kept apart so that tests can compare what the
// music decoder plays with what was encoded.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdemo {

constexpr uint32_t kThemeRate = 44100;

// Four seconds of a slow arpeggio, 16-bit mono at kThemeRate.
std::vector<int16_t> DemoThemePcm();

} // namespace mkdemo
