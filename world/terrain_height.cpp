#include "world/terrain_height.h"

#include <algorithm>

#include "core/integer_math.h"
#include "world/terrain_layers.h"

namespace {

struct CellCorners {
    int32_t h00, h10, h01, h11;
    bool diagonal;
};

// False outside the grid. Corners past the last row or column repeat the edge.
bool ReadCell(int32_t cx, int32_t cz, CellCorners& c) {
    if (cx < 0 || cz < 0 || cx >= kTerrainGridSide || cz >= kTerrainGridSide) return false;
    int32_t x1 = std::min(cx + 1, kTerrainGridSide - 1);
    int32_t z1 = std::min(cz + 1, kTerrainGridSide - 1);
    c.h00 = TerrainHeights[cz * kTerrainGridSide + cx];
    c.h10 = TerrainHeights[cz * kTerrainGridSide + x1];
    c.h01 = TerrainHeights[z1 * kTerrainGridSide + cx];
    c.h11 = TerrainHeights[z1 * kTerrainGridSide + x1];
    c.diagonal = (TerrainCellFlags[cz * kMarkerGridSide + cx] & kCellDiagonal) != 0;
    return true;
}

} // namespace

float GetLandHeight(float x, float z) {
    int32_t xi = TruncToInt(x), zi = TruncToInt(z);
    if (xi < 0 || zi < 0) return 0.0f;
    int32_t cx = xi / 512, cz = zi / 512;
    CellCorners c;
    if (!ReadCell(cx, cz, c)) return 0.0f;
    if (TerrainTextureIndex[cz * kTerrainGridSide + cx] == kNoTerrainTexture) return 0.0f;
    float fx = static_cast<float>(xi % 512) * 0.001953125f;
    float fz = static_cast<float>(zi % 512) * 0.001953125f;
    float h00 = float(c.h00), h10 = float(c.h10), h01 = float(c.h01), h11 = float(c.h11);
    if (c.diagonal) {
        if (1.0f - fx <= fz) h00 = h01 + h10 - h11;
        else h11 = h01 + h10 - h00;
    } else {
        if (fx <= fz) h10 = h11 + h00 - h01;
        else h01 = h11 + h00 - h10;
    }
    return (h00 * (1.0f - fx) + h10 * fx) * (1.0f - fz) + (h01 * (1.0f - fx) + h11 * fx) * fz;
}

int32_t GetLandHeightInt(float x, float z) {
    int32_t xi = TruncToInt(x), zi = TruncToInt(z);
    if (xi < 0 || zi < 0) return 0;
    CellCorners c;
    if (!ReadCell(xi / 512, zi / 512, c)) return 0;
    int32_t sx = (xi % 512) / 4, sz = (zi % 512) / 4;
    if (c.diagonal) {
        if (128 - sx <= sz) c.h00 = c.h01 + c.h10 - c.h11;
        else c.h11 = c.h01 + c.h10 - c.h00;
    } else {
        if (sx > sz) c.h01 = c.h11 + c.h00 - c.h10;
        else c.h10 = c.h11 + c.h00 - c.h01;
    }
    int32_t top = (128 - sx) * c.h00 + sx * c.h10;
    int32_t bottom = (128 - sx) * c.h01 + sx * c.h11;
    return (top * (128 - sz) + bottom * sz) >> 14;
}
