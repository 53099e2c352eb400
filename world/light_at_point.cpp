/*
 * Works out the light colour at a world point. TerrainColorAt blends the four TerrainColorMap
 * vertices around the point and adds the light-map texel under it. LightAtPoint starts from that
 * outdoor colour and keeps it unless the terrain cell is marked as under a sector and a sector
 * piece with a usable floor face is found. In that case it returns the piece's light-map texel, or
 * else a blend of the face's saved corner colours. Each failed check on the way returns the
 * outdoor colour. LightAtObject is the same search run with the shared camera probe.
 */
#include "world/light_at_point.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "world/sector.h"
#include "world/sector_local.h"
#include "world/sector_locator.h"
#include "world/sector_locator_local.h"
#include "world/terrain_height.h"
#include "world/terrain_layers.h"

namespace {

// Probe length handed to FindSectorAtPoint on every search; it is reset on each call because the
// probe may be shared.
constexpr float kSectorSearchLength = 32000.0f;
// 512 * 512 - 1: clamping to it keeps the cell index at most 511, e.g. 262143 * (1/512) = 511.998,
// truncated to 511.
constexpr float kLastTerrainCoordinate = 262143.0f;

// Does no masking, so it relies on callers passing channels already in 0..255, as they do after
// clamping or unpacking.
uint32_t PackRgb(int32_t r, int32_t g, int32_t b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// The texel of the piece's light map under p, or false when the face has no usable map.
bool SectorLightMapTexel(const Sector& piece, int32_t f, const Vec3& p, uint32_t& texel) {
    if (!piece.lightMapNumbers || !piece.lightMapUvs) return false;
    const int32_t number = piece.lightMapNumbers[f];
    // A negative number means the face has no light map; anything past the slot table is treated
    // the same way.
    if (number < 0 || number >= kSectorLightMapSlots) return false;
    const TextureImage& map = SectorLightMaps.maps[number];
    // Only 32-bit maps are read, because the texel is fetched as one uint32_t.
    if (!map.pixels || map.bytesPerPixel != 4 || map.width <= 0 || map.height <= 0) return false;

    const SectorFace& face = piece.faces[f];
    UvMapper mapper;
    UvMapperInit(mapper);
    UvMapperSetCorners(mapper, piece.positions[face.corners[0]], piece.positions[face.corners[1]],
                       piece.positions[face.corners[2]], piece.positions[face.corners[3]]);
    // The face's light-map UVs are stored as the four u values followed by the four v values, so
    // corner k is (uv[k], uv[4 + k]).
    const float* uv = piece.lightMapUvs[f];
    float corners[4][2];
    for (int k = 0; k < 4; ++k) {
        corners[k][0] = uv[k];
        corners[k][1] = uv[4 + k];
    }
    UvMapperSetUvs(mapper, corners[0], corners[1], corners[2], corners[3]);
    float mapped[2] = {0.0f, 0.0f};
    // p is piece-local, like the stored positions; mapped[0] is u and mapped[1] is v.
    UvMapperMapPoint(mapper, p.x, p.y, p.z, mapped);
    // A point whose projection leaves the face, or a coordinate of exactly 1, reads the
    // nearest edge texel.
    const int32_t row = std::clamp(TruncToInt(mapped[1] * float(map.height)), 0, map.height - 1);
    // Example: with width 64 and u = 0.5 the column is 32; u = 1.0 gives 64, which clamps to 63.
    const int32_t column = std::clamp(TruncToInt(mapped[0] * float(map.width)), 0, map.width - 1);
    // Row-major read; the texel comes back with its fourth byte as stored.
    texel = reinterpret_cast<const uint32_t*>(map.pixels)[row * map.width + column];
    return true;
}

// The saved corner colours of face f weighted by inverse horizontal distance; a point right
// above a corner takes that corner's colour.
uint32_t CornerColorAt(const Sector& piece, int32_t f, const Vec3& p) {
    const SectorFace& face = piece.faces[f];
    float weights[4];
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const Vec3& c = piece.positions[face.corners[k]];
        const float d = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z));
        // The exact-zero test comes before the division, so a corner directly above or below the
        // point cannot divide by zero.
        if (d == 0.0f) {
            int32_t r, g, b;
            UnpackRgb(piece.savedColors[f][k], &r, &g, &b);
            return PackRgb(r, g, b);
        }
        // Example: horizontal distances 1, 1, 2, 2 give weights 1, 1, 0.5, 0.5 and a total of 3,
        // so the normalised shares are 1/3, 1/3, 1/6 and 1/6.
        weights[k] = 1.0f / d;
        total += weights[k];
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
        int32_t rgb[3];
        UnpackRgb(piece.savedColors[f][k], &rgb[0], &rgb[1], &rgb[2]);
        const float w = weights[k] / total;
        for (int i = 0; i < 3; ++i) sum[i] += w * float(rgb[i]);
    }
    int32_t ch[3];
    for (int i = 0; i < 3; ++i) ch[i] = std::clamp(TruncToInt(sum[i]), 0, 255);
    return PackRgb(ch[0], ch[1], ch[2]);
}

} // namespace

uint32_t TerrainColorAt(float x, float z) {
    // The negated test also turns NaN into 0.
    if (!(x >= 0.0f)) x = 0.0f;
    if (!(z >= 0.0f)) z = 0.0f;
    x = std::min(x, kLastTerrainCoordinate);
    z = std::min(z, kLastTerrainCoordinate);
    // 0.001953125 is 1/512, so cx and cz are the cell indices and fx, fz the offsets 0..511 inside
    // the cell, e.g. x = 1000 gives cx = 1 and fx = 488.
    const int32_t cx = TruncToInt(x * 0.001953125f), cz = TruncToInt(z * 0.001953125f);
    const float fx = float(TruncToInt(x) & 511), fz = float(TruncToInt(z) & 511);
    // The last row and column of vertices repeat their edge.
    const int32_t x1 = std::min(cx + 1, kTerrainGridSide - 1);
    const int32_t z1 = std::min(cz + 1, kTerrainGridSide - 1);
    int32_t c00[3], c10[3], c01[3], c11[3], l[3];
    UnpackRgb(TerrainColorMap[cz * kTerrainGridSide + cx], &c00[0], &c00[1], &c00[2]);
    UnpackRgb(TerrainColorMap[cz * kTerrainGridSide + x1], &c10[0], &c10[1], &c10[2]);
    UnpackRgb(TerrainColorMap[z1 * kTerrainGridSide + cx], &c01[0], &c01[1], &c01[2]);
    UnpackRgb(TerrainColorMap[z1 * kTerrainGridSide + x1], &c11[0], &c11[1], &c11[2]);
    // The light map has one texel per 128 units, so it is four times finer than the colour map;
    // the min keeps the clamped edge coordinate inside it.
    const int32_t row = std::min(TruncToInt(z / 128.0f), kLightMapSide - 1);
    const int32_t column = std::min(TruncToInt(x / 128.0f), kLightMapSide - 1);
    UnpackRgb(LightMap[row * kLightMapSide + column], &l[0], &l[1], &l[2]);
    int32_t out[3];
    for (int i = 0; i < 3; ++i) {
        const float top = float(c00[i]) * (512.0f - fx) + float(c10[i]) * fx;
        const float bottom = float(c01[i]) * (512.0f - fx) + float(c11[i]) * fx;
        const int32_t s = TruncToInt(top * (512.0f - fz) + bottom * fz);
        // The weights sum to 512 * 512, so this division brings the bilinear blend back to one
        // channel value.
        const int32_t v = s / 512 / 512;
        // A colour-map channel of 128 leaves the light unchanged. Example: v = 200 on a light
        // channel of 100 gives 172, and v = 0 on 100 clamps to 0.
        out[i] = std::clamp(v + l[i] - 128, 0, 255);
    }
    return PackRgb(out[0], out[1], out[2]);
}

uint32_t LightAtPoint(float x, float y, float z, int32_t* sectorOut, uint32_t* faceKindOut,
                      FloorProbe& probe) {
    // Reset first so every early return below reports -1.
    if (sectorOut) *sectorOut = -1;
    const uint32_t terrain = TerrainColorAt(x, z);

    const int32_t cx = TruncToInt(x * 0.001953125f), cz = TruncToInt(z * 0.001953125f);
    // cx and cz come from the unclamped point, so points off the grid return the edge-clamped
    // outdoor colour without searching.
    if (!TerrainCellInGrid(cx, cz)) return terrain;
    // The flags grid is indexed at twice the terrain resolution; the marker cell at the terrain
    // cell's (2*cx, 2*cz) decides whether a sector can be there.
    if (!(TerrainCellFlags[(2 * cz) * kMarkerGridSide + 2 * cx] & kCellUnderSector)) return terrain;

    probe.length = kSectorSearchLength;
    probe.faceMask = 0;
    SectorAtPoint found;
    if (!FindSectorAtPoint(Vec3{x, y, z}, cx / 32, cz / 32, probe, found)) return terrain;

    Sector& piece = Sectors[found.sector];
    // Set as soon as a piece is found, so it stays set even when a bad face or corner later makes
    // the call return the outdoor colour.
    SectorLocator.currentSector = &piece;
    if (sectorOut) *sectorOut = found.sector;
    const int32_t f = found.floorFace;
    if (f < 0 || f >= piece.faceCount) return terrain;
    const SectorFace& face = piece.faces[f];
    // faceKindOut is written only once a valid face exists; otherwise the caller's value is left
    // untouched.
    if (faceKindOut) *faceKindOut = FaceKind(face.flags);
    // Corner indices are checked before any position is read for UV mapping or distance weighting.
    for (uint16_t c : face.corners)
        if (c >= piece.vertexCount) return terrain;
    const Vec3 p{x - piece.origin.x, y - piece.origin.y, z - piece.origin.z};

    uint32_t texel;
    // The light-map path is taken only for pieces with a non-zero fallback whose face carries the
    // reference bit. If the map turns out unusable, the corner colours are used instead.
    if (piece.fallback != 0 && piece.faceWords && (piece.faceWords[f] & kFaceLightMapReference) &&
        SectorLightMapTexel(piece, f, p, texel))
        return texel;
    if (!piece.savedColors) return terrain;
    return CornerColorAt(piece, f, p);
}

// Passes no face-kind output, so these callers get only the colour and the sector index.
uint32_t LightAtObject(float x, float y, float z, int32_t* sectorOut) {
    return LightAtPoint(x, y, z, sectorOut, nullptr, SectorLocator.cameraProbe);
}
