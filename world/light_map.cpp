/*
 * Builds what is derived from the terrain light map at area load, and stamps darkness into the
 * dynamic colour map. RenderLightMap samples grey levels into TerrainLightLevels and rewrites
 * sector corner colours, using TerrainLightAt to light corners that sit on terrain vertices.
 * FilterLightMap edits LightMap in place along block seams and terrain-type borders.
 * BuildTerrainColorMap lights the terrain tiles with LightMap into the 16-bit overview image.
 * StampLight and StampLightRadius darken TerrainColorMap, which TerrainColorAt reads.
 * RenderLightMap shifts every corner colour right by 8, so running it twice on the same colours
 * shifts them twice.
 */
#include "world/light_map.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "world/light_map_local.h"
#include "world/resource_list.h"
#include "world/resource_list_local.h"
#include "world/sector.h"
#include "world/terrain_height.h"
#include "world/terrain_textures.h"
#include "world/texture_image.h"
#include "world/texture_image_local.h"

uint8_t TerrainLightLevels[kTerrainCells];

namespace {

// Distance in world units within which a sector corner counts as sitting on a terrain vertex.
constexpr float kVertexLightReach = 2.0f;
// The last texel of each 512-texel block; each seam pairs it with the next texel.
constexpr int32_t kLightMapSeams[3] = {511, 1023, 1535};

// A light-map index with row and column held inside the map.
int32_t LightMapEntry(int32_t row, int32_t column) {
    row = std::clamp(row, 0, kLightMapSide - 1);
    column = std::clamp(column, 0, kLightMapSide - 1);
    return row * kLightMapSide + column;
}

// Each of the four bytes becomes half of one plus half of the other, rounded down.
void AverageTexels(uint32_t& a, uint32_t& b) {
    // The 0x7F mask stops each byte's low bit from shifting into the byte below. Example: bytes
    // 200 and 101 become 100 + 50 = 150 in both texels.
    const uint32_t mean = ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu);
    a = mean;
    b = mean;
}

void ClearFourthByte(int32_t row, int32_t column) {
    // Keeps the RGB bytes and zeroes only bits 24..31; there is no bounds check, so callers keep
    // row and column inside the map.
    LightMap[row * kLightMapSide + column] &= 0x00FFFFFFu;
}

// The texel (row, column) of the 32 x 32 level of terrain texture `tile`; 0 when that tile
// is not loaded.
uint16_t TileTexel32(int32_t tile, int32_t row, int32_t column) {
    if (tile < 0 || tile >= kMaxTerrainTextures || !TerrainTextures[tile]) return 0;
    // Tiles store several levels; the 32 x 32 level starts kTerrainTileLevel32 texels in and is
    // read row-major.
    return TerrainTextures[tile][kTerrainTileLevel32 + row * 32 + column];
}

// A 5-bit channel c lit by the 8-bit light channel l: 128 keeps it, 255 nearly doubles it.
uint16_t LightChannel(uint32_t c, uint32_t l) {
    // Example: c = 16 with l = 128 gives 16 * 144 * 2 / 287 = 16; with l = 255 it gives 30; c = 31
    // with l = 255 would be 58 and clamps to 31.
    return static_cast<uint16_t>(std::min<uint32_t>(31, (c * (l + 16) * 2) / 287));
}

bool TypeDiffers(int32_t r, int32_t c, uint8_t t) {
    return TerrainTypes[r * kTerrainGridSide + c] != t;
}

} // namespace

int32_t TerrainLightAt(float x, float y, float z, uint32_t* out) {
    // The +200 lets a point just below a cell boundary pick the next cell, e.g. x = 511.5 gives
    // (711) / 512 = 1.
    const int32_t xi = TruncToInt(x + 200.0f), zi = TruncToInt(z + 200.0f);
    // Cells with negative coordinates lie outside the grid and have no terrain.
    const int32_t cx = xi < 0 ? -1 : xi / 512, cz = zi < 0 ? -1 : zi / 512;
    // The vertex is shared by these four cells; it takes light only when at least one of them has
    // terrain.
    if (TerrainTextureAt(cx, cz) == kNoTerrainTexture &&
        TerrainTextureAt(cx, cz - 1) == kNoTerrainTexture &&
        TerrainTextureAt(cx - 1, cz) == kNoTerrainTexture &&
        TerrainTextureAt(cx - 1, cz - 1) == kNoTerrainTexture)
        return 0;
    if (!TerrainCellInGrid(cx, cz)) return 0;
    Vec3 vertex;
    TerrainVertexPos(vertex, cx, cz);
    const float dx = x - vertex.x, dy = y - vertex.y, dz = z - vertex.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > kVertexLightReach) return 0;
    // +64 rounds to the nearest 128-unit texel, e.g. x = 1000 gives 1064 / 128 = 8.
    const int32_t row = TruncToInt(z + 64.0f) / 128, column = TruncToInt(x + 64.0f) / 128;
    *out = LightMap[LightMapEntry(row, column)] << 8;
    return 1;
}

void RenderLightMap() {
    for (int32_t r = 0; r < kTerrainGridSide - 1; ++r) {
        for (int32_t c = 0; c < kTerrainGridSide - 1; ++c) {
            // Every fourth texel is sampled, one per terrain vertex, and the grey level is the
            // plain mean of its three colour bytes.
            const uint32_t texel = LightMap[(4 * r) * kLightMapSide + 4 * c];
            const uint32_t sum = (texel & 0xFF) + ((texel >> 8) & 0xFF) + ((texel >> 16) & 0xFF);
            TerrainLightLevels[r * kTerrainGridSide + c] = static_cast<uint8_t>(sum / 3);
        }
    }

    const int32_t count = std::clamp(SectorCount, 0, kMaxSectors);
    for (int32_t s = 0; s < count; ++s) {
        Sector& piece = Sectors[s];
        if (piece.faceCount <= 0 || !piece.faces || !piece.cornerColors || !piece.savedColors)
            continue;
        // Only terrain-lit pieces without fallback are relit; a corner with no terrain vertex
        // within reach keeps the colour it had.
        if (piece.fallback == 0 && (piece.flags & kSectorTerrainLit) && piece.positions) {
            for (int32_t f = 0; f < piece.faceCount; ++f) {
                for (int k = 0; k < 4; ++k) {
                    const uint16_t corner = piece.faces[f].corners[k];
                    if (corner >= piece.vertexCount) continue;
                    const Vec3& p = piece.positions[corner];
                    uint32_t light;
                    if (TerrainLightAt(piece.origin.x + p.x, piece.origin.y + p.y,
                                       piece.origin.z + p.z, &light))
                        piece.cornerColors[f][k] = light;
                }
            }
        }
        for (int32_t f = 0; f < piece.faceCount; ++f) {
            for (int k = 0; k < 4; ++k) {
                // Every corner of every listed piece is shifted, not only the relit ones, so all
                // stored corner colours must arrive in the shifted-left form.
                piece.cornerColors[f][k] >>= 8;
                piece.savedColors[f][k] = piece.cornerColors[f][k];
            }
            // Portal faces keep these marks; all other faces have them cleared.
            if (!(piece.faces[f].flags & kFacePortal)) piece.faces[f].flags &= ~kFaceLightMarks;
        }
    }
}

void FilterLightMap() {
    // Rows are averaged across the vertical seams first, then columns across the horizontal seams,
    // so texels next to both seams are averaged twice.
    for (int32_t row = 0; row < kLightMapSide; ++row)
        for (int32_t seam : kLightMapSeams)
            AverageTexels(LightMap[row * kLightMapSide + seam],
                          LightMap[row * kLightMapSide + seam + 1]);
    for (int32_t column = 0; column < kLightMapSide; ++column)
        for (int32_t seam : kLightMapSeams)
            AverageTexels(LightMap[seam * kLightMapSide + column],
                          LightMap[(seam + 1) * kLightMapSide + column]);

    // Each border cell covers a 4 x 4 texel block; the 6 x 6 area one texel beyond it is cleared.
    // Resetting the type to 0 makes the edge pass below treat the cell as type 0.
    for (int32_t r = 1; r <= 510; ++r) {
        for (int32_t c = 1; c <= 510; ++c) {
            uint8_t& type = TerrainTypes[r * kTerrainGridSide + c];
            if (type != kTerrainTypeBorder) continue;
            for (int32_t row = 4 * r - 1; row <= 4 * r + 4; ++row)
                for (int32_t column = 4 * c - 1; column <= 4 * c + 4; ++column)
                    ClearFourthByte(row, column);
            type = 0;
        }
    }

    // Clears the texels along each side of the 4 x 4 block whose neighbour cell has another type,
    // plus the single corner texel for each differing diagonal.
    for (int32_t r = 1; r <= 509; ++r) {
        for (int32_t c = 1; c <= 509; ++c) {
            const uint8_t t = TerrainTypes[r * kTerrainGridSide + c];
            const int32_t r0 = 4 * r, c0 = 4 * c;
            if (TypeDiffers(r, c + 1, t))
                for (int32_t i = 0; i < 4; ++i) ClearFourthByte(r0 + i, c0 + 3);
            if (TypeDiffers(r, c - 1, t))
                for (int32_t i = 0; i < 4; ++i) ClearFourthByte(r0 + i, c0);
            if (TypeDiffers(r + 1, c, t))
                for (int32_t i = 0; i < 4; ++i) ClearFourthByte(r0 + 3, c0 + i);
            if (TypeDiffers(r - 1, c, t))
                for (int32_t i = 0; i < 4; ++i) ClearFourthByte(r0, c0 + i);
            if (TypeDiffers(r - 1, c - 1, t)) ClearFourthByte(r0, c0);
            if (TypeDiffers(r - 1, c + 1, t)) ClearFourthByte(r0, c0 + 3);
            if (TypeDiffers(r + 1, c - 1, t)) ClearFourthByte(r0 + 3, c0);
            if (TypeDiffers(r + 1, c + 1, t)) ClearFourthByte(r0 + 3, c0 + 3);
        }
    }
}

void BuildTerrainColorMap() {
    if (!TerrainColorBuffer) return;
    uint16_t* image = reinterpret_cast<uint16_t*>(TerrainColorBuffer);
    for (int32_t z = 0; z < kTerrainGridSide; ++z) {
        for (int32_t x = 0; x < kTerrainGridSide; ++x) {
            uint16_t texel;
            // A low flag byte of 128 or more marks the vertex as water, which takes its water
            // body's texture with no light applied.
            if ((TerrainCellFlags[z * kMarkerGridSide + x] & 0xFF) >= 128) {
                // A cell marked as water without a water body shows black.
                const int32_t body = WaterBodyAt(x, z);
                // Tiles repeat every 32 vertices, so the texel is (z mod 32, x mod 32).
                texel = body < 0 ? 0 : TileTexel32(WaterBodies[body].texture, z % 32, x % 32);
            } else {
                uint16_t t = TerrainTextureIndex[z * kTerrainGridSide + x];
                // An untextured vertex uses tile 0.
                if (t == kNoTerrainTexture) t = 0;
                const uint32_t s = TileTexel32(t, z % 32, x % 32);
                // Samples the light-map texel nearest the middle of the vertex's 4 x 4 block.
                const uint32_t l = LightMap[(4 * z + 2) * kLightMapSide + 4 * x + 2];
                const uint16_t red = LightChannel((s >> 10) & 31, (l >> 16) & 0xFF);
                const uint16_t green = LightChannel((s >> 5) & 31, (l >> 8) & 0xFF);
                const uint16_t blue = LightChannel(s & 31, l & 0xFF);
                texel = static_cast<uint16_t>((red << 10) | (green << 5) | blue);
            }
            // The top bit is set on every texel, as the alpha bit of the A1R5G5B5 format.
            image[z * kTerrainGridSide + x] = static_cast<uint16_t>(texel | 0x8000);
        }
    }
    // The mip chain is rebuilt after the full 512 x 512 level is written.
    BuildMips16(image, kTerrainGridSide, kTerrainGridSide);
}

void StampLight(int32_t cx, int32_t cz, int32_t v) {
    if (!TerrainCellInGrid(cx, cz)) return;
    // v = 0 leaves the colour unchanged and v = 255 turns it black, e.g. r = 200 with v = 51 gives
    // 200 * 204 / 255 = 160.
    v = std::clamp(v, 0, 255);
    uint32_t& colour = TerrainColorMap[cz * kTerrainGridSide + cx];
    int32_t r, g, b;
    UnpackRgb(colour, &r, &g, &b);
    r = r * (255 - v) / 255;
    g = g * (255 - v) / 255;
    b = b * (255 - v) / 255;
    // The rebuilt colour keeps only RGB, so any fourth byte the entry had is dropped.
    colour = (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
}

void StampLightRadius(int32_t x, int32_t z, int32_t radius, int32_t v) {
    if (radius <= 0) return;
    // One extra vertex on each side covers the radius, however the centre sits in its cell.
    const int32_t k = radius / 512 + 1;
    for (int32_t j = -k; j <= k; ++j) {
        for (int32_t i = -k; i <= k; ++i) {
            const int32_t vx = x / 512 + i, vz = z / 512 + j;
            // 64-bit offsets keep the squared distances from overflowing for large coordinates.
            const int64_t dx = int64_t(vx) * 512 - x, dz = int64_t(vz) * 512 - z;
            const int64_t distance = int64_t(std::sqrt(double(dx * dx + dz * dz)));
            if (distance > radius) continue;
            // Linear falloff: with radius 1024 and v = 100, a vertex 512 away is darkened by 512 *
            // 100 / 1024 = 50.
            StampLight(vx, vz, int32_t((radius - distance) * v / radius));
        }
    }
}
