// The single trace's terrain pass tests only the cells a segment crosses. It must find what a
// test of every triangle of the whole window around the segment finds, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "sim/sim.h"
#include "world/world.h"
#include "flat_ground_fixture.h"

namespace {

constexpr int32_t kFirstCell = 190, kLastCell = 214;

struct Random {
    uint32_t seed;
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
};

class TerrainTraceTest : public test::FlatGroundTest {
protected:
    void SetUp() override {
        FlatGroundTest::SetUp();
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        // Bumps of up to 600 units, both diagonals, and a few holes without terrain.
        Random random{2024};
        for (int32_t j = kFirstCell; j <= kLastCell + 1; ++j)
            for (int32_t i = kFirstCell; i <= kLastCell + 1; ++i) {
                TerrainHeights[j * kTerrainGridSide + i] = static_cast<uint16_t>(800.0f + random.Next() * 600.0f);
                if (random.Next() < 0.5f) TerrainCellFlags[j * kMarkerGridSide + i] = kCellDiagonal;
                if (random.Next() < 0.04f) TerrainTextureIndex[j * kTerrainGridSide + i] = kNoTerrainTexture;
            }
    }
    void TearDown() override {
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        FlatGroundTest::TearDown();
    }
};

struct Hit {
    bool hit = false;
    Vec3 point{}, normal{};
};

// Every terrain triangle of the window the trace has always scanned (the segment's cells
// widened by 2), row by row, each tested with the hit rule and the segment shortened at each
// hit: the whole-window scan the crossed-cell walk must agree with.
Hit WholeWindow(Vec3 start, Vec3 end) {
    auto cell = [](float v) { return static_cast<int32_t>(v / 512.0f); };
    const int32_t x0 = std::min(cell(start.x), cell(end.x)) - 2, x1 = std::max(cell(start.x), cell(end.x)) + 2;
    const int32_t z0 = std::min(cell(start.z), cell(end.z)) - 2, z1 = std::max(cell(start.z), cell(end.z)) + 2;
    Hit best;
    float nearest = kTraceNoHitDistance;
    for (int32_t j = std::max(z0, 2); j <= std::min(z1, 510); ++j)
        for (int32_t i = std::max(x0, 2); i <= std::min(x1, 510); ++i) {
            if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            for (const auto& t : tris) {
                const Vec3 n = vec3::Normalised(vec3::Cross(vec3::Sub(t[1], t[0]), vec3::Sub(t[2], t[0])));
                const float ds = vec3::Dot(vec3::Sub(start, t[0]), n), de = vec3::Dot(vec3::Sub(end, t[0]), n);
                if (!(ds <= 0.0f && de >= 0.0f) || de - ds <= 0.0f) continue;
                const Vec3 x = vec3::Add(start, vec3::Scale(vec3::Sub(end, start), -ds / (de - ds)));
                bool inside = true;
                for (int k = 0; k < 3; ++k)
                    inside = inside && vec3::Dot(vec3::Cross(vec3::Sub(t[(k + 1) % 3], t[k]), vec3::Sub(x, t[k])), n) >= 0.0f;
                const float distance = vec3::Length(vec3::Sub(x, start));
                if (!inside || !(distance < nearest)) continue;
                nearest = distance;
                best = {true, x, vec3::Scale(n, -1.0f)};
                end = x;
            }
        }
    return best;
}

Hit Traced(const Vec3& start, const Vec3& end) {
    TraceRecord& t = SharedTrace;
    t.count = 1;
    t.segments[0].start = start;
    t.segments[0].end = end;
    TraceSegment(t, kTraceTerrain);
    const TraceSegmentRecord& s = t.segments[0];
    return {s.hitKind == static_cast<int32_t>(kTraceTerrain), s.hitPoint, s.hitNormal};
}

// Random segments over the bumps: long and short, steep and flat, straight down and straight
// along the cells' borders and through their corners, from above and from below the ground.
TEST_F(TerrainTraceTest, TheCrossedCellsGiveTheHitsOfTheWholeWindow) {
    Random random{77};
    const float low = kFirstCell * 512.0f, span = (kLastCell - kFirstCell) * 512.0f;
    int32_t hits = 0, misses = 0;
    for (int k = 0; k < 3000; ++k) {
        Vec3 start{low + random.Next() * span, 700.0f + random.Next() * 1200.0f, low + random.Next() * span};
        const int32_t shape = k % 6;
        if (shape == 1) start.x = std::floor(start.x / 512.0f) * 512.0f;  // on a border
        if (shape == 2) start.z = std::floor(start.z / 512.0f) * 512.0f;
        if (shape == 3) start = {std::floor(start.x / 512.0f) * 512.0f, start.y, std::floor(start.z / 512.0f) * 512.0f};
        const float length = (k % 4 == 0) ? 6000.0f * random.Next() : 1500.0f * random.Next();
        const float yaw = random.Next() * 6.2831853f, pitch = (random.Next() - 0.6f) * 3.0f;
        Vec3 end{start.x + std::cos(yaw) * std::cos(pitch) * length, start.y + std::sin(pitch) * length,
                 start.z + std::sin(yaw) * std::cos(pitch) * length};
        if (shape == 1 || shape == 3) end = {start.x, start.y - 2000.0f, start.z};  // straight down
        if (shape == 2 && k % 12 == 2) end = {start.x + length, start.y - 300.0f, start.z};  // along the border
        const Hit expected = WholeWindow(start, end);
        const Hit got = Traced(start, end);
        ASSERT_EQ(got.hit, expected.hit) << k;
        if (!expected.hit) {
            ++misses;
            continue;
        }
        ++hits;
        // The same triangle (the normals of neighbouring triangles differ), the same point.
        EXPECT_NEAR(got.normal.x, expected.normal.x, 1e-6f) << k;
        EXPECT_NEAR(got.normal.y, expected.normal.y, 1e-6f) << k;
        EXPECT_NEAR(got.normal.z, expected.normal.z, 1e-6f) << k;
        EXPECT_NEAR(got.point.x, expected.point.x, 0.01f) << k;
        EXPECT_NEAR(got.point.y, expected.point.y, 0.01f) << k;
        EXPECT_NEAR(got.point.z, expected.point.z, 0.01f) << k;
    }
    // Both kinds of answer are well represented.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 300);
}

}  // namespace
