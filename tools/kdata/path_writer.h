// Path files in both text layouts, for test fixtures and demo areas.
#pragma once

#include <string>
#include <vector>

namespace kdata {

// One key in file units: angles in degrees.
struct PathFileKey {
    float position[3] = {0, 0, 0};
    float angleA = 0, angleB = 0, angleC = 0;
    float time = 0, hold = 0, tension = 0, ease = 0, angleBlend = 0, value = 0;
    float vector[3] = {0, 0, 0};
    float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major; row 1 is the tangent
    float extra = 0;
};

// The plain layout: per key one line of eleven numbers (time, x, y, z, angle A, angle B,
// hold, tension, ease, angle blend, value). Keys carry no basis in this layout.
std::string PathFileText11(const std::vector<PathFileKey>& keys);
// The "PATHFILE" layout: the marker line, then per key eight lines (time and hold; the
// position; the three basis rows; the vector; angles A, B and C; tension, angle blend,
// ease, value and extra) and an empty line.
std::string PathFileText25(const std::vector<PathFileKey>& keys);

} // namespace kdata
