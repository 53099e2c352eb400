// Checks on models the cuts produce: closed surfaces and the volume they enclose.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "world/world.h"

namespace test {

// Every directed side of a face has exactly one reversed twin.
inline ::testing::AssertionResult IsClosed(const Model& m) {
    std::map<std::pair<int, int>, int> sides;
    for (uint32_t f = 0; f < m.faceCount; ++f)
        for (int k = 0; k < 3; ++k) ++sides[{m.faces[f].corners[k], m.faces[f].corners[(k + 1) % 3]}];
    for (const auto& [side, count] : sides) {
        const auto twin = sides.find({side.second, side.first});
        if (count != 1 || twin == sides.end() || twin->second != 1)
            return ::testing::AssertionFailure() << "side " << side.first << "->" << side.second;
    }
    return ::testing::AssertionSuccess();
}

// Enclosed volume; positive with the faces wound so that (c - a) x (b - a) points out.
inline double Volume(const Model& m) {
    double sum = 0;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const Vec3& a = m.restPositions[m.faces[f].corners[0]];
        const Vec3& b = m.restPositions[m.faces[f].corners[1]];
        const Vec3& c = m.restPositions[m.faces[f].corners[2]];
        const double ux = c.x - a.x, uy = c.y - a.y, uz = c.z - a.z;
        const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        sum += (a.x * nx + a.y * ny + a.z * nz) / 6.0;
    }
    return sum;
}

} // namespace test
