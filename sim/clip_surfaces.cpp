#include "sim/clip_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/core.h"
#include "sim/bone_measures_local.h"
#include "sim/clip_surfaces_local.h"
#include "sim/marker_decorations_local.h"
#include "sim/sim.h"
#include "world/world.h"

ClipContext ClipContextMain;
ClipContext ClipContextPhysics;

namespace {

constexpr float kGatherLift = 168.0f;
constexpr float kWorldMin = 8192.0f;
constexpr float kWorldMax = 256000.0f;
constexpr float kNormalEpsilon = 1.1920929e-7f;
constexpr uint32_t kClipAllKinds = 0x3ff;
constexpr uint32_t kGroupBits = 0x3f000000;
constexpr uint32_t kClipMessageColour = 0xff909090;
constexpr int kMapCellsPerSide = 16;
constexpr int kMaxFilesInCell = 256;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The next free surface slot with its four points, or null when the context is full: the
// excess is dropped rather than written past the arrays.
ClipSurface* NewSurface(ClipContext& context, Vec3*& points) {
    if (context.surfaceCount < 0 || context.surfaceCount >= kMaxClipSurfaces) return nullptr;
    const int32_t index = context.surfaceCount++;
    context.pointCount = context.surfaceCount * kClipPointsPerSurface;
    points = &context.points[index * kClipPointsPerSurface];
    return &context.surfaces[index];
}

void AddTriangle(ClipContext& context, const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3* points = nullptr;
    ClipSurface* surface = NewSurface(context, points);
    if (!surface) return;
    points[0] = a;
    points[1] = b;
    points[2] = c;
    points[3] = c;
    Vec3 n = Cross(Sub(c, a), Sub(b, a));
    const float length = std::sqrt(Dot(n, n)) + kNormalEpsilon;
    surface->normal = {n.x / length, n.y / length, n.z / length};
    surface->flags = kClipSurfaceTriangle;
    surface->group = 0;
    surface->body = -1;
}

void AddColumn(ClipContext& context, const ClipColumn& column) {
    if (context.columnCount < 0 || context.columnCount >= kMaxClipColumns) return;
    context.columns[context.columnCount++] = column;
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// The cheap half of DecorationAtCell, for the windows that scan mostly empty cells (170 cells
// for every gathering). A window's centre is clamped to 8..1016 cells and it reaches at most 5
// cells each way, so its cells lie inside the grid and the marker alone decides.
static_assert(8 - 5 >= 0 && 1016 + 5 < kMarkerGridSide);
bool MarkerInWindow(int32_t i, int32_t j) { return SectorMarkers[j * kMarkerGridSide + i] < 256; }
// Whether row j of a window names a record in cells first..first + Cells - 1.
template <int32_t Cells>
bool WindowRowHasMarker(int32_t first, int32_t j) {
    const uint16_t* row = &SectorMarkers[j * kMarkerGridSide + first];
    uint16_t lowest = 0xFFFF;
    for (int32_t k = 0; k < Cells; ++k) lowest = std::min(lowest, row[k]);
    return lowest < 256;
}

// What a gathering may leave out: anything lying wholly farther than `reach` from (x, z) on the
// ground plane. An infinite reach leaves nothing out.
struct GatherLimit {
    float x, z;
    float reach;
};
constexpr GatherLimit kNoLimit{0.0f, 0.0f, std::numeric_limits<float>::infinity()};

bool BeyondLimit(const GatherLimit& limit, float minX, float maxX, float minZ, float maxZ) {
    if (!(limit.reach < std::numeric_limits<float>::infinity())) return false;
    const float dx = std::max({minX - limit.x, limit.x - maxX, 0.0f});
    const float dz = std::max({minZ - limit.z, limit.z - maxZ, 0.0f});
    return dx * dx + dz * dz > limit.reach * limit.reach;
}

}  // namespace

void TerrainCellTriangles(int32_t i, int32_t j, Vec3 tris[2][3]) {
    Vec3 p00, p10, p11, p01;
    TerrainVertexPos(p00, i, j);
    TerrainVertexPos(p10, i + 1, j);
    TerrainVertexPos(p11, i + 1, j + 1);
    TerrainVertexPos(p01, i, j + 1);
    const bool diagonal = (TerrainCellFlags[j * kMarkerGridSide + i] & kCellDiagonal) != 0;
    tris[0][0] = p00;
    tris[0][1] = p10;
    tris[0][2] = diagonal ? p01 : p11;
    tris[1][0] = diagonal ? p01 : p00;
    tris[1][1] = diagonal ? p10 : p11;
    tris[1][2] = diagonal ? p11 : p01;
}

namespace {

void GatherTerrain(ClipContext& context, float cellX, float cellZ, const GatherLimit& limit) {
    const int32_t cx = ClampInt(static_cast<int32_t>(cellX / kTerrainCellSize), 6, 508);
    const int32_t cz = ClampInt(static_cast<int32_t>(cellZ / kTerrainCellSize), 6, 508);
    const float gatherY = context.position.y;
    // The columns and rows of the window that the limit may leave anything in (a cell outside
    // them would be left out below anyway).
    auto within = [&](float centre, int32_t c, int32_t& first, int32_t& last) {
        first = c - 2;
        last = c + 2;
        if (!(limit.reach < std::numeric_limits<float>::infinity())) return;
        const float low = std::floor((centre - limit.reach) / kTerrainCellSize) - 1.0f;
        const float high = std::floor((centre + limit.reach) / kTerrainCellSize) + 1.0f;
        if (low > float(first)) first = low > float(last) ? last + 1 : static_cast<int32_t>(low);
        if (high < float(last)) last = high < float(first) ? first - 1 : static_cast<int32_t>(high);
    };
    int32_t i0, i1, j0, j1;
    within(limit.x, cx, i0, i1);
    within(limit.z, cz, j0, j1);
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            // Both triangles lie over the cell's square.
            if (BeyondLimit(limit, float(i) * kTerrainCellSize, float(i + 1) * kTerrainCellSize,
                            float(j) * kTerrainCellSize, float(j + 1) * kTerrainCellSize))
                continue;
            if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            for (const auto& t : tris) {
                const float h = (t[0].y + t[1].y + t[2].y) / 3.0f;
                if (h - 4012.0f <= gatherY && gatherY <= h + 2024.0f) AddTriangle(context, t[0], t[1], t[2]);
            }
        }
    }
}

// The global group number of a face's sector group (0 for none or a number off the table).
int32_t FaceGlobalGroup(const Sector& sector, uint32_t groupBits) {
    const int32_t group = static_cast<int32_t>(groupBits >> 24) & 63;
    if (group == 0) return 0;
    const int32_t global = sector.groups[group].globalNumber;
    return (global > 0 && global < kGGroupSlots) ? global : 0;
}

bool StoreSectorFace(ClipContext& context, const Sector& sector, int32_t face, int32_t global,
                     uint8_t extraFlags) {
    const SectorFace& f = sector.faces[face];
    for (uint16_t corner : f.corners) {
        if (corner >= sector.vertexCount) return false;
    }
    Vec3* points = nullptr;
    ClipSurface* surface = NewSurface(context, points);
    if (!surface) return false;
    for (int k = 0; k < 4; ++k) points[k] = Add(sector.positions[f.corners[k]], sector.origin);
    surface->normal = f.normal;
    surface->group = static_cast<uint16_t>(global);
    surface->body = -1;
    surface->flags = static_cast<uint8_t>((f.corners[2] == f.corners[3] ? kClipSurfaceTriangle : 0) |
                                          extraFlags);
    return true;
}

// Steps 4 to 6 of the sector pass for one face: whether it is taken at all, the global group
// number it is stored with and whether it only touches. A face of a group is taken whatever its
// flags when the face-flag mask has bit 4 or 8 or the group has a trigger; it then only touches
// when its flags share a bit with the mask. Any other face counts as static.
struct FaceChoice {
    bool taken;
    int32_t global;
    uint8_t touchOnly;
};
FaceChoice ChooseSectorFace(uint32_t flags, int32_t faceGlobal, uint32_t groupMask, uint32_t faceFlags) {
    if (flags & kFacePortal) return {false, 0, 0};
    const int32_t global = (flags & groupMask) ? faceGlobal : 0;
    const bool groupTaken = (flags & groupMask) != 0 &&
                            ((faceFlags & (4u | 8u)) != 0 || (global != 0 && GGroups.groups[global].trigger != 0));
    if (groupTaken) return {true, global, (flags & faceFlags) ? kClipSurfaceTouchOnly : uint8_t(0)};
    if (flags & faceFlags) return {false, 0, 0};
    return {true, 0, 0};
}

// Step 5's test: the face's bounding sphere within reach and the gather point on or in front of
// its plane.
bool FaceNearAndFacing(const Vec3& p, float radius, const Vec3& centre, float sphereRadius, const Vec3& v0,
                       const Vec3& normal) {
    const Vec3 toCentre = Sub(p, centre);
    if (std::sqrt(Dot(toCentre, toCentre)) > radius + sphereRadius) return false;
    return Dot(Sub(p, v0), normal) >= 0.0f;
}

void GatherSectorFace(ClipContext& context, const Sector& sector, int32_t face, float radius, uint32_t groupMask,
                      uint32_t faceFlags) {
    if (face < 0 || face >= sector.faceCount) return;
    const SectorFace& f = sector.faces[face];
    const FaceChoice choice = ChooseSectorFace(f.flags, FaceGlobalGroup(sector, f.flags & kGroupBits), groupMask,
                                               faceFlags);
    if (!choice.taken) return;
    ++context.sectorFaceCount;
    if (f.corners[0] >= sector.vertexCount) return;
    const Vec3& p = context.position;
    const Vec3 v0 = Add(sector.positions[f.corners[0]], sector.origin);
    if (sector.faceCenters) {
        const float* sphere = sector.faceCenters[face];
        if (!FaceNearAndFacing(p, radius, Add({sphere[0], sphere[1], sphere[2]}, sector.origin), sphere[3], v0,
                               f.normal))
            return;
    } else if (Dot(Sub(p, v0), f.normal) < 0.0f) {
        return;
    }
    StoreSectorFace(context, sector, face, choice.global, choice.touchOnly);
}

// Whether the point `d` (piece coordinates) lies in `box` widened by `by` on every side.
bool InWidenedBox(const SectorBox& box, const Vec3& d, float by) {
    return d.x >= box.minX - by && d.x <= box.maxX + by && d.y >= box.minY - by && d.y <= box.maxY + by &&
           d.z >= box.minZ - by && d.z <= box.maxZ + by;
}

// The faces of the sector's moving groups, as the groups stand now. The sector build keeps them
// out of the subsector lists (those hold the static part alone), so they are read from each
// group's own face list, once its box, widened by the radius, holds the gather point.
void GatherGroupFaces(ClipContext& context, const Sector& sector, float radius, uint32_t groupMask,
                      uint32_t faceFlags);

// What the physics step reads of the sectors that the frame rewrites: the step may run on the
// worker thread while the frame's actions move groups, which rewrites the groups' vertices,
// face centres and normals and the sectors' bounds, and while triggers lock sectors. It reads
// them as they stood when the step was requested.
struct SnapshotFace {
    Vec3 corners[4];  // world coordinates
    Vec3 normal;
    Vec3 centre;      // bounding sphere, world coordinates
    float sphereRadius;
    uint32_t flags;
    int32_t global;   // the global number of the face's group
    bool triangle;    // the fourth corner repeats the third
};
struct SnapshotGroup {
    SectorBox box;  // world coordinates
    int32_t firstFace;
    int32_t faceCount;
};
struct SnapshotSector {
    SectorBox box;  // the piece's own coordinates
    int32_t lockWord;
    int32_t firstGroup;  // its group records and how many
    int32_t groupCount;
};
// The face and group arrays are counted blocks sized from the area's groups; they grow when a
// request needs more and are given back with the area.
struct GroupFaceSnapshotRecord {
    SnapshotFace* faces;
    SnapshotGroup* groups;
    int32_t faceCapacity;
    int32_t groupCapacity;
    int32_t faceCount;
    int32_t groupCount;
    int32_t sectorCount;  // sectors copied; a step requested before a sector was placed
                          // (tests, benches stepping directly) reads that sector as it stands
    SnapshotSector sectors[kMaxSectors];
};
GroupFaceSnapshotRecord GroupFaceSnapshot;

bool TakenFromSnapshot(const ClipContext& context, int32_t index) {
    return &context == &ClipContextPhysics && index < GroupFaceSnapshot.sectorCount;
}

void GatherSnapshotGroupFaces(ClipContext& context, int32_t index, float radius, uint32_t groupMask,
                              uint32_t faceFlags) {
    const GroupFaceSnapshotRecord& snap = GroupFaceSnapshot;
    const Vec3& p = context.position;
    const int32_t first = snap.sectors[index].firstGroup;
    for (int32_t g = first; g < first + snap.sectors[index].groupCount; ++g) {
        const SnapshotGroup& group = snap.groups[g];
        if (!InWidenedBox(group.box, p, radius)) continue;
        for (int32_t k = group.firstFace; k < group.firstFace + group.faceCount; ++k) {
            const SnapshotFace& f = snap.faces[k];
            const FaceChoice choice = ChooseSectorFace(f.flags, f.global, groupMask, faceFlags);
            if (!choice.taken) continue;
            ++context.sectorFaceCount;
            if (!FaceNearAndFacing(p, radius, f.centre, f.sphereRadius, f.corners[0], f.normal)) continue;
            Vec3* points = nullptr;
            ClipSurface* surface = NewSurface(context, points);
            if (!surface) return;
            for (int c = 0; c < 4; ++c) points[c] = f.corners[c];
            surface->normal = f.normal;
            surface->group = static_cast<uint16_t>(choice.global);
            surface->body = -1;
            surface->flags = static_cast<uint8_t>((f.triangle ? kClipSurfaceTriangle : 0) | choice.touchOnly);
        }
    }
}

void GatherSectorPiece(ClipContext& context, int32_t index, float radius, uint32_t groupMask,
                       uint32_t faceFlags) {
    const Sector& sector = Sectors[index];
    if (!sector.faces || !sector.positions || sector.faceCount <= 0) return;
    const bool fromSnapshot = TakenFromSnapshot(context, index);
    const Vec3& p = context.position;
    const Vec3 d = Sub(p, sector.origin);
    if (!InWidenedBox(fromSnapshot ? GroupFaceSnapshot.sectors[index].box : sector.box, d, radius)) return;
    int32_t sub = 0;
    const int32_t subCount = std::min(sector.subsectorCount, kMaxSubsectors);
    for (int32_t s = 0; s < subCount; ++s) {
        if (InWidenedBox(sector.subsectors[s].box, d, 0.0f)) {
            sub = s;
            break;
        }
    }
    if (subCount <= 0) return;
    const Subsector& subsector = sector.subsectors[sub];
    if (DebugVars.showclips && &context != &ClipContextPhysics) {
        char line[128];
        std::snprintf(line, sizeof line, "Tracing sector: %s %d", sector.name, subsector.faceCount);
        addmessage(line, kClipMessageColour);
    }
    if (subsector.faces) {
        for (int32_t k = 0; k < subsector.faceCount; ++k)
            GatherSectorFace(context, sector, subsector.faces[k], radius, groupMask, faceFlags);
    }
    if (fromSnapshot)
        GatherSnapshotGroupFaces(context, index, radius, groupMask, faceFlags);
    else
        GatherGroupFaces(context, sector, radius, groupMask, faceFlags);
}

void GatherGroupFaces(ClipContext& context, const Sector& sector, float radius, uint32_t groupMask,
                      uint32_t faceFlags) {
    const Vec3 d = Sub(context.position, sector.origin);
    const int32_t groups = std::min(sector.groupCount, kSectorGroupSlots - 1);
    for (int32_t g = 1; g <= groups; ++g) {
        const SectorGroup& group = sector.groups[g];
        if (!group.faces || group.faceCount <= 0 || !InWidenedBox(group.box, d, radius)) continue;
        for (int32_t k = 0; k < group.faceCount; ++k)
            GatherSectorFace(context, sector, group.faces[k], radius, groupMask, faceFlags);
    }
}

void GatherSectors(ClipContext& context, float cellX, float cellZ, float radius,
                   uint32_t groupMask, uint32_t faceFlags) {
    const int32_t dx = ClampInt(static_cast<int32_t>(cellX / kMarkerCellSize), 8, 1016);
    const int32_t dz = ClampInt(static_cast<int32_t>(cellZ / kMarkerCellSize), 8, 1016);
    const int32_t gx = dx / 64;
    const int32_t gz = dz / 64;
    int32_t files[kMaxFilesInCell];
    if (SectorCount <= 0) return;  // no file can name a sector then
    for (int32_t i = gx - 2; i <= gx + 2; ++i) {
        for (int32_t j = gz - 2; j <= gz + 2; ++j) {
            if (i < 0 || j < 0 || i >= kMapCellsPerSide || j >= kMapCellsPerSide) continue;
            const int32_t count = SectorFilesInMapCell(i, j, files, kMaxFilesInCell);
            for (int32_t n = 0; n < count; ++n) {
                const int32_t file = files[n];
                if (file < 0 || file >= SectorFiles.count) continue;
                const SectorFileEntry& entry = SectorFiles.files[file];
                for (int32_t s = 0; s < entry.sectorCount; ++s) {
                    const int32_t index = entry.firstSector + s;
                    if (index < 0 || index >= SectorCount) break;
                    const int32_t lock = TakenFromSnapshot(context, index) ? GroupFaceSnapshot.sectors[index].lockWord
                                                                           : Sectors[index].lockWord;
                    if (lock != 0) continue;  // "sc.lock": neither seen nor solid
                    GatherSectorPiece(context, index, radius, groupMask, faceFlags);
                }
            }
        }
    }
}

// Decorations without mesh collision stand as columns; those with it give their first
// object's solid faces that face the gather point, turned by the cell's quarter turns.
void GatherDecorations(ClipContext& context, float cellX, float cellZ, const GatherLimit& limit) {
    const int32_t dx = ClampInt(static_cast<int32_t>(cellX / kMarkerCellSize), 8, 1016);
    const int32_t dz = ClampInt(static_cast<int32_t>(cellZ / kMarkerCellSize), 8, 1016);
    const Vec3& g = context.position;
    PlacedDecoration d;
    for (int32_t j = dz - 3; j <= dz + 3; ++j) {
        if (!WindowRowHasMarker<7>(dx - 3, j)) continue;
        for (int32_t i = dx - 3; i <= dx + 3; ++i) {
            if (!MarkerInWindow(i, j) || !DecorationAtCell(i, j, d)) continue;
            const DecorationModelInfo& info = d.info;
            const float base = d.foot.y;
            if ((info.flags & kDecorationMeshCollision) || info.collisionRadius < 5) continue;
            const float x = i * kMarkerCellSize + 128.0f, z = j * kMarkerCellSize + 128.0f;
            const float r = float(info.collisionRadius);
            if (BeyondLimit(limit, x - r, x + r, z - r, z + r)) continue;
            AddColumn(context, {x, z, base + float(info.bottom), base + float(info.top), r,
                                info.flags & kDecorationRoundColumn});
        }
    }
    for (int32_t j = dz - 5; j <= dz + 5; ++j) {
        if (!WindowRowHasMarker<11>(dx - 5, j)) continue;
        for (int32_t i = dx - 5; i <= dx + 5; ++i) {
            if (!MarkerInWindow(i, j) || !DecorationAtCell(i, j, d) || !(d.info.flags & kDecorationMeshCollision))
                continue;
            const Vec3 toFoot = Sub(g, d.foot);
            if (std::sqrt(Dot(toFoot, toFoot)) > d.info.boundRadius + 512.0f) continue;
            const Model& model = *d.info.set->models[0];
            if (!model.faces || !model.positions) continue;
            const uint32_t faces = std::min(model.faceCount, model.faceCapacity);
            const uint32_t vertices = std::min({model.vertexCount, model.vertexCapacity, kMaxModelVertices});
            auto place = [&](uint16_t v) { return d.Place(model.positions[v]); };
            for (uint32_t f = 0; f < faces; ++f) {
                const ModelFace& face = model.faces[f];
                if (face.corners[0] >= vertices || face.corners[1] >= vertices || face.corners[2] >= vertices)
                    continue;
                if ((face.flags & 4) || model.vertexObjects[face.corners[0]] != 0) continue;
                const Vec3 p = place(face.corners[0]), q = place(face.corners[1]), r = place(face.corners[2]);
                const Vec3 toP = Sub(g, p);
                if (Dot(toP, toP) > 1024.0f * 1024.0f) continue;
                if (Dot(toP, Cross(Sub(r, p), Sub(q, p))) < 0.0f) continue;
                if (BeyondLimit(limit, std::min({p.x, q.x, r.x}), std::max({p.x, q.x, r.x}),
                                std::min({p.z, q.z, r.z}), std::max({p.z, q.z, r.z})))
                    continue;
                AddTriangle(context, p, q, r);
            }
        }
    }
}

void GatherCharacters(ClipContext& context) {
    const Vec3& p = context.position;
    const int32_t count = std::min(CharacterCount, static_cast<int32_t>(kMaxCharacters));
    // Characters of a crowd mostly share a type: its main model is chosen once per run of it.
    const CharacterType* lastType = nullptr;
    Model* lastModel = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const Character& c = Characters[i];
        if (c.health == 0.0f || c.aiState == 0 || i == context.excludedCharacter) continue;
        const Vec3 d = Sub(c.position, p);
        if (Dot(d, d) > 1048576.0f) continue;
        // The column's top comes from the posed bones alone: posing every vertex of every
        // character near each mover made the characters' update grow with the square of
        // their count, and the skeleton bounds the figure closely enough for a column.
        float top = c.position.y + c.scale * 200.0f;
        if (c.typeRecord != lastType || !lastModel) {
            lastType = c.typeRecord;
            lastModel = CharacterMainModel(i);
        }
        float radiusFromBones = 0.0f, bonesTop = 0.0f;
        if (KeptBonesTop(i, lastModel, radiusFromBones, bonesTop) ||
            CharacterBonesTopOn(i, lastModel, radiusFromBones, bonesTop))
            top = std::min(top, c.position.y + bonesTop);
        const float radius = c.typeRecord ? c.typeRecord->boundWidth * c.scale : 0.0f;
        AddColumn(context, {c.position.x, c.position.z, c.position.y - 32.0f, top, radius,
                            kClipColumnRound});
    }
}

bool CrossesSurface(const ClipContext& context, int32_t s, HitRecord& hit) {
    const Vec3* q = &context.points[s * kClipPointsPerSurface];
    const ClipSurface& surface = context.surfaces[s];
    if (surface.flags & kClipSurfaceTriangle)
        return HitRecordTestTriangleN(hit, q[0], q[1], q[2], surface.normal) != 0;
    return HitRecordTestQuadN(hit, q[0], q[1], q[2], q[3], surface.normal) != 0;
}

int32_t StoredSurfaces(const ClipContext& context) {
    return std::clamp(context.surfaceCount, 0, static_cast<int32_t>(kMaxClipSurfaces));
}

} // namespace

bool DecorationAtCell(int32_t i, int32_t j, PlacedDecoration& out) {
    if (i < 0 || j < 0 || i >= kMarkerGridSide || j >= kMarkerGridSide) return false;
    const int32_t cell = j * kMarkerGridSide + i;
    const uint16_t marker = SectorMarkers[cell];
    if (marker >= 256 || !GetDecorationModel(marker, out.info)) return false;
    if (!out.info.set || out.info.set->modelCount == 0 || !out.info.set->models[0]) return false;
    out.record = marker;
    out.foot = {i * kMarkerCellSize + 128.0f, float(MarkerHeights[cell]), j * kMarkerCellSize + 128.0f};
    const int32_t turns = (TerrainCellFlags[cell] & 0xff) >> 2 & 3;
    const float angle = float(turns) * 1.5707964f;
    out.cosTurn = std::cos(angle);
    out.sinTurn = std::sin(angle);
    return true;
}

bool AddBodyClipSurface(ClipContext& context, const Vec3 corners[4], const Vec3& normal, bool triangle,
                        int32_t body) {
    Vec3* points = nullptr;
    ClipSurface* surface = NewSurface(context, points);
    if (!surface) return false;
    for (int k = 0; k < 4; ++k) points[k] = corners[k];
    surface->normal = normal;
    surface->flags = triangle ? kClipSurfaceTriangle : 0;
    surface->group = 0;
    surface->faceNumber = 0;
    surface->body = body;
    return true;
}

void ClearClipContext(ClipContext& context) {
    context.pointCount = 0;
    context.columnCount = 0;
    context.surfaceCount = 0;
    context.sectorFaceCount = 0;
}

bool AddSectorFaceSurface(ClipContext& context, int32_t sector, int32_t face) {
    if (sector < 0 || sector >= SectorCount) return false;
    const Sector& s = Sectors[sector];
    if (!s.faces || !s.positions || face < 0 || face >= s.faceCount) return false;
    return StoreSectorFace(context, s, face, FaceGlobalGroup(s, s.faces[face].flags & kGroupBits), 0);
}

void CollectGroupSurfaces(ClipContext& context, int32_t sector, int32_t group) {
    ClearClipContext(context);
    if (sector < 0 || sector >= SectorCount || group < 0 || group >= kSectorGroupSlots) return;
    const Sector& s = Sectors[sector];
    const SectorGroup& g = s.groups[group];
    if (!g.faces || !s.faces || !s.positions) return;
    const int32_t global = (g.globalNumber > 0 && g.globalNumber < kGGroupSlots) ? g.globalNumber : 0;
    for (int32_t k = 0; k < g.faceCount; ++k) {
        if (g.faces[k] >= s.faceCount) continue;
        if (!StoreSectorFace(context, s, g.faces[k], global, 0) &&
            context.surfaceCount >= kMaxClipSurfaces)
            break;
    }
}

namespace {

// Makes room for `need` records in a snapshot array, keeping nothing of what it held.
template <typename T>
void EnsureSnapshotRoom(T*& array, int32_t& capacity, int32_t need) {
    if (need <= capacity) return;
    MemFree(EngineMemory, array);
    array = static_cast<T*>(AllocOrHalt(EngineMemory, sizeof(T) * static_cast<size_t>(need)));
    capacity = array ? need : 0;
}

void CopyGroupFace(SnapshotFace& copy, const Sector& sector, int32_t face) {
    const SectorFace& f = sector.faces[face];
    for (int c = 0; c < 4; ++c) copy.corners[c] = Add(sector.positions[f.corners[c]], sector.origin);
    copy.normal = f.normal;
    if (sector.faceCenters) {
        const float* sphere = sector.faceCenters[face];
        copy.centre = Add({sphere[0], sphere[1], sphere[2]}, sector.origin);
        copy.sphereRadius = sphere[3];
    } else {
        copy.centre = copy.corners[0];
        copy.sphereRadius = std::numeric_limits<float>::infinity();
    }
    copy.flags = f.flags;
    copy.triangle = f.corners[2] == f.corners[3];
    copy.global = FaceGlobalGroup(sector, f.flags & kGroupBits);
}

bool FaceCornersValid(const Sector& sector, int32_t face) {
    if (face >= sector.faceCount) return false;
    for (uint16_t c : sector.faces[face].corners)
        if (c >= sector.vertexCount) return false;
    return true;
}

} // namespace

void SnapshotGroupFaces() {
    GroupFaceSnapshotRecord& snap = GroupFaceSnapshot;
    const int32_t sectors = std::clamp(SectorCount, 0, kMaxSectors);
    int32_t needFaces = 0, needGroups = 0;
    for (int32_t s = 0; s < sectors; ++s) {
        const Sector& sector = Sectors[s];
        if (!sector.faces || !sector.positions) continue;
        const int32_t groups = std::min(sector.groupCount, kSectorGroupSlots - 1);
        for (int32_t g = 1; g <= groups; ++g) {
            const SectorGroup& group = sector.groups[g];
            if (!group.faces || group.faceCount <= 0) continue;
            ++needGroups;
            needFaces += group.faceCount;
        }
    }
    EnsureSnapshotRoom(snap.faces, snap.faceCapacity, needFaces);
    EnsureSnapshotRoom(snap.groups, snap.groupCapacity, needGroups);
    snap.faceCount = snap.groupCount = 0;
    snap.sectorCount = sectors;
    for (int32_t s = 0; s < sectors; ++s) {
        const Sector& sector = Sectors[s];
        SnapshotSector& copy = snap.sectors[s];
        copy.box = sector.box;
        copy.lockWord = sector.lockWord;
        copy.firstGroup = snap.groupCount;
        copy.groupCount = 0;
        if (!sector.faces || !sector.positions) continue;
        const int32_t groups = std::min(sector.groupCount, kSectorGroupSlots - 1);
        for (int32_t g = 1; g <= groups && snap.groupCount < snap.groupCapacity; ++g) {
            const SectorGroup& group = sector.groups[g];
            if (!group.faces || group.faceCount <= 0) continue;
            SnapshotGroup& out = snap.groups[snap.groupCount];
            out.box = {group.box.minX + sector.origin.x, group.box.maxX + sector.origin.x,
                       group.box.minY + sector.origin.y, group.box.maxY + sector.origin.y,
                       group.box.minZ + sector.origin.z, group.box.maxZ + sector.origin.z};
            out.firstFace = snap.faceCount;
            for (int32_t k = 0; k < group.faceCount && snap.faceCount < snap.faceCapacity; ++k) {
                if (FaceCornersValid(sector, group.faces[k]))
                    CopyGroupFace(snap.faces[snap.faceCount++], sector, group.faces[k]);
            }
            out.faceCount = snap.faceCount - out.firstFace;
            ++snap.groupCount;
        }
        copy.groupCount = snap.groupCount - copy.firstGroup;
    }
}

void ClearGroupFaceSnapshot() {
    GroupFaceSnapshotRecord& snap = GroupFaceSnapshot;
    MemFree(EngineMemory, snap.faces);
    MemFree(EngineMemory, snap.groups);
    snap.faces = nullptr;
    snap.groups = nullptr;
    snap.faceCapacity = snap.groupCapacity = 0;
    snap.faceCount = snap.groupCount = 0;
    snap.sectorCount = 0;
}

namespace {

void Collect(ClipContext& context, float x, float y, float z, uint32_t kindMask, float radius,
             uint32_t faceFlags, const GatherLimit& limit) {
    ClearClipContext(context);
    // A position from a script or a peer may be anything; a non-finite one gathers nothing.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(radius))
        return;
    context.position = {x, y + kGatherLift, z};
    if (kindMask == 0) kindMask = kClipAllKinds;
    const uint32_t groupMask = (kindMask & kClipGroupFaces) ? kGroupBits : 0;
    context.touchMode = faceFlags == 8 ? 4 : 1;
    const float cellX = std::clamp(x, kWorldMin, kWorldMax);
    const float cellZ = std::clamp(z, kWorldMin, kWorldMax);
    if (kindMask & kClipTerrain) GatherTerrain(context, cellX, cellZ, limit);
    if (kindMask & kClipDecorations) GatherDecorations(context, cellX, cellZ, limit);
    if (kindMask & kClipSectors) GatherSectors(context, cellX, cellZ, radius, groupMask, faceFlags);
    if (kindMask & kClipCharacters) GatherCharacters(context);
    if (kindMask & kClipBodies) CollectBodySurfaces(context, context.ownBody, x, y + kGatherLift, z);
    // The physics step may gather on the worker thread: it leaves the console alone.
    if (DebugVars.showclips && &context != &ClipContextPhysics) {
        char line[128];
        std::snprintf(line, sizeof line, "Clip surfaces: %d        (SecSurfaces:%d)",
                   context.surfaceCount, context.sectorFaceCount);
        addmessage(line, kClipMessageColour);
    }
}

}  // namespace

void CollectClipSurfaces(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                         float radius, uint32_t faceFlags) {
    Collect(context, x, y, z, kindMask, radius, faceFlags, kNoLimit);
}

void CollectClipSurfacesWithin(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                               float radius, uint32_t faceFlags, float centreX, float centreZ,
                               float reach) {
    Collect(context, x, y, z, kindMask, radius, faceFlags, {centreX, centreZ, reach});
}

bool TraceClipSurfaces(const ClipContext& context, float sx, float sy, float sz, float ex,
                       float ey, float ez, Vec3& point, Vec3& normal) {
    HitRecord hit;
    HitRecordInit(hit);
    hit.start = {sx, sy, sz};
    hit.end = {ex, ey, ez};
    bool any = false;
    const int32_t count = StoredSurfaces(context);
    for (int32_t s = 0; s < count; ++s) {
        if (!CrossesSurface(context, s, hit)) continue;
        point = hit.hitPoint;
        normal = context.surfaces[s].normal;
        any = true;
    }
    return any;
}

bool SegmentHitsClipSurfaces(const ClipContext& context, const Vec3& start, const Vec3& end) {
    HitRecord hit;
    HitRecordInit(hit);
    hit.start = start;
    hit.end = end;
    const int32_t count = StoredSurfaces(context);
    for (int32_t s = 0; s < count; ++s) {
        if (CrossesSurface(context, s, hit)) return true;
    }
    return false;
}

void PushSegmentOutOfSurfaces(const ClipContext& context, Vec3& end, Vec3& start) {
    HitRecord hit;
    HitRecordInit(hit);
    const int32_t count = StoredSurfaces(context);
    for (int32_t s = 0; s < count; ++s) {
        hit.start = start;
        hit.end = end;
        if (!CrossesSurface(context, s, hit)) continue;
        const Vec3& n = context.surfaces[s].normal;
        const float push = std::fabs(hit.endDist);
        end = Add(end, {n.x * push, n.y * push, n.z * push});
        start = Add(start, {n.x * push, n.y * push, n.z * push});
    }
}
