/*
 * Answers ground and water queries from the 512-unit terrain grids. ReadCell fetches a cell's four
 * corner heights and its diagonal flag. The height functions then weight the point's offset within
 * the cell onto one of the cell's two triangles: GetLandHeight uses float fractions, and
 * InterpolateFixed uses 1/128 steps. Water lookups go through WaterBodyAt, which checks the grid
 * and the loaded body count. The file also keeps the wrapping effect-id counter and bounded
 * readers of the marker and light-map grids.
 */
#include "world/terrain_height.h"

#include <algorithm>

#include "core/core.h"
#include "world/resource_list.h"
#include "world/light_map_local.h"
#include "world/resource_list_local.h"
#include "world/terrain_layers.h"

namespace {

// The id handed out last; 0 means none since the last reset.
int32_t GfxIdCounter = 0;

struct CellCorners {
    int32_t h00, h10, h01, h11;
    bool diagonal;
};

// False outside the grid. Corners past the last row or column repeat the edge.
bool ReadCell(int32_t cx, int32_t cz, CellCorners& c) {
    if (!TerrainCellInGrid(cx, cz)) return false;
    // Clamping makes the last row and column reuse their own edge corner instead of reading the
    // next row.
    int32_t x1 = std::min(cx + 1, kTerrainGridSide - 1);
    int32_t z1 = std::min(cz + 1, kTerrainGridSide - 1);
    c.h00 = TerrainHeights[cz * kTerrainGridSide + cx];
    c.h10 = TerrainHeights[cz * kTerrainGridSide + x1];
    c.h01 = TerrainHeights[z1 * kTerrainGridSide + cx];
    c.h11 = TerrainHeights[z1 * kTerrainGridSide + x1];
    // The height queries address the flags by the 512-unit cell.
    c.diagonal = (TerrainCellFlags[cz * kMarkerGridSide + cx] & kCellDiagonal) != 0;
    return true;
}

// sx and sz are 0..127 steps of 4 units within the cell.
int32_t InterpolateFixed(CellCorners c, int32_t sx, int32_t sz) {
    // Replacing the corner across the split with the plane through the other three makes the
    // bilinear blend below exact on the chosen triangle. With a clear diagonal and sx 100, sz 20,
    // sx > sz, so h01 becomes h11 + h00 - h10.
    if (c.diagonal) {
        if (128 - sx <= sz) c.h00 = c.h01 + c.h10 - c.h11;
        else c.h11 = c.h01 + c.h10 - c.h00;
    } else {
        if (sx > sz) c.h01 = c.h11 + c.h00 - c.h10;
        else c.h10 = c.h11 + c.h00 - c.h01;
    }
    int32_t top = (128 - sx) * c.h00 + sx * c.h10;
    int32_t bottom = (128 - sx) * c.h01 + sx * c.h11;
    // The weights total 128 x 128 = 16384, hence the shift by 14. With all corners 1000: top =
    // 128000, and (128000 x 128) >> 14 = 1000.
    return (top * (128 - sz) + bottom * sz) >> 14;
}

// The water body under world (x, z), or null.
const WaterBody* WaterUnder(float x, float z) {
    int32_t xi = TruncToInt(x), zi = TruncToInt(z);
    // Negatives are rejected before dividing, since division truncates toward zero and -100 / 512
    // would give cell 0.
    if (xi < 0 || zi < 0) return nullptr;
    int32_t body = WaterBodyAt(xi / 512, zi / 512);
    return body < 0 ? nullptr : &WaterBodies[body];
}

} // namespace

bool TerrainCellInGrid(int32_t cx, int32_t cz) {
    return cx >= 0 && cz >= 0 && cx < kTerrainGridSide && cz < kTerrainGridSide;
}

uint16_t TerrainTextureAt(int32_t cx, int32_t cz) {
    if (!TerrainCellInGrid(cx, cz)) return kNoTerrainTexture;
    return TerrainTextureIndex[cz * kTerrainGridSide + cx];
}

int32_t WaterBodyAt(int32_t cx, int32_t cz) {
    if (!TerrainCellInGrid(cx, cz)) return -1;
    uint8_t body = WaterIndex[cz * kTerrainGridSide + cx];
    // 255 and bodies past those loaded are no water.
    if (body == kNoWaterBody || body >= kMaxWaterBodies || body >= WaterBodyCount) return -1;
    return body;
}

uint8_t TerrainLightLevelAt(int32_t cx, int32_t cz) {
    if (!TerrainCellInGrid(cx, cz)) return 0;
    return TerrainLightLevels[cz * kTerrainGridSide + cx];
}

float GetLandHeight(float x, float z) {
    int32_t xi = TruncToInt(x), zi = TruncToInt(z);
    if (xi < 0 || zi < 0) return 0.0f;
    int32_t cx = xi / 512, cz = zi / 512;
    CellCorners c;
    if (!ReadCell(cx, cz, c)) return 0.0f;
    // Cells without a terrain texture have no ground, and read as height 0.
    if (TerrainTextureIndex[cz * kTerrainGridSide + cx] == kNoTerrainTexture) return 0.0f;
    // The offset within the cell as a 0..1 fraction; x = 1280 gives cell 2 and fx = 0.5.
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
    // The same triangle rule as InterpolateFixed, with float weights, so no rounding to 4-unit
    // steps.
    return (h00 * (1.0f - fx) + h10 * fx) * (1.0f - fz) + (h01 * (1.0f - fx) + h11 * fx) * fz;
}

int32_t GetLandHeightFixed(int32_t x, int32_t z) {
    if (x < 0 || z < 0) return 0;
    int32_t cx = x >> 9, cz = z >> 9;
    CellCorners c;
    if (!ReadCell(cx, cz, c)) return 0;
    if (TerrainTextureIndex[cz * kTerrainGridSide + cx] == kNoTerrainTexture) return 0;
    // For non-negative x, x >> 9 is x / 512, and (x >> 2) & 127 is the 4-unit step within the
    // cell.
    return InterpolateFixed(c, (x >> 2) & 127, (z >> 2) & 127);
}

int32_t GetLandHeightInt(float x, float z) {
    int32_t xi = TruncToInt(x), zi = TruncToInt(z);
    if (xi < 0 || zi < 0) return 0;
    CellCorners c;
    if (!ReadCell(xi / 512, zi / 512, c)) return 0;
    return InterpolateFixed(c, (xi % 512) / 4, (zi % 512) / 4);
}

float GetSurfaceHeight(float x, float z) {
    const WaterBody* water = WaterUnder(x, z);
    // Any water body in the cell wins over the land height, whatever the point's height.
    return water ? water->levelF : GetLandHeight(x, z);
}

float GetWaterLevel(float x, float z) {
    const WaterBody* water = WaterUnder(x, z);
    return water ? water->levelF : kNoWaterLevel;
}

float GetWaterLevelAtPoint(float x, float y, float z) {
    const WaterBody* water = WaterUnder(x, z);
    // A point under the body's bottom counts as out of the water.
    if (!water || water->bottom > y) return kNoWaterLevel;
    return water->levelF;
}

void TerrainVertexPos(Vec3& out, int32_t cx, int32_t cz) {
    float h = TerrainCellInGrid(cx, cz) ? float(TerrainHeights[cz * kTerrainGridSide + cx]) : 0.0f;
    out = Vec3{512.0f * float(cx), h, 512.0f * float(cz)};
}

void SampleHeight(int32_t cx, int32_t cz, Vec3& out) {
    float h = TerrainCellInGrid(cx, cz) ? float(TerrainHeights[cz * kTerrainGridSide + cx]) : 0.0f;
    out = Vec3{256.0f * float(cx), h, 256.0f * float(cz)};
}

void TerrainLiquidPoint(Vec3& out, int32_t cx, int32_t cz) {
    int32_t body = WaterBodyAt(cx, cz);
    float level = body < 0 ? kNoWaterLevel : WaterBodies[body].levelF;
    out = Vec3{512.0f * float(cx), level, 512.0f * float(cz)};
}

int32_t NextGfxId() {
    // After 250 the next id is 1; 0 is never returned.
    GfxIdCounter = GfxIdCounter >= kMaxGfxId ? 1 : GfxIdCounter + 1;
    return GfxIdCounter;
}

void ResetGfxId() { GfxIdCounter = 0; }

void UnpackRgb(uint32_t rgb, int32_t* r, int32_t* g, int32_t* b) {
    *r = int32_t((rgb >> 16) & 0xFF);
    *g = int32_t((rgb >> 8) & 0xFF);
    *b = int32_t(rgb & 0xFF);
}

float GetMarkerHeight(int32_t x, int32_t z) {
    if (x < 0 || z < 0 || x >= kMarkerGridSide || z >= kMarkerGridSide) return 0.0f;
    return float(MarkerHeights[z * kMarkerGridSide + x]);
}

uint32_t GetLightmapTexel(int32_t x, int32_t z) {
    if (x < 0 || z < 0) return 0;
    // Light-map cells are 128 units, so x = 300 lies in column 2.
    int32_t c = x / 128, r = z / 128;
    if (c >= kLightMapSide || r >= kLightMapSide) return 0;
    return LightMap[r * kLightMapSide + c];
}

float GetEdgeMidHeight(int32_t cx, int32_t cz) {
    CellCorners c;
    if (!ReadCell(cx, cz, c)) return 0.0f;
    // A set diagonal runs from corner (1,0) to (0,1), and a clear one from (0,0) to (1,1),
    // matching the splits in the interpolation.
    int32_t sum = c.diagonal ? c.h10 + c.h01 : c.h00 + c.h11;
    return float(sum) * 0.5f;
}
