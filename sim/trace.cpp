#include "sim/trace.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "sim/sim.h"
#include "world/world.h"

TraceRecord SharedTrace;
TraceRecord SightTrace;

namespace {

constexpr float kNormalEpsilon = 1.1920929e-7f;
constexpr float kObjectReach = 1024.0f;
constexpr uint32_t kAllTraceKinds = 1023;
constexpr int32_t kMapCellsPerSide = 16;
constexpr int32_t kMaxFilesInCell = 256;
constexpr uint32_t kSkippedFaceFlags = 0x10 | 0x20 | 0x40000000;
constexpr uint32_t kLiquidMaterial = 7;

using namespace vec3;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// A segment from a script or a peer may be anything: non-finite ends hit nothing.
bool Traceable(const TraceSegmentRecord& s) { return Finite(s.start) && Finite(s.end); }

struct HitValues {
    int32_t kind;
    int32_t a, b, d, e;
    int32_t c = 0;  // only the multi-segment trace stores it
};

// The hit test of one segment against a polygon with normal n (the side the segment must
// come from lies opposite n). A nearer hit is stored; the single trace also ends the segment
// there so that later tests see only the shorter segment.
bool TestSegmentHit(TraceSegmentRecord& s, const Vec3* corners, int32_t count, const Vec3& n,
                    const HitValues& values, bool multi) {
    const float ds = Dot(Sub(s.start, corners[0]), n);
    const float de = Dot(Sub(s.end, corners[0]), n);
    if (!(ds <= 0.0f && de >= 0.0f) || de - ds <= 0.0f) return false;
    const Vec3 x = Add(s.start, Scale(s.delta, -ds / (de - ds)));
    for (int32_t k = 0; k < count; ++k) {
        const Vec3& cur = corners[k];
        const Vec3& next = corners[(k + 1) % count];
        if (Dot(Cross(Sub(next, cur), Sub(x, cur)), n) < 0.0f) return false;
    }
    const float distance = std::sqrt(Dot(Sub(x, s.start), Sub(x, s.start)));
    if (!(distance < s.hitDistance)) return false;
    s.hitPoint = x;
    s.hitNormal = Scale(n, -1.0f);
    s.hitKind = values.kind;
    s.hitA = values.a;
    s.hitB = values.b;
    s.hitD = values.d;
    s.hitE = values.e;
    s.hitDistance = distance;
    if (multi) {
        s.hitC = values.c;
    } else {
        s.end = x;
        s.delta = Sub(s.end, s.start);
    }
    return true;
}

bool TestPolygonHit(TraceRecord& record, const Vec3* corners, int32_t count, const Vec3& n,
                    const HitValues& values) {
    return TestSegmentHit(record.segments[0], corners, count, n, values, false);
}

// Every active segment of a multi-segment trace; each keeps its own nearest hit.
void TestPolygonHitMulti(TraceRecord& record, const Vec3* corners, int32_t count, const Vec3& n,
                         const HitValues& values) {
    for (int32_t k = 0; k < record.count; ++k)
        if (record.segments[k].active) TestSegmentHit(record.segments[k], corners, count, n, values, true);
}

Vec3 PolygonNormal(const Vec3* corners) {
    const Vec3 n = Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0]));
    return Scale(n, 1.0f / (std::sqrt(Dot(n, n)) + kNormalEpsilon));
}

// With the normal (b - a) x (c - a).
bool TracePolygon(TraceRecord& record, const Vec3* corners, int32_t count, const HitValues& values) {
    return TestPolygonHit(record, corners, count, PolygonNormal(corners), values);
}

float DistanceFromLine(const TraceSegmentRecord& s, const Vec3& p) {
    return DistPointLine(s.start.x, s.start.y, s.start.z, s.direction.x, s.direction.y, s.direction.z,
                         p.x, p.y, p.z);
}

void TraceTerrain(TraceRecord& record, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    for (int32_t j = std::max(z0, 2); j <= std::min(z1, 510); ++j) {
        for (int32_t i = std::max(x0, 2); i <= std::min(x1, 510); ++i) {
            if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            for (const auto& t : tris) TracePolygon(record, t, 3, {static_cast<int32_t>(kTraceTerrain), 0, 0, 0, 0});
        }
    }
}

bool SegmentTouchesBox(const TraceSegmentRecord& s, const SectorBox& b, const Vec3& origin) {
    const float lo[3] = {b.minX + origin.x, b.minY + origin.y, b.minZ + origin.z};
    const float hi[3] = {b.maxX + origin.x, b.maxY + origin.y, b.maxZ + origin.z};
    const float start[3] = {s.start.x, s.start.y, s.start.z};
    const float delta[3] = {s.delta.x, s.delta.y, s.delta.z};
    // Slab test over the segment 0..1: the start or end inside, or a crossing of a face.
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        if (delta[a] == 0.0f) {
            if (start[a] < lo[a] || start[a] > hi[a]) return false;
            continue;
        }
        float ta = (lo[a] - start[a]) / delta[a], tb = (hi[a] - start[a]) / delta[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// Pieces and subsectors are culled with segment 0 alone; the multi-segment trace then tests
// the faces for every segment.
void TraceSectorPiece(TraceRecord& record, int32_t index, bool multi) {
    const Sector& sector = Sectors[index];
    if (!sector.faces || !sector.positions || sector.faceCount <= 0) return;
    if (!SegmentTouchesBox(record.segments[0], sector.box, sector.origin)) return;
    const int32_t subCount = std::min(sector.subsectorCount, kMaxSubsectors);
    for (int32_t sub = 0; sub < subCount; ++sub) {
        const Subsector& subsector = sector.subsectors[sub];
        if (!subsector.faces || !SegmentTouchesBox(record.segments[0], subsector.box, sector.origin)) continue;
        for (int32_t k = 0; k < subsector.faceCount; ++k) {
            const int32_t face = subsector.faces[k];
            if (face >= sector.faceCount) continue;
            const SectorFace& f = sector.faces[face];
            const TraceSegmentRecord& s = record.segments[0];
            if ((f.flags & kSkippedFaceFlags) || Dot(f.normal, s.delta) > 0.1f) continue;
            bool inRange = true;
            for (int c = 0; c < 4; ++c) inRange = inRange && f.corners[c] < sector.vertexCount;
            if (!inRange) continue;
            const bool quad = f.corners[2] != f.corners[3];
            Vec3 corners[4];
            for (int c = 0; c < 4; ++c) corners[c] = Add(sector.positions[f.corners[c]], sector.origin);
            const int32_t material = static_cast<int32_t>((f.flags >> 8) & 63);
            const int32_t kind = material == static_cast<int32_t>(kLiquidMaterial) ? 2 : 8;
            const int32_t group = static_cast<int32_t>((f.flags >> 24) & 63);
            if (multi) {
                const HitValues values{kind, sector.groups[group].globalNumber, material, index, face};
                TestPolygonHitMulti(record, corners, quad ? 4 : 3, Scale(f.normal, -1.0f), values);
            } else {
                const HitValues values{kind, index, material, group, face};
                TestPolygonHit(record, corners, quad ? 4 : 3, Scale(f.normal, -1.0f), values);
            }
        }
    }
}

void TraceSectors(TraceRecord& record, int32_t x0, int32_t x1, int32_t z0, int32_t z1, bool multi) {
    int32_t files[kMaxFilesInCell];
    for (int32_t i = std::max(x0 / 32 - 2, 0); i <= std::min(x1 / 32 + 2, kMapCellsPerSide - 1); ++i) {
        for (int32_t j = std::max(z0 / 32 - 2, 0); j <= std::min(z1 / 32 + 2, kMapCellsPerSide - 1); ++j) {
            const int32_t count = SectorFilesInMapCell(i, j, files, kMaxFilesInCell);
            for (int32_t n = 0; n < count; ++n) {
                if (files[n] < 0 || files[n] >= SectorFiles.count) continue;
                const SectorFileEntry& entry = SectorFiles.files[files[n]];
                for (int32_t s = 0; s < entry.sectorCount; ++s) {
                    const int32_t index = entry.firstSector + s;
                    if (index < 0 || index >= SectorCount) break;
                    TraceSectorPiece(record, index, multi);
                }
            }
        }
    }
}

// The six sides of a box as quads with outward normals.
void TraceBox(TraceRecord& record, const float lo[3], const float hi[3], const HitValues& values) {
    const Vec3 c[8] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}, {hi[0], hi[1], lo[2]},
                       {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}};
    // Corners wound so that (b - a) x (c - a) points into the box.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    for (const auto& q : quads) {
        Vec3 corners[4] = {c[q[0]], c[q[1]], c[q[2]], c[q[3]]};
        const Vec3 n = Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0]));
        if (Dot(n, Sub(centre, corners[0])) < 0.0f) std::reverse(corners, corners + 4);
        TracePolygon(record, corners, 4, values);
    }
}

void TraceCharacters(TraceRecord& record) {
    const int32_t count = std::min(CharacterCount, static_cast<int32_t>(kMaxCharacters));
    for (int32_t i = 0; i < count; ++i) {
        const Character& c = Characters[i];
        if (c.aiState == 0 || c.aiState == 6) continue;
        if (DistanceFromLine(record.segments[0], c.position) > kObjectReach) continue;
        float box[6];
        if (!GetCharacterBox(i, box)) continue;
        const float lo[3] = {c.position.x + box[0], c.position.y + box[2], c.position.z + box[4]};
        const float hi[3] = {c.position.x + box[1], c.position.y + box[3], c.position.z + box[5]};
        TraceBox(record, lo, hi, {static_cast<int32_t>(kTraceCharacters), i, 0, 0, 0});
    }
}

void TracePlayers(TraceRecord& record) {
    for (int32_t i = 0; i < 8; ++i) {
        const Player& p = ServerPlayers[i];
        if (!p.used) continue;
        const Vec3 position{p.position[0], p.position[1], p.position[2]};
        if (DistanceFromLine(record.segments[0], position) > kObjectReach) continue;
        const float lo[3] = {position.x - 84.0f, position.y, position.z - 84.0f};
        const float hi[3] = {position.x + 84.0f, position.y + 260.0f, position.z + 84.0f};
        TraceBox(record, lo, hi, {static_cast<int32_t>(kTracePlayers), 0, 0, 0, 0});
    }
}

// Active bodies in the pose the last step published, through their collision meshes.
// The multi-segment trace tests every segment that passes near the body.
void TraceBodies(TraceRecord& record, bool multi) {
    const int32_t hostBody = ServerPlayers[0].carriedBody - 1;
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    for (int32_t b = 0; b < PhysicsBodies.count && PhysicsBodies.bodies; ++b) {
        const PhysicsBodyState& p = PhysicsBodies.bodies[b];
        if (p.inactive || b == hostBody) continue;
        bool near = false;
        for (int32_t k = 0; k < (multi ? record.count : 1); ++k) {
            TraceSegmentRecord& s = record.segments[k];
            s.active = Traceable(s) && DistanceFromLine(s, p.position) <= kObjectReach + p.radius;
            near = near || s.active;
        }
        if (!near) continue;
        const Mesh* mesh = BodyShapeMesh(b);
        if (!mesh) continue;
        for (uint32_t f = 0; f < mesh->faceCount; ++f) {
            const bool quad = mesh->faceFlags && (mesh->faceFlags[f] & MeshFaceQuad);
            Vec3 corners[4];
            for (int k = 0; k < 4; ++k) {
                const Vec3& v = mesh->positions[mesh->faces[f].corner[k]];
                const Mat3& r = p.orientation;
                corners[k] = {p.position.x + r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z,
                              p.position.y + r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
                              p.position.z + r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
            }
            const HitValues values{static_cast<int32_t>(kTraceBodyEntities), b, 0, 0, 0};
            if (multi)
                TestPolygonHitMulti(record, corners, quad ? 4 : 3, PolygonNormal(corners), values);
            else
                TracePolygon(record, corners, quad ? 4 : 3, values);
        }
    }
}

// The terrain of the multi-segment trace over 512-unit cells. A cell is skipped for every
// segment as soon as one segment's line passes farther than 2048 from its corner; segments
// nearer than 1024 take part.
bool ActivateNearCell(TraceRecord& record, const Vec3& corner) {
    bool any = false;
    for (int32_t k = 0; k < record.count; ++k) {
        TraceSegmentRecord& s = record.segments[k];
        s.active = 0;
        if (!Traceable(s)) continue;
        const float d = DistanceFromLine(s, corner);
        if (d > 2048.0f) return false;
        s.active = d < kObjectReach;
        any = any || s.active;
    }
    return any;
}

void TraceTerrainMulti(TraceRecord& record, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    for (int32_t j = std::max(z0, 2); j <= std::min(z1, 510); ++j) {
        for (int32_t i = std::max(x0, 2); i <= std::min(x1, 510); ++i) {
            const uint16_t texture = TerrainTextureIndex[j * kTerrainGridSide + i];
            if (texture == kNoTerrainTexture) continue;
            Vec3 corner;
            TerrainVertexPos(corner, i, j);
            if (!ActivateNearCell(record, corner)) continue;
            const int32_t flags = texture < kMaxTerrainTextures ? static_cast<int32_t>(TerrainTextureMaterials[texture]) : 0;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            for (const auto& t : tris)
                TestPolygonHitMulti(record, t, 3, PolygonNormal(t), {static_cast<int32_t>(kTraceTerrain), 0, flags, 0, 0});
            if (!(TerrainCellFlags[j * kMarkerGridSide + i] & (kCellShore | kCellWater))) continue;
            Vec3 p[4];
            TerrainLiquidPoint(p[0], i, j);
            TerrainLiquidPoint(p[1], i + 1, j);
            TerrainLiquidPoint(p[2], i + 1, j + 1);
            TerrainLiquidPoint(p[3], i, j + 1);
            const Vec3 water[2][3] = {{p[0], p[1], p[2]}, {p[0], p[2], p[3]}};
            for (const auto& t : water) {
                if (t[0].y == kNoWaterLevel || t[1].y == kNoWaterLevel || t[2].y == kNoWaterLevel) continue;
                TestPolygonHitMulti(record, t, 3, PolygonNormal(t), {static_cast<int32_t>(kTraceLiquid), 0, 7, 0, 0});
            }
        }
    }
}

// HitC of a multi-segment hit holds eight 2-bit fields; the body part is the first nonzero
// one (1 to 8), 0 when none is.
int32_t BodyPartOf(int32_t fields) {
    for (int32_t part = 0; part < 8; ++part)
        if ((static_cast<uint32_t>(fields) >> (2 * part)) & 3u) return part + 1;
    return 0;
}

void ClearSegmentHit(TraceSegmentRecord& s) {
    s.hitKind = kTraceNothing;
    s.hitA = s.hitB = s.hitC = s.hitD = s.hitE = 0;
    s.hitDistance = kTraceNoHitDistance;
    s.hitPoint = s.end;
    s.hitNormal = {0.0f, 0.0f, 0.0f};
    s.active = 0;
}

}  // namespace

void TraceSegment(TraceRecord& record, uint32_t kindMask) {
    if (kindMask == 0) kindMask = kAllTraceKinds;
    TraceSegmentRecord& s = record.segments[0];
    s.hitA = 0;
    s.hitD = 0;
    s.hitKind = kTraceNothing;
    s.hitDistance = kTraceNoHitDistance;
    s.hitPoint = s.end;
    s.hitNormal = {0.0f, 0.0f, 0.0f};
    if (!Traceable(s)) {
        s.delta = {0.0f, 0.0f, 0.0f};
        s.direction = {0.0f, 0.0f, 0.0f};
        return;
    }
    s.delta = Sub(s.end, s.start);
    const float length = std::sqrt(Dot(s.delta, s.delta));
    s.direction = Scale(s.delta, 1.0f / (length + kNormalEpsilon));
    auto cell = [](float v) { return TruncToInt(std::clamp(v, -1.0e6f, 1.0e6f) / 512.0f); };
    const int32_t x0 = std::min(cell(s.start.x), cell(s.end.x)) - 2;
    const int32_t x1 = std::max(cell(s.start.x), cell(s.end.x)) + 2;
    const int32_t z0 = std::min(cell(s.start.z), cell(s.end.z)) - 2;
    const int32_t z1 = std::max(cell(s.start.z), cell(s.end.z)) + 2;
    if (kindMask & kTraceTerrain) TraceTerrain(record, x0, x1, z0, z1);
    if (kindMask & kTraceSectors) TraceSectors(record, x0, x1, z0, z1, false);
    if (kindMask & kTracePlayers) TracePlayers(record);
    if (kindMask & kTraceCharacters) TraceCharacters(record);
    if (kindMask & kTraceBodyEntities) TraceBodies(record, false);
}

bool TraceFloor(const Vec3& from, int32_t& sector, int32_t& floorGroup) {
    TraceRecord& t = SharedTrace;
    t.count = 1;
    t.segments[0].start = {from.x, from.y + 32.0f, from.z};
    t.segments[0].end = {from.x, from.y - 8192.0f, from.z};
    TraceSegment(t, kTraceSectors);
    sector = -1;
    floorGroup = 0;
    const TraceSegmentRecord& s = t.segments[0];
    if (s.hitKind == kTraceNothing) return false;
    sector = s.hitA;
    if (sector >= 0 && sector < SectorCount && s.hitD > 0 && s.hitD < kSectorGroupSlots)
        floorGroup = Sectors[sector].groups[s.hitD].globalNumber;
    return sector >= 0 && floorGroup > 0;
}

bool TraceSegments(TraceRecord& record, uint32_t kindMask) {
    if (kindMask == 0) kindMask = kAllTraceKinds;
    // The count comes from scripts: one beyond the record's segments traces nothing, and no
    // earlier hit is left behind for what reads the result.
    if (record.count < 0 || record.count > kTraceSegments) {
        for (TraceSegmentRecord& s : record.segments) ClearSegmentHit(s);
        return false;
    }
    bool any = false;
    float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
    for (int32_t k = 0; k < record.count; ++k) {
        TraceSegmentRecord& s = record.segments[k];
        ClearSegmentHit(s);
        if (!Traceable(s)) {
            s.delta = s.direction = {0.0f, 0.0f, 0.0f};
            continue;
        }
        s.delta = Sub(s.end, s.start);
        s.direction = Scale(s.delta, 1.0f / (std::sqrt(Dot(s.delta, s.delta)) + kNormalEpsilon));
        for (const Vec3& p : {s.start, s.end}) {
            const float xz[2] = {std::clamp(p.x, -1.0e6f, 1.0e6f), std::clamp(p.z, -1.0e6f, 1.0e6f)};
            for (int a = 0; a < 2; ++a) {
                lo[a] = any ? std::min(lo[a], xz[a]) : xz[a];
                hi[a] = any ? std::max(hi[a], xz[a]) : xz[a];
            }
            any = true;
        }
    }
    if (any) {
        // The window in 256-unit cells widened by 2, halved to the terrain's 512-unit cells.
        const int32_t x0 = (TruncToInt(lo[0] / kMarkerCellSize) - 2) / 2;
        const int32_t x1 = (TruncToInt(hi[0] / kMarkerCellSize) + 2) / 2;
        const int32_t z0 = (TruncToInt(lo[1] / kMarkerCellSize) - 2) / 2;
        const int32_t z1 = (TruncToInt(hi[1] / kMarkerCellSize) + 2) / 2;
        if (kindMask & kTraceTerrain) TraceTerrainMulti(record, x0, x1, z0, z1);
        if ((kindMask & kTraceSectors) && record.count > 0 && Traceable(record.segments[0])) {
            for (int32_t k = 0; k < record.count; ++k) record.segments[k].active = Traceable(record.segments[k]);
            TraceSectors(record, x0, x1, z0, z1, true);
        }
        if (kindMask & kTraceEntities) TraceBodies(record, true);
    }
    for (int32_t k = 0; k < record.count; ++k) {
        record.segments[k].active = 0;
        record.segments[k].hitC = BodyPartOf(record.segments[k].hitC);
    }
    return true;
}

void BindTraceRecords() {
    for (TraceRecord* record : {&SharedTrace, &SightTrace}) {
        record->count = 0;
        for (TraceSegmentRecord& s : record->segments) ClearSegmentHit(s);
        record->entityModel = nullptr;
    }
}

void TraceMultiVectors() {
    if (!TraceSegments(SharedTrace, kAllTraceKinds)) return;
    CutTracedObjects();
    PushTracedBodies();
}

void TraceVector(int32_t kindMask) { TraceSegment(SharedTrace, static_cast<uint32_t>(kindMask)); }

bool GetTraceView(int32_t segment, float view[kTraceViewSize]) {
    if (segment < 0 || segment >= kTraceSegments) return false;
    const TraceRecord& t = SharedTrace;
    const TraceSegmentRecord& s = t.segments[segment];
    const float values[kTraceViewSize] = {
        static_cast<float>(t.count), static_cast<float>(t.scriptWord),
        s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z,
        s.hitPoint.x, s.hitPoint.y, s.hitPoint.z, s.hitNormal.x, s.hitNormal.y, s.hitNormal.z,
        static_cast<float>(s.hitKind), static_cast<float>(s.hitA), static_cast<float>(s.hitD),
        static_cast<float>(s.hitE), static_cast<float>(s.hitB), static_cast<float>(s.hitC)};
    std::copy(std::begin(values), std::end(values), view);
    return true;
}

bool SetTraceView(int32_t segment, const float view[kTraceViewWritable]) {
    if (segment < 0 || segment >= kTraceSegments) return false;
    TraceRecord& t = SharedTrace;
    // The count bounds the multi-segment trace's loop: a script cannot push it past the record.
    const float count = std::isfinite(view[0]) ? std::clamp(view[0], 0.0f, float(kTraceSegments)) : 0.0f;
    t.count = TruncToInt(count);
    t.scriptWord = std::isfinite(view[1]) ? TruncToInt(std::clamp(view[1], -2.0e9f, 2.0e9f)) : 0;
    TraceSegmentRecord& s = t.segments[segment];
    s.start = {view[2], view[3], view[4]};
    s.end = {view[5], view[6], view[7]};
    return true;
}
