/*
 * Works out what a water point shows when water reflection is on. SetWaterUVs gives the corner
 * coordinates of a water quad. CalcTerrainVertexColours gives a vertex colour that mixes the
 * body's tile colour with the sky gradient in the mirrored view direction and, in mode 2, with the
 * terrain the mirrored ray meets. MarchTerrain walks that ray over the height field one cell per
 * step, painting an 8 x 8 coverage grid from the corners that stand above it. The caller turns
 * that coverage into a mixing weight and a brightness.
 */
#include "render/water_surfaces_local.h"

#include <cmath>
#include <cstring>

#include "render/sky_gradients.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr int kGrid = 8;          // the coverage grid of the terrain march, a side
constexpr int32_t kFullStep = 28;  // four corners covered with 7: the march ends
constexpr int32_t kNoTextureColour = 0x404040;

int32_t ClampCell(int32_t v) { return v < 0 ? 0 : (v > kTerrainGridSide - 1 ? kTerrainGridSide - 1 : v); }
int32_t Channel(uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); }

// Raises the grid's rectangle rows [r0, r1) x columns [c0, c1) to at least v.
void Cover(int32_t grid[kGrid][kGrid], int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t v) {
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < c1; ++c)
            if (grid[r][c] < v) grid[r][c] = v;
}

struct MarchResult {
    bool hit = false;
    int32_t cellX = 0, cellZ = 0;
    int32_t coverage = 0;  // the sum of the grid
};

// The reflected ray from point (px, y, pz) along Dn over the height field, in 1/512 units;
// every cell it reads is kept on the grid.
MarchResult MarchTerrain(float px, int32_t y, float pz, float dnx, float dny, float dnz, int32_t steps) {
    MarchResult result;
    int32_t grid[kGrid][kGrid] = {};
    // The horizontal step is just under one cell of 512: dn has length 126.5, so a level ray gets
    // 126.5 * 512 / 127.5, about 508.
    const float f = 512.0f / (std::sqrt(dnx * dnx + dnz * dnz) + 1.0f);
    const int32_t sx = TruncToInt(dnx * f), sz = TruncToInt(dnz * f), sy = TruncToInt(dny * f);
    int32_t x = TruncToInt(px) - 256, z = TruncToInt(pz) - 256;
    int32_t h = y * 512 + (764 * sy) / 3;
    const int32_t startX = ClampCell(x >> 9), startZ = ClampCell(z >> 9);
    bool remembered = false, anyStep = false;
    for (int32_t step = 0; step < steps; ++step) {
        x += sx;
        z += sz;
        // Subtracting the vertical step mirrors the view ray in the water plane: a view looking
        // down (sy < 0) gives a reflected ray that climbs.
        h -= 382 * sy;
        const int32_t cx = (x >> 9) & 511, cz = (z >> 9) & 511;
        const int32_t cx1 = ClampCell(cx + 1), cz1 = ClampCell(cz + 1);
        const int32_t ry = h >> 9;
        // fx and fz split the grid at the ray's position inside the cell, so each corner covers
        // its own quadrant. A corner level with the ray in whole units covers it with fh; a higher
        // corner covers it fully with 7.
        const int32_t fx = (511 - (x & 511)) >> 6, fz = (511 - (z & 511)) >> 6, fh = (511 - (h & 511)) >> 6;
        struct Corner {
            int32_t column, row, r0, r1, c0, c1;
        } const corners[4] = {{cx, cz, 0, fx, 0, fz},
                              {cx1, cz, fx, kGrid, 0, fz},
                              {cx1, cz1, fx, kGrid, fz, kGrid},
                              {cx, cz1, 0, fx, fz, kGrid}};
        int32_t sum = 0;
        for (const Corner& k : corners) {
            const int32_t height = TerrainHeights[k.row * kTerrainGridSide + k.column];
            if (height < ry) continue;
            const int32_t v = height == ry ? fh : 7;
            Cover(grid, k.r0, k.r1, k.c0, k.c1, v);
            sum += v;
            if (!remembered) {
                remembered = true;
                result.cellX = cx;
                result.cellZ = cz;
            }
        }
        if (sum != 0) anyStep = true;
        // When all four corners are fully above the ray, the view is blocked and the march stops.
        if (sum == kFullStep) break;
    }
    if (!anyStep) return result;
    // If the first cell hit has no texture, the starting cell is used instead.
    if (!remembered || TerrainTextureIndex[result.cellZ * kTerrainGridSide + result.cellX] == kNoTerrainTexture) {
        result.cellX = startX;
        result.cellZ = startZ;
    }
    for (const auto& row : grid)
        for (int32_t v : row) result.coverage += v;
    result.hit = true;
    return result;
}

} // namespace

QuadUVs SetWaterUVs(int32_t rotation) {
    const float a = 1.0f / 128.0f, b = 127.0f / 128.0f;
    // Only the low two bits count. Each rotation shifts the corner list by one place, and the
    // 1/128 inset keeps the quad inside its tile.
    switch (rotation & 3) {
    case 1: return QuadUVs{{{a, b}, {a, a}, {b, a}, {b, b}}};
    case 2: return QuadUVs{{{b, b}, {a, b}, {a, a}, {b, a}}};
    case 3: return QuadUVs{{{b, a}, {b, b}, {a, b}, {a, a}}};
    default: return QuadUVs{{{a, a}, {b, a}, {b, b}, {a, b}}};
    }
}

uint32_t CalcTerrainVertexColours(int32_t column, int32_t row, int32_t y, int32_t brightness, int32_t texture,
                                  float d) {
    // The +1 makes a brightness of 255 scale by 256/256, leaving the channels unchanged.
    int32_t b = brightness + 1;
    const uint32_t average = TerrainTextureAverageColor(texture);
    int32_t c[3] = {Channel(average, 16), Channel(average, 8), Channel(average, 0)};
    bool mixed = false;
    const bool underWater = Camera.underWater != 0;
    if (!underWater) {
        const Vec3 p{float(column) * 512.0f, float(y), float(row) * 512.0f};
        const Vec3 dir = vec3::Sub(p, Camera.position);
        // The direction is scaled to length 126.5, so adding 127.5 indexes 1..254 of the sky
        // table. The tiny term keeps a point at the camera from dividing by zero.
        const float scale = 126.5f / std::sqrt(vec3::Dot(dir, dir) + 1.1920929e-7f);
        const Vec3 dn = vec3::Scale(dir, scale);
        const uint32_t sky = SkySphereGradient.table[TruncToInt(dn.z + 127.5f) * kSkyTableSide + TruncToInt(dn.x + 127.5f)];
        const int32_t a = RenderVars.waterreflectionAlpha;
        // The sky mixes in by waterreflectionAlpha out of 256: 128 gives half sky and half tile.
        for (int k = 0; k < 3; ++k) c[k] = (Channel(sky, 16 - 8 * k) * a + c[k] * (256 - a)) >> 8;
        const int32_t cellFlags = TerrainCellFlags[ClampCell(row) * kMarkerGridSide + ClampCell(column)];
        if (RenderVars.waterreflection == 2 && (cellFlags & kCellReflects)) {
            const int32_t byView = TruncToInt((float(RenderVars.view - 2) * 512.0f - d) / 512.0f);
            const int32_t trace = RenderVars.waterreflectiontrace;
            // The march stays two steps of 512 inside the view range and never exceeds
            // waterreflectiontrace steps. A point already out of range gets no steps and no hit.
            const int32_t steps = byView < trace ? byView : trace;
            const MarchResult m = MarchTerrain(p.x, y, p.z, dn.x, dn.y, dn.z, steps);
            if (m.hit && m.coverage != 0) {
                // Coverage runs 0..448 (64 entries of at most 7), so w runs from 0 up to
                // waterreflectionTalpha: full coverage with Talpha 256 gives 256 * 448 / 64 / 7 =
                // 256.
                const int32_t w = ((RenderVars.waterreflectionTalpha * m.coverage) >> 6) / 7;
                const int32_t cell = m.cellZ * kTerrainGridSide + m.cellX;
                int32_t tile = TerrainTextureIndex[cell];
                uint32_t map = TerrainColorMap[cell];
                if (tile == kNoTerrainTexture) {
                    tile = 1;
                    map = kNoTextureColour;
                }
                const uint32_t tileColour = TerrainTextureAverageColor(tile);
                for (int k = 0; k < 3; ++k) {
                    const int shift = 16 - 8 * k;
                    const int32_t t = (Channel(map, shift) * Channel(tileColour, shift)) >> 8;
                    c[k] = (t * w + c[k] * (256 - w)) >> 8;
                }
                // Brightness moves halfway toward a mix of b and 256. w 0 leaves b unchanged; w
                // 256 with b 100 gives 128 + 50 = 178.
                b = (((256 - w) * b + w * 256) >> 9) + b / 2;
                mixed = true;
            }
        }
    }
    auto scaled = [b](int32_t v) {
        const int32_t s = (v * b) >> 8;
        return uint32_t(s < 0 ? 0 : (s > 255 ? 255 : s));
    };
    const uint32_t result = scaled(c[0]) << 16 | scaled(c[1]) << 8 | scaled(c[2]);
    // Bit 0 of blue records whether terrain was mixed in.
    return mixed ? (result | 1u) : (result & ~1u);
}
