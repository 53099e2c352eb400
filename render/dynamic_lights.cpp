/*
 * Adds the frame's dynamic lights to the baked colours of the terrain and of world sector pieces,
 * after taking the previous frame's additions away. ApplyDynamicLights copies the neutral row back
 * over the terrain rectangle in TerrainLightBounds, restores saved corner colours on flagged
 * pieces in the camera's 5 x 5 map-cell window and in GroupLitSectors, then paints anew.
 * PaintTerrainLight grows TerrainLightBounds and the sector lighters set the face and sector flags
 * RestorePiece looks for, so each frame's restore finds exactly what the previous frame touched.
 */
#include "render/dynamic_lights.h"

#include <cmath>
#include <cstring>

#include "render/dynamic_lights_local.h"
#include "render/scene_local.h"
#include "render/visibility.h"
#include "sim/sim.h"
#include "world/world.h"

// The rectangle of terrain cells painted since the last reset; the next ApplyDynamicLights copies
// the neutral row back over this rectangle alone.
TerrainLightBoundsRecord TerrainLightBounds;
// One terrain row of kNeutralTerrainColour, copied back over painted cells; NeutralRowFiller fills
// it during static initialisation.
uint32_t NeutralColourRow[kNeutralColourRowSize];
// Pieces that group lights lit last frame, kept without duplicates, which may lie outside the
// window the restore walks.
GroupLitSectorList GroupLitSectors;

namespace {

constexpr uint32_t kSectorDynamicallyLit = 0x400;
constexpr uint32_t kFaceDynamicallyLit = 0x4000;
constexpr uint32_t kFaceLitBothSides = 0x100;  // extra face word
// Terrain cells lie 512 units apart; only cells 2..510 on each axis are ever painted.
constexpr int32_t kFirstLitCell = 2, kLastLitCell = 510;
constexpr int32_t kWindowRadius = 2;
// The map is 16 x 16 cells, each spanning 32 camera cells, with at most 48 sector files per cell.
constexpr int32_t kMapGridSide = 16;
constexpr int32_t kMapCellSectorFiles = 48;
constexpr int32_t kMaxSectorFaces = 65536;

// Per-call scratch of the sector lighters, sized to the largest piece and never allocated.
uint8_t FaceVisited[kMaxSectorFaces];
// A vertex's colour change, worked out once per group lighting and added to every corner that uses
// the vertex; clamped to -255..255 so it fits int16_t.
struct VertexContribution {
    uint8_t done;
    int16_t rgb[3];  // negative colours darken
};
VertexContribution VertexDone[kMaxSectorFaces];

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Adds `amount` to one byte, clamped: 0xFF8040C0 with shift 16 and amount 200 gives 128 + 200 =
// 328, held at 255, so 0xFFFF40C0.
uint32_t AddToChannel(uint32_t colour, int shift, int32_t amount) {
    const int32_t sum = Clamp(int32_t((colour >> shift) & 0xFF) + amount, 0, 255);
    return (colour & ~(0xFFu << shift)) | (uint32_t(sum) << shift);
}

// Adds (r, g, b) to bytes 2, 1, 0 of `colour`, each limited to 0..255; alpha kept.
uint32_t AddLight(uint32_t colour, int32_t r, int32_t g, int32_t b) {
    return AddToChannel(AddToChannel(AddToChannel(colour, 16, r), 8, g), 0, b);
}

// Rounds half away from zero, so the sector lighters turn 0.5 into 1 where the terrain, which
// truncates, adds 0.
int32_t RoundToInt(float v) { return int32_t(std::lround(v)); }

// Every array the lighters and RestorePiece index must exist and both counts must fit the scratch
// arrays; otherwise they leave the piece untouched.
bool PieceUsable(const Sector& s) {
    return s.faces && s.positions && s.cornerColors && s.savedColors && s.faceCount > 0 &&
           s.faceCount <= kMaxSectorFaces && s.vertexCount > 0 && s.vertexCount <= kMaxSectorFaces;
}

bool CornersInRange(const Sector& s, const SectorFace& face) {
    for (uint16_t c : face.corners)
        if (int32_t(c) >= s.vertexCount) return false;
    return true;
}

int CornerCount(const SectorFace& face) { return face.corners[2] != face.corners[3] ? 4 : 3; }

// Face `f`'s sphere near enough to the light and the light on its front side (or the face
// lit from both sides).
bool FaceFacesLight(const Sector& s, int32_t f, const Vec3& light, float radius, bool sphereTest) {
    // Without face spheres no face qualifies. The per-axis test on reach = light radius + sphere
    // radius comes first, the exact sphere test only when asked; d runs from the light to the face
    // centre, so a non-positive dot with the normal puts the light on the side the normal faces.
    if (!s.faceCenters) return false;
    const float* sphere = s.faceCenters[f];
    const Vec3 d{sphere[0] - light.x, sphere[1] - light.y, sphere[2] - light.z};
    const float reach = radius + sphere[3];
    if (std::fabs(d.x) > reach || std::fabs(d.y) > reach || std::fabs(d.z) > reach) return false;
    if (sphereTest && vec3::Dot(d, d) > reach * reach) return false;
    const bool bothSides = s.faceWords && (s.faceWords[f] & kFaceLitBothSides);
    return bothSides || vec3::Dot(d, s.faces[f].normal) <= 0.0f;
}

// The sector flag is cleared even when the piece proves unusable, so it is not visited again; only
// flagged non-portal faces get their saved colours back.
void RestorePiece(Sector& s) {
    if (!(s.flags & kSectorDynamicallyLit)) return;
    s.flags &= ~kSectorDynamicallyLit;
    if (!PieceUsable(s)) return;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        SectorFace& face = s.faces[f];
        if (!(face.flags & kFaceDynamicallyLit) || (face.flags & kFacePortal)) continue;
        std::memcpy(s.cornerColors[f], s.savedColors[f], sizeof s.cornerColors[f]);
        face.flags &= ~kFaceDynamicallyLit;
    }
}

// The sector files of the 5 x 5 map cells around the camera, each visited once per cell slot.
template <typename Visit>
void ForEachWindowFile(Visit visit) {
    // Camera cells are grouped 32 to a map cell; window cells off the 16 x 16 grid are skipped.
    const int32_t cx = SceneState.cameraCellX / 32, cz = SceneState.cameraCellZ / 32;
    for (int32_t row = cz - kWindowRadius; row <= cz + kWindowRadius; ++row) {
        if (row < 0 || row >= kMapGridSide) continue;
        for (int32_t column = cx - kWindowRadius; column <= cx + kWindowRadius; ++column) {
            if (column < 0 || column >= kMapGridSide) continue;
            int32_t files[kMapCellSectorFiles];
            const int32_t count = SectorFilesInMapCell(column, row, files, kMapCellSectorFiles);
            for (int32_t e = 0; e < count; ++e) {
                if (files[e] < 0 || files[e] >= SectorFiles.count) continue;
                const SectorFileEntry& file = SectorFiles.files[files[e]];
                for (int32_t k = 0; k < file.sectorCount; ++k) {
                    const int32_t sector = file.firstSector + k;
                    // A file's sectors run contiguously from firstSector, so the first index past
                    // SectorCount ends that file.
                    if (sector < 0 || sector >= SectorCount) break;
                    visit(sector);
                }
            }
        }
    }
}

bool PointInLocalBox(const Vec3& p, const SectorBox& b, float widen) {
    return p.x >= b.minX - widen && p.x <= b.maxX + widen && p.y >= b.minY - widen && p.y <= b.maxY + widen &&
           p.z >= b.minZ - widen && p.z <= b.maxZ + widen;
}

void RememberGroupLitSector(int32_t sector) {
    for (int32_t i = 0; i < GroupLitSectors.count; ++i)
        if (GroupLitSectors.sectors[i] == sector) return;
    if (GroupLitSectors.count < kMaxDynamicLights) GroupLitSectors.sectors[GroupLitSectors.count++] = sector;
}

} // namespace

void FillNeutralColourRow() {
    for (uint32_t& c : NeutralColourRow) c = kNeutralTerrainColour;
}

namespace {
// The row is ready before anything runs.
struct NeutralRowAtStart {
    NeutralRowAtStart() { FillNeutralColourRow(); }
} NeutralRowFiller;
} // namespace

// (x + 256) / 512 truncated picks the nearest cell for positive coordinates: x = 1000 gives 2.45,
// cell 2; with radius 1024, k = 2 and span 3, so columns -1..5 clamp to 2..5.
void PaintTerrainLight(float x, float y, float z, float radius, float red, float green, float blue) {
    if (!(radius > 0.0f)) return;
    const int32_t cx = TruncToInt((x + 256.0f) / 512.0f), cz = TruncToInt((z + 256.0f) / 512.0f);
    const float k = radius / 512.0f;
    // Cells beyond the map are outside the lit range anyway: keep the bounds sane first.
    const float span = k + 1.0f < 1024.0f ? k + 1.0f : 1024.0f;
    const int32_t c0 = Clamp(TruncToInt(float(cx) - span), kFirstLitCell, kLastLitCell);
    const int32_t c1 = Clamp(TruncToInt(float(cx) + span), kFirstLitCell, kLastLitCell);
    const int32_t r0 = Clamp(TruncToInt(float(cz) - span), kFirstLitCell, kLastLitCell);
    const int32_t r1 = Clamp(TruncToInt(float(cz) + span), kFirstLitCell, kLastLitCell);
    if (r0 > r1 || c0 > c1) return;
    const float r2 = radius * radius;
    TerrainLightBoundsRecord& b = TerrainLightBounds;
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t column = c0; column <= c1; ++column) {
            const int32_t cell = row * kTerrainGridSide + column;
            const float dx = float(column) * 512.0f - x, dy = float(TerrainHeights[cell]) - y,
                        dz = float(row) * 512.0f - z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 > r2) continue;
            // Linear falloff, 1 at the light and 0 at the radius; the added amounts are truncated
            // toward zero.
            const float f = (radius - std::sqrt(d2)) / radius;
            TerrainColorMap[cell] =
                AddLight(TerrainColorMap[cell], TruncToInt(red * f), TruncToInt(green * f), TruncToInt(blue * f));
            // The bounds grow only over cells actually lit, giving the next frame's restore
            // rectangle.
            if (column < b.minColumn) b.minColumn = column;
            if (column > b.maxColumn) b.maxColumn = column;
            if (row < b.minRow) b.minRow = row;
            if (row > b.maxRow) b.maxRow = row;
        }
}

void LightSectorMeshVertices(Sector& s, const Vec3& light, const Vec3& direction, float radius, float red,
                             float green, float blue) {
    // `light` is in the piece's own coordinates. A nonzero `direction` makes a spot that skips
    // corners behind the plane through the light, with no cone; FaceVisited keeps a face listed in
    // several subsectors from being lit twice, and only its first faceCount bytes are cleared.
    if (!PieceUsable(s) || !(radius > 0.0f)) return;
    std::memset(FaceVisited, 0, size_t(s.faceCount));
    const bool spot = direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f;
    const float r2 = radius * radius;
    const int32_t subsectors = s.subsectorCount < kMaxSubsectors ? s.subsectorCount : kMaxSubsectors;
    for (int32_t n = 0; n < subsectors; ++n) {
        const Subsector& sub = s.subsectors[n];
        if (!sub.faces || !PointInLocalBox(light, sub.box, radius)) continue;
        for (int32_t i = 0; i < sub.faceCount; ++i) {
            const int32_t f = sub.faces[i];
            if (f >= s.faceCount || FaceVisited[f]) continue;
            FaceVisited[f] = 1;
            SectorFace& face = s.faces[f];
            if ((face.flags & kFacePortal) || !CornersInRange(s, face)) continue;
            if (!FaceFacesLight(s, f, light, radius, true)) continue;
            bool lit = false;
            for (int k = 0; k < CornerCount(face); ++k) {
                const Vec3 v = vec3::Sub(s.positions[face.corners[k]], light);
                const float d2 = vec3::Dot(v, v);
                // Corners at or beyond the radius, or with a NaN distance, get nothing.
                if (!(d2 < r2) || (spot && vec3::Dot(v, direction) < 0.0f)) continue;
                const float fall = (radius - std::sqrt(d2)) / radius;
                s.cornerColors[f][k] =
                    AddLight(s.cornerColors[f][k], RoundToInt(red * fall), RoundToInt(green * fall), RoundToInt(blue * fall));
                lit = true;
            }
            if (lit) {
                face.flags |= kFaceDynamicallyLit;
                s.flags |= kSectorDynamicallyLit;
            }
        }
    }
}

void LightSectorGroupVertices(Sector& s, int32_t group, const Vec3& light, float radius, float red, float green,
                              float blue) {
    // Group 0 means no group, so valid groups are 1..kSectorGroupSlots - 1. Faces get only the
    // per-axis reach test, with no subsector culling, and VertexDone is cleared over vertexCount
    // entries.
    if (!PieceUsable(s) || group <= 0 || group >= kSectorGroupSlots || !(radius > 0.0f)) return;
    const SectorGroup& g = s.groups[group];
    if (!g.faces) return;
    std::memset(VertexDone, 0, sizeof(VertexContribution) * size_t(s.vertexCount));
    const float r2 = radius * radius;
    for (int32_t i = 0; i < g.faceCount; ++i) {
        const int32_t f = g.faces[i];
        if (f >= s.faceCount) continue;
        SectorFace& face = s.faces[f];
        if (!CornersInRange(s, face) || !FaceFacesLight(s, f, light, radius, false)) continue;
        bool lit = false;
        for (int k = 0; k < CornerCount(face); ++k) {
            const uint16_t vi = face.corners[k];
            VertexContribution& c = VertexDone[vi];
            // A vertex beyond the radius is not marked done, so it is tested again for each face
            // that uses it.
            if (!c.done) {
                const Vec3 v = vec3::Sub(s.positions[vi], light);
                const float d2 = vec3::Dot(v, v);
                if (!(d2 < r2)) continue;
                const float fall = (radius - std::sqrt(d2)) / radius;
                c.rgb[0] = int16_t(Clamp(RoundToInt(red * fall), -255, 255));
                c.rgb[1] = int16_t(Clamp(RoundToInt(green * fall), -255, 255));
                c.rgb[2] = int16_t(Clamp(RoundToInt(blue * fall), -255, 255));
                c.done = 1;
            }
            s.cornerColors[f][k] = AddLight(s.cornerColors[f][k], c.rgb[0], c.rgb[1], c.rgb[2]);
            lit = true;
        }
        if (lit) {
            face.flags |= kFaceDynamicallyLit;
            s.flags |= kSectorDynamicallyLit;
        }
    }
}

void ApplyDynamicLights() {
    // 1. The terrain back to neutral where the last frame painted it.
    TerrainLightBoundsRecord& b = TerrainLightBounds;
    // Painted columns are at least kFirstLitCell, so a maximum of 0 or less leaves nothing to
    // restore.
    if (b.maxColumn > 0) {
        const int32_t c0 = Clamp(b.minColumn, 0, kTerrainGridSide - 1), c1 = Clamp(b.maxColumn, 0, kTerrainGridSide - 1);
        const int32_t r0 = Clamp(b.minRow, 0, kTerrainGridSide - 1), r1 = Clamp(b.maxRow, 0, kTerrainGridSide - 1);
        for (int32_t row = r0; row <= r1 && c0 <= c1; ++row)
            std::memcpy(&TerrainColorMap[row * kTerrainGridSide + c0], NeutralColourRow, sizeof(uint32_t) * size_t(c1 - c0 + 1));
    }
    b = TerrainLightBoundsRecord{};
    // Sector pieces are restored and lit only while RenderVars.tnl is 0; the terrain is handled
    // either way.
    const bool sectors = RenderVars.tnl == 0;
    // 2-3. The pieces of the window and those group lights reached, back to their loaded colours.
    if (sectors) {
        ForEachWindowFile([](int32_t sector) { RestorePiece(Sectors[sector]); });
        for (int32_t i = 0; i < GroupLitSectors.count; ++i) {
            const int32_t sector = GroupLitSectors.sectors[i];
            if (sector >= 0 && sector < SectorCount) RestorePiece(Sectors[sector]);
        }
    }
    GroupLitSectors.count = 0;
    // The restores above run before this check, so turning dynlights off still clears the last
    // frame's light.
    if (RenderVars.dynlights == 0) return;
    const int32_t count = DynamicLights.count < kMaxDynamicLights ? DynamicLights.count : kMaxDynamicLights;
    if (sectors) {
        // 5. Lights inside a drawn piece of the window light it through its subsectors.
        ForEachWindowFile([count](int32_t sector) {
            // Only pieces flagged as drawn, and only lights inside the piece's own unwidened box;
            // group-bound lights are left to step 6.
            if (sector >= kSectorDrawnFlagCount || !SectorDrawnFlags[sector]) return;
            Sector& s = Sectors[sector];
            for (int32_t i = 0; i < count; ++i) {
                const DynamicLight& l = DynamicLights.lights[i];
                if (l.precacheGroup != 0) continue;
                const Vec3 local = vec3::Sub(l.position, s.origin);
                if (!PointInLocalBox(local, s.box, 0.0f)) continue;
                LightSectorMeshVertices(s, local, l.direction, l.radius, l.colour[0], l.colour[1],
                                        l.colour[2]);
            }
        });
        // 6. Lights bound to a group light its faces wherever the piece lies; the piece is
        // remembered so that the next frame restores it even outside the window.
        for (int32_t i = 0; i < count; ++i) {
            const DynamicLight& l = DynamicLights.lights[i];
            if (l.precacheGroup == 0 || l.sector < 0 || l.sector >= SectorCount) continue;
            Sector& s = Sectors[l.sector];
            LightSectorGroupVertices(s, l.precacheGroup, vec3::Sub(l.position, s.origin), l.radius, l.colour[0],
                                     l.colour[1], l.colour[2]);
            if (s.flags & kSectorDynamicallyLit) RememberGroupLitSector(l.sector);
        }
    }
    // 7. The terrain under every light near enough to the camera.
    const float view = float(RenderVars.view);
    for (int32_t i = 0; i < count; ++i) {
        DynamicLight& l = DynamicLights.lights[i];
        // Every light gets its camera-space position here, including those the terrain tests below
        // skip.
        transformtocamera(l.cameraPosition, vec3::Sub(l.position, Camera.position));
        // A light whose sphere lies wholly below the land under it paints no terrain.
        if (GetLandHeight(l.position.x, l.position.z) - l.radius > l.position.y) continue;
        // Distance is measured in 512-unit cells against RenderVars.view: with view 10, lights
        // more than 5120 units away are skipped.
        const Vec3 d = vec3::Scale(vec3::Sub(l.position, Camera.position), 1.0f / 512.0f);
        if (vec3::Dot(d, d) > view * view) continue;
        PaintTerrainLight(l.position.x, l.position.y, l.position.z, l.radius, l.colour[0], l.colour[1],
                          l.colour[2]);
    }
}
