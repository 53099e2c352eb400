/*
 * Finds which sector piece lies under a point by probing straight down onto its floor faces, and
 * records the camera's piece. FindSectorAtPoint walks the 5 by 5 map cells around a given cell,
 * the sector files listed in them and each file's pieces. PointInSector narrows a piece to the
 * first subsector box that holds the point and probes its upward-facing faces, while
 * ProbeFloorTriangle and ProbeFloorQuad cut the probe at each hit. The FloorProbe is shared state:
 * the caller sets its length before a search, and each hit shortens it, so later faces and pieces
 * count only when their floor is nearer. FindCameraSector sets up the camera probe and copies the
 * result into CameraLocation.
 */
#include "world/sector_locator.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "sim/sim.h"
#include "world/placed_content.h"
#include "world/placed_content_local.h"
#include "world/sector.h"
#include "world/sector_local.h"
#include "world/sector_locator_local.h"
#include "world/terrain_height.h"
#include "world/terrain_layers.h"

CameraLocationRecord CameraLocation;
SectorLocatorRecord SectorLocator;

namespace {

using namespace vec3;

// Faces whose normal has a y below 0.1 count as walls or ceilings and are never probed.
constexpr float kMinFloorNormalY = 0.1f;
// Quads allow this small slack in the edge test; triangles allow none.
constexpr float kQuadEdgeTolerance = 0.0001f;

// Both bounds inclusive.
bool PointInMovedBox(const SectorBox& box, const Vec3& origin, float x, float y, float z) {
    return x >= box.minX + origin.x && x <= box.maxX + origin.x && y >= box.minY + origin.y &&
           y <= box.maxY + origin.y && z >= box.minZ + origin.z && z <= box.maxZ + origin.z;
}

// The 512-unit terrain cell of a world coordinate; -1 for negative coordinates.
int32_t TerrainCellOf(float v) {
    // Truncation goes toward zero, so -0.5 still gives cell 0; 1300 gives cell 2.
    int32_t i = TruncToInt(v);
    return i < 0 ? -1 : i / 512;
}

// Crosses the probe's segment with the plane of the face and tests the crossing point
// against the `count` edges; on a hit shortens the probe.
void ProbeFloorFace(FloorProbe& probe, const Vec3* corners, int count, const Vec3& n,
                    float tolerance) {
    // d0 and d1 are the distances of the start and the end from the face's plane along n; the
    // probe counts only when the start is on or above the plane and the end on or below it.
    float d0 = Dot(n, Sub(probe.start, corners[0]));
    float d1 = Dot(n, Sub(probe.end, corners[0]));
    if (!(d1 <= 0.0f && d0 >= 0.0f)) return;
    // Both ends on the plane (an empty probe): the floor is at the point itself.
    float t = d1 - d0 == 0.0f ? 0.0f : -(d0 / (d1 - d0)) * probe.length;
    // t is how far below the start the plane lies: with d0 30, d1 -10 and a length of 40, t is 30
    // / 40 times 40, that is 30 units.
    Vec3 hit{probe.start.x, probe.start.y - t, probe.start.z};
    for (int e = 0; e < count; ++e) {
        const Vec3& a = corners[e];
        const Vec3& b = corners[(e + 1) % count];
        // The hit is inside only when, for every edge, the product of the edge's cross product
        // with n stays at or below the tolerance, so the corners must wind to match the normal.
        if (Dot(Cross(Sub(b, a), Sub(hit, a)), n) > tolerance) return;
    }
    // Shortening the probe to the hit, and raising end.y to it, means any later face must be
    // crossed above this one to count.
    probe.length = t;
    if (hit.y > probe.end.y) probe.end.y = hit.y;
    probe.hitFace = probe.face;
    // A face whose normal points down gives 0 even though it still shortened the probe.
    probe.result = n.y > 0.0f ? 1 : 0;
}

} // namespace

void ProbeFloorTriangle(FloorProbe& probe, const Vec3& c0, const Vec3& c1, const Vec3& c2,
                        const Vec3& normal) {
    const Vec3 corners[3] = {c0, c1, c2};
    ProbeFloorFace(probe, corners, 3, normal, 0.0f);
}

void ProbeFloorQuad(FloorProbe& probe, const Vec3& c0, const Vec3& c1, const Vec3& c2,
                    const Vec3& c3, const Vec3& normal) {
    const Vec3 corners[4] = {c0, c1, c2, c3};
    ProbeFloorFace(probe, corners, 4, normal, kQuadEdgeTolerance);
}

int32_t PointInSector(const Sector& sector, float ox, float oy, float oz, float px, float py,
                      float pz, FloorProbe& probe) {
    probe.result = 0;
    // The probe works in the piece's own coordinates: the point minus the origin, reaching down by
    // probe.length, which the caller sets and which is not reset here.
    probe.start = Vec3{px - ox, py - oy, pz - oz};
    probe.end = probe.start;
    probe.end.y = probe.start.y - probe.length;

    const Vec3 origin{ox, oy, oz};
    const Subsector* sub = nullptr;
    // Only the first subsector whose moved box holds the point is searched; a point in no
    // subsector gives 0.
    const int32_t subCount = std::clamp(sector.subsectorCount, 0, kMaxSubsectors);
    for (int32_t i = 0; i < subCount && !sub; ++i)
        if (PointInMovedBox(sector.subsectors[i].box, origin, px, py, pz)) sub = &sector.subsectors[i];

    if (sub && sub->faces && sector.faces && sector.positions && sector.faceCenters) {
        for (int32_t k = 0; k < sub->faceCount; ++k) {
            const int32_t f = sub->faces[k];
            if (f >= sector.faceCount) continue;
            // The face number is set first so that ProbeFloorFace can copy it into hitFace.
            probe.face = f;
            if (sector.faceWords && (sector.faceWords[f] & probe.faceMask) != 0) continue;
            const SectorFace& face = sector.faces[f];
            const Vec3& n = face.normal;
            if (n.y < kMinFloorNormalY) continue;
            bool cornersOk = true;
            for (uint16_t c : face.corners) cornersOk = cornersOk && c < sector.vertexCount;
            if (!cornersOk) continue;
            // Quick reject: in x and z, corner 0 must lie within twice the face's fourth
            // faceCenters value of the probe start.
            const float reach = 2.0f * sector.faceCenters[f][3];
            const Vec3& c0 = sector.positions[face.corners[0]];
            if (!(std::fabs(c0.x - probe.start.x) <= reach && std::fabs(c0.z - probe.start.z) <= reach))
                continue;
            const Vec3& c1 = sector.positions[face.corners[1]];
            const Vec3& c2 = sector.positions[face.corners[2]];
            // A face whose last two corner slots are equal is a triangle.
            if (face.corners[2] == face.corners[3])
                ProbeFloorTriangle(probe, c0, c1, c2, n);
            else
                ProbeFloorQuad(probe, c0, c1, c2, sector.positions[face.corners[3]], n);
        }
    }

    // A floor hit is dropped when the terrain at the point lies between the point and that floor,
    // unless the terrain cell has no texture. With py 100 and a shortened length of 60, the floor
    // is at 40, and land at 70 makes the result 0.
    if (probe.result == 1) {
        const float h = GetLandHeight(px, pz);
        if (h < py && py - probe.length < h &&
            TerrainTextureAt(TerrainCellOf(px), TerrainCellOf(pz)) != kNoTerrainTexture)
            probe.result = 0;
    }
    return probe.result;
}

bool FindSectorAtPoint(const Vec3& point, int32_t mx, int32_t mz, FloorProbe& probe,
                       SectorAtPoint& found) {
    // The probe is shared by all pieces and keeps its shortened length, so a later piece can
    // succeed only with a nearer floor; found is overwritten on each success and ends as the last
    // and nearest one.
    bool any = false;
    for (int32_t row = mz - 2; row <= mz + 2; ++row) {
        if (row < 0 || row >= kMapSectorGridSide) continue;
        for (int32_t col = mx - 2; col <= mx + 2; ++col) {
            if (col < 0 || col >= kMapSectorGridSide) continue;
            const MapSectorCell& cell = MapSectorCells[row * kMapSectorGridSide + col];
            const int32_t slots = std::clamp(cell.objectCount, 0, kMapSectorSlotRoom);
            for (int32_t slot = 0; slot < slots; ++slot) {
                const MapSectorSlot& s = cell.slots[slot];
                // Only slots of kind kSlotSectorFile that name a loaded file are used.
                if (s.kind != kSlotSectorFile || s.index >= SectorFiles.count) continue;
                const SectorFileEntry& file = SectorFiles.files[s.index];
                for (int32_t p = 0; p < file.sectorCount; ++p) {
                    const int32_t index = file.firstSector + p;
                    // A file whose pieces run past the loaded sectors stops at the first index out
                    // of range.
                    if (index < 0 || index >= SectorCount || index >= kMaxSectors) break;
                    const Sector& piece = Sectors[index];
                    // Pieces with a non-zero lockWord are never found.
                    if (piece.lockWord != 0) continue;
                    if (!PointInMovedBox(piece.rawBox, piece.origin, point.x, point.y, point.z))
                        continue;
                    if (PointInSector(piece, piece.origin.x, piece.origin.y, piece.origin.z,
                                      point.x, point.y, point.z, probe) != 1)
                        continue;
                    found = SectorAtPoint{col, row, slot, s.index, p, index, probe.hitFace};
                    any = true;
                }
            }
        }
    }
    return any;
}

void FindCameraSector() {
    // The length is set again on every call because the search shortens it.
    SectorLocator.cameraProbe.length = kCameraProbeLength;
    SectorLocator.cameraProbe.faceMask = kCameraFaceMask;
    // A map cell spans 32 terrain cells of 512 units: x 40000 gives terrain cell 78 and map cell
    // 2.
    const int32_t cx = TruncToInt(Camera.position.x) / 512;
    const int32_t cz = TruncToInt(Camera.position.z) / 512;
    SectorAtPoint found;
    // When no piece is found, CameraLocation keeps its earlier values.
    if (!FindSectorAtPoint(Camera.position, cx / 32, cz / 32, SectorLocator.cameraProbe, found)) return;
    const Sector& piece = Sectors[found.sector];
    const bool portals = (piece.flags & kSectorHasPortals) != 0;
    CameraLocation.inPortalSector = portals ? 1 : 0;
    CameraLocation.cellX = found.cellX;
    CameraLocation.cellZ = found.cellZ;
    CameraLocation.slot = found.slot;
    CameraLocation.sectorFile = found.sectorFile;
    CameraLocation.piece = found.piece;
    CameraLocation.sector = found.sector;
    CameraLocation.floorFace = found.floorFace;
    CameraLocation.origin = piece.origin;
    // The portal-hint mask is set only inside a portal piece, with hints on and the piece not
    // flagged kSectorNoPortalHints; otherwise it is cleared.
    SectorLocator.viewMask = portals && RenderVars.hints && !(piece.flags & kSectorNoPortalHints)
                   ? kViewMaskPortalHints : 0;
}
