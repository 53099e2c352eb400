#include "sim/trace.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/marker_decorations_local.h"
#include "sim/sim.h"
#include "world/world.h"

TraceRecord SharedTrace;
float SectorTraceSeconds = 0.0f;
TraceRecord SightTrace;

namespace {

constexpr float kNormalEpsilon = 1.1920929e-7f;
constexpr float kObjectReach = 1024.0f;
constexpr uint32_t kAllTraceKinds = 1023;
constexpr int32_t kMapCellsPerSide = 16;
constexpr int32_t kMaxFilesInCell = 256;
constexpr uint32_t kSkippedFaceFlags = 0x10 | 0x20 | 0x40000000;
constexpr uint32_t kLiquidMaterial = 7;
constexpr float kDecorationReach = 1424.0f;
constexpr uint32_t kModelFaceNoTrace = 8;
constexpr uint32_t kSecondModelTraced = 0x400;  // character flag: only the second model is hit
constexpr uint32_t kTriggerShotBit = 2;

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

// The single trace tests segment 0; the multi-segment trace every active segment.
void HitPolygon(TraceRecord& record, const Vec3* corners, int32_t count, const Vec3& n, const HitValues& values,
                bool multi) {
    if (multi)
        TestPolygonHitMulti(record, corners, count, n, values);
    else
        TestPolygonHit(record, corners, count, n, values);
}

float DistanceFromLine(const TraceSegmentRecord& s, const Vec3& p) {
    return DistPointLine(s.start.x, s.start.y, s.start.z, s.direction.x, s.direction.y, s.direction.z,
                         p.x, p.y, p.z);
}

// Marks the segments that take part in one object's test: segment 0 alone for the single
// trace, every segment of the record for the multi-segment trace. False when none does.
template <class Near>
bool ActivateSegments(TraceRecord& record, bool multi, Near&& near) {
    bool any = false;
    for (int32_t k = 0; k < (multi ? record.count : 1); ++k) {
        TraceSegmentRecord& s = record.segments[k];
        s.active = Traceable(s) && near(s);
        any = any || s.active;
    }
    return any;
}

// The current vertices of a model moved by `place` into the record's scratch points; the
// number placed, 0 for a model without faces or with more vertices than the scratch holds
// (such a model is left out rather than overrun the scratch).
template <class Place>
uint32_t PlaceModel(TraceRecord& record, const Model& model, const Vec3* source, Place&& place) {
    if (!model.faces || !source) return 0;
    const uint32_t vertices = std::min({model.vertexCount, model.vertexCapacity, kMaxModelVertices});
    if (vertices > static_cast<uint32_t>(kTraceScratchPoints)) return 0;
    for (uint32_t v = 0; v < vertices; ++v) record.scratch[v] = place(source[v]);
    return vertices;
}

// The one hit test of model faces for every kind that traces a model (decorations,
// characters, players, entities): the placed faces that `skip` lets through, each with the
// hit values `valuesOf` gives it.
template <class Skip, class Values>
void TraceModelFaces(TraceRecord& record, const Model& model, uint32_t vertices, Skip&& skip, Values&& valuesOf,
                     bool multi) {
    const uint32_t faces = std::min(model.faceCount, model.faceCapacity);
    for (uint32_t f = 0; f < faces; ++f) {
        const ModelFace& face = model.faces[f];
        if (face.corners[0] >= vertices || face.corners[1] >= vertices || face.corners[2] >= vertices) continue;
        if (skip(face)) continue;
        const Vec3 corners[3] = {record.scratch[face.corners[0]], record.scratch[face.corners[1]],
                                 record.scratch[face.corners[2]]};
        HitPolygon(record, corners, 3, PolygonNormal(corners), valuesOf(static_cast<int32_t>(f), face), multi);
    }
}

int32_t FaceValue(const ModelFace& face) { return face.tag | (face.tagHigh << 8); }
int32_t FaceHighFlags(const ModelFace& face) { return static_cast<int32_t>(face.flags >> 16); }

// Decorations of marker cells i0..i1, j0..j1 (limited to 2..1010): the first object of the
// record's near model, placed and turned as the collision gathering does. The single trace
// gives the record index, the multi-segment trace the face's values.
void TraceDecorations(TraceRecord& record, int32_t i0, int32_t i1, int32_t j0, int32_t j1, bool multi) {
    PlacedDecoration d;
    for (int32_t j = std::max(j0, 2); j <= std::min(j1, 1010); ++j) {
        for (int32_t i = std::max(i0, 2); i <= std::min(i1, 1010); ++i) {
            if (!DecorationAtCell(i, j, d)) continue;
            const Vec3 centre{d.foot.x, d.foot.y + float(d.info.bottom + d.info.top) / 2.0f, d.foot.z};
            const bool near = ActivateSegments(record, multi, [&](const TraceSegmentRecord& s) {
                const float line = DistanceFromLine(s, centre);
                const float start = std::sqrt(Dot(Sub(centre, s.start), Sub(centre, s.start)));
                return multi ? line < kDecorationReach && start < s.hitDistance + kDecorationReach
                             : line <= kDecorationReach && start <= s.hitDistance + kDecorationReach;
            });
            if (!near) continue;
            const Model& model = *d.info.set->models[0];
            const uint32_t vertices = PlaceModel(record, model, model.positions, [&](const Vec3& p) { return d.Place(p); });
            TraceModelFaces(
                record, model, vertices,
                [&](const ModelFace& face) {
                    return (face.flags & kModelFaceNoTrace) || model.vertexObjects[face.corners[0]] != 0;
                },
                [&](int32_t, const ModelFace& face) {
                    constexpr int32_t kind = static_cast<int32_t>(kTraceDecorations);
                    return multi ? HitValues{kind, 0, FaceValue(face), 0, 0, FaceHighFlags(face)}
                                 : HitValues{kind, d.record, 0, 0, 0};
                },
                multi);
        }
    }
}

// The water surface of terrain cell (i, j) when the cell holds water or shore, at the liquid
// height of its corners (a corner without water leaves its triangle out); kind 2.
void TraceWaterCell(TraceRecord& record, int32_t i, int32_t j, bool multi) {
    if (!(TerrainCellFlags[j * kMarkerGridSide + i] & (kCellShore | kCellWater))) return;
    Vec3 p[4];
    TerrainLiquidPoint(p[0], i, j);
    TerrainLiquidPoint(p[1], i + 1, j);
    TerrainLiquidPoint(p[2], i + 1, j + 1);
    TerrainLiquidPoint(p[3], i, j + 1);
    const Vec3 water[2][3] = {{p[0], p[1], p[2]}, {p[0], p[2], p[3]}};
    const HitValues values{static_cast<int32_t>(kTraceLiquid), 0, multi ? static_cast<int32_t>(kLiquidMaterial) : 0, 0, 0};
    for (const auto& t : water) {
        if (t[0].y == kNoWaterLevel || t[1].y == kNoWaterLevel || t[2].y == kNoWaterLevel) continue;
        HitPolygon(record, t, 3, PolygonNormal(t), values, multi);
    }
}

// The columns of terrain row j (cells x0..x1) that segment s passes over: a terrain or water
// triangle lies over its own cell's square, so a segment can only hit it where the segment's
// ground track crosses that square. The track is widened by a unit on every side, far more
// than the rounding of a crossing point, so that a hit on a cell's border is found in both
// cells, as the whole window would find it. False when the row is not crossed.
bool RowColumnsCrossed(const TraceSegmentRecord& s, int32_t j, int32_t x0, int32_t x1, int32_t& first,
                       int32_t& last) {
    constexpr float kMargin = 1.0f;
    const float zLow = static_cast<float>(j) * kTerrainCellSize - kMargin;
    const float zHigh = static_cast<float>(j + 1) * kTerrainCellSize + kMargin;
    const float dz = s.end.z - s.start.z;
    float t0 = 0.0f, t1 = 1.0f;
    if (dz == 0.0f) {
        if (s.start.z < zLow || s.start.z > zHigh) return false;
    } else {
        float ta = (zLow - s.start.z) / dz, tb = (zHigh - s.start.z) / dz;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    const float dx = s.end.x - s.start.x;
    const float xa = s.start.x + dx * t0, xb = s.start.x + dx * t1;
    const float low = std::floor((std::min(xa, xb) - kMargin) / kTerrainCellSize);
    const float high = std::floor((std::max(xa, xb) + kMargin) / kTerrainCellSize);
    first = low > static_cast<float>(x0) ? static_cast<int32_t>(std::min(low, static_cast<float>(x1 + 1))) : x0;
    last = high < static_cast<float>(x1) ? static_cast<int32_t>(std::max(high, static_cast<float>(x0 - 1))) : x1;
    return first <= last;
}

// The terrain of the single trace: the cells of the window (limited to 2..510) in rows of
// increasing z and, within a row, of increasing x, as a scan of the whole window takes them,
// but only those the segment crosses. Skipped cells could not be hit, so the hits, and the
// order in which equally near ones are met, are those of the whole window. The segment
// shortens at each hit, and later rows are measured on the shorter one.
void TraceTerrain(TraceRecord& record, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    const TraceSegmentRecord& s = record.segments[0];
    const int32_t columnLow = std::max(x0, 2), columnHigh = std::min(x1, 510);
    for (int32_t j = std::max(z0, 2); j <= std::min(z1, 510); ++j) {
        int32_t first, last;
        if (!RowColumnsCrossed(s, j, columnLow, columnHigh, first, last)) continue;
        for (int32_t i = first; i <= last; ++i) {
            if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            for (const auto& t : tris) TracePolygon(record, t, 3, {static_cast<int32_t>(kTraceTerrain), 0, 0, 0, 0});
            TraceWaterCell(record, i, j, false);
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

void TraceSectorFace(TraceRecord& record, const Sector& sector, int32_t index, int32_t face, bool multi) {
    if (face < 0 || face >= sector.faceCount) return;
    const SectorFace& f = sector.faces[face];
    const TraceSegmentRecord& s = record.segments[0];
    if ((f.flags & kSkippedFaceFlags) || Dot(f.normal, s.delta) > 0.1f) return;
    for (int c = 0; c < 4; ++c)
        if (f.corners[c] >= sector.vertexCount) return;
    const bool quad = f.corners[2] != f.corners[3];
    Vec3 corners[4];
    for (int c = 0; c < 4; ++c) corners[c] = Add(sector.positions[f.corners[c]], sector.origin);
    const int32_t material = static_cast<int32_t>((f.flags >> 8) & 63);
    const int32_t kind = material == static_cast<int32_t>(kLiquidMaterial) ? 2 : 8;
    const int32_t group = static_cast<int32_t>((f.flags >> 24) & 63);
    const HitValues values = multi ? HitValues{kind, sector.groups[group].globalNumber, material, index, face}
                                   : HitValues{kind, index, material, group, face};
    HitPolygon(record, corners, quad ? 4 : 3, Scale(f.normal, -1.0f), values, multi);
}

// Pieces, subsectors and groups are culled with segment 0 alone; the multi-segment trace then
// tests the faces for every segment. The subsector lists hold the static part alone: the faces
// of the moving groups are read from each group's own list, as the group stands now, once the
// segment touches the group's box.
void TraceSectorPiece(TraceRecord& record, int32_t index, bool multi) {
    const Sector& sector = Sectors[index];
    if (!sector.faces || !sector.positions || sector.faceCount <= 0) return;
    if (!SegmentTouchesBox(record.segments[0], sector.box, sector.origin)) return;
    const int32_t subCount = std::min(sector.subsectorCount, kMaxSubsectors);
    for (int32_t sub = 0; sub < subCount; ++sub) {
        const Subsector& subsector = sector.subsectors[sub];
        if (!subsector.faces || !SegmentTouchesBox(record.segments[0], subsector.box, sector.origin)) continue;
        for (int32_t k = 0; k < subsector.faceCount; ++k) TraceSectorFace(record, sector, index, subsector.faces[k], multi);
    }
    const int32_t groups = std::min(sector.groupCount, kSectorGroupSlots - 1);
    for (int32_t g = 1; g <= groups; ++g) {
        const SectorGroup& group = sector.groups[g];
        if (!group.faces || group.faceCount <= 0 || !SegmentTouchesBox(record.segments[0], group.box, sector.origin))
            continue;
        for (int32_t k = 0; k < group.faceCount; ++k) TraceSectorFace(record, sector, index, group.faces[k], multi);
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
                    if (Sectors[index].lockWord != 0) continue;  // "sc.lock": neither seen nor solid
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

// The model a body's placed entity shows: its own cut copy, else its type's model; null for a
// body without an entity or an entity without a model.
Model* BodyEntityModel(int32_t entity) {
    EntityCutView view;
    if (entity < 0 || !GetEntityCutView(entity, view)) return nullptr;
    if (view.ownModel && *view.ownModel) return static_cast<Model*>(*view.ownModel);
    void* typeModel = nullptr;
    return EntityTypeModel(view.type, &typeModel);
}

// Placed entities riding active bodies, in the pose the last step published: the entity's model
// (its own cut copy, else its type's) turned and moved with the body, kind 256 with the body's
// number and the face's value. A body that carries no entity, or whose entity has no model, is
// not a thing a trace meets: effects spawn such bodies and shots and sight pass through them.
// The host's carried body is left out only where the caller asks (the body-bound pass of the
// single trace without the entity bit, as the AI's sight mask 264 has it). The multi-segment
// trace tests every segment that passes near the body.
void TraceBodies(TraceRecord& record, bool multi, bool skipHostBody) {
    const int32_t hostBody = skipHostBody ? ServerPlayers[0].carriedBody - 1 : -1;
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    for (int32_t b = 0; b < PhysicsBodies.count && PhysicsBodies.bodies; ++b) {
        const PhysicsBodyState& p = PhysicsBodies.bodies[b];
        if (p.inactive || b == hostBody) continue;
        if (p.entity < 0) continue;
        const bool near = ActivateSegments(record, multi, [&](const TraceSegmentRecord& s) {
            return DistanceFromLine(s, p.position) <= kObjectReach + p.radius;
        });
        if (!near) continue;
        Model* model = BodyEntityModel(p.entity);
        if (!model) continue;
        // A body-frame point in the world: R^T v + position.
        const auto place = [&](const Vec3& v) {
            const Mat3& r = p.orientation;
            return Vec3{p.position.x + r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z,
                        p.position.y + r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
                        p.position.z + r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
        };
        const uint32_t vertices =
            PlaceModel(record, *model, model->restPositions ? model->restPositions : model->positions, place);
        if (vertices == 0) continue;
        record.entityModel = model;
        TraceModelFaces(
            record, *model, vertices, [](const ModelFace&) { return false; },
            [&](int32_t, const ModelFace& face) {
                return HitValues{static_cast<int32_t>(kTraceBodyEntities), b, FaceValue(face), 0, 0};
            },
            multi);
        record.entityModel = nullptr;
    }
}

// A placed entity without a body, in its placed position (its model's rest shape, since the
// draw hooks work on the current vertices); kind 128. Entities on a body are traced with the
// bodies.
void TraceEntity(TraceRecord& record, const MapEntityView& e, bool multi) {
    if (e.physicsObject >= 0) return;
    const bool near = ActivateSegments(record, multi, [&](const TraceSegmentRecord& s) {
        return DistanceFromLine(s, e.position) <= kObjectReach;
    });
    if (!near) return;
    const Model* model = EntityTypeModel(e.type, e.model);
    if (!model) return;
    record.entityModel = const_cast<Model*>(model);
    const uint32_t vertices = PlaceModel(record, *model, model->restPositions ? model->restPositions : model->positions,
                                         [&](const Vec3& p) { return Add(p, e.position); });
    TraceModelFaces(
        record, *model, vertices, [](const ModelFace&) { return false; },
        [&](int32_t, const ModelFace& face) {
            return HitValues{static_cast<int32_t>(kTraceEntities), e.number, FaceValue(face), 0, 0};
        },
        multi);
    record.entityModel = nullptr;
}

// Every entity listed in the map-sector cells of the window (terrain cells x0..x1, z0..z1).
void TraceEntities(TraceRecord& record, int32_t x0, int32_t x1, int32_t z0, int32_t z1, bool multi) {
    for (int32_t i = std::max(x0 / 32 - 2, 0); i <= std::min(x1 / 32 + 2, kMapCellsPerSide - 1); ++i) {
        for (int32_t j = std::max(z0 / 32 - 2, 0); j <= std::min(z1 / 32 + 2, kMapCellsPerSide - 1); ++j) {
            const int32_t count = MapSectorCellEntityCount(i, j);
            for (int32_t k = 0; k < count; ++k) {
                MapEntityView e;
                if (FindMapCellEntity(i, j, k, e)) TraceEntity(record, e, multi);
            }
        }
    }
}

// A script variable that names one character or player left out of a shot (its own); -1 when
// the area declares no such variable.
int32_t ExcludedIndex(int32_t variable) {
    if (variable <= 0) return -1;
    const float value = EngineFloat(variable);
    return std::isfinite(value) ? TruncToInt(std::clamp(value, -1.0f, 1.0e6f)) : -1;
}

Model* CharacterTraceModel(const Character& c) {
    if (c.privateModels.modelCount > 0 && c.privateModels.models[0]) return c.privateModels.models[0];
    return c.typeRecord && c.typeRecord->modelSet.modelCount > 0 ? c.typeRecord->modelSet.models[0] : nullptr;
}

Model* CharacterSecondModel(const Character& c) {
    return c.typeRecord ? CharacterSecondModel(*c.typeRecord) : nullptr;
}

// Characters in play through their posed models: the first (kind 16) unless the character
// shows only its second, the type's second model (kind 528). Faces of hidden body parts and
// faces flagged 8 are never hit.
void TraceCharactersMulti(TraceRecord& record) {
    const int32_t own = ExcludedIndex(EngineVarIndexes.curChar);
    const int32_t count = std::min(CharacterCount, static_cast<int32_t>(kMaxCharacters));
    for (int32_t i = 0; i < count; ++i) {
        Character& c = Characters[i];
        if (i == own || c.aiState == 0 || !c.typeRecord) continue;
        const bool near = ActivateSegments(record, true, [&](const TraceSegmentRecord& s) {
            return DistanceFromLine(s, c.position) <= kObjectReach;
        });
        if (!near) continue;
        const uint32_t hidden = MeshPartMask(c.variantBits) | kModelFaceNoTrace;
        bool posed = false;
        const auto trace = [&](Model* model, uint32_t kind) {
            const uint32_t vertices =
                PlaceModel(record, *model, model->positions, [&](const Vec3& p) { return Add(p, c.position); });
            TraceModelFaces(
                record, *model, vertices, [&](const ModelFace& face) { return (face.flags & hidden) != 0; },
                [&](int32_t f, const ModelFace& face) {
                    return HitValues{static_cast<int32_t>(kind), i, FaceValue(face), f, 0, FaceHighFlags(face)};
                },
                true);
        };
        Model* first = CharacterTraceModel(c);
        if (first && !(c.stateBits & kSecondModelTraced)) {
            PoseCharacter(c, first);
            posed = true;
            trace(first, kTraceCharacters);
        }
        Model* second = CharacterSecondModel(c);
        if (second && second != first) {
            if (posed)
                PoseCharacterModels(c, second);
            else
                PoseCharacter(c, second);
            trace(second, kTraceCharacterSecondModel);
        }
    }
}

// Server players in use through the posed body model, turned half round about their position.
// True when a segment came near the host's player (record 0) without hitting the body: the
// shot's bypass sound is due.
bool TracePlayersMulti(TraceRecord& record) {
    const int32_t own = ExcludedIndex(EngineVarIndexes.curPlayer);
    Model* body = PlayerBodyModel();
    bool bypass = false;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        const Player& p = ServerPlayers[i];
        if (!p.used || i == own) continue;
        const Vec3 position{p.position[0], p.position[1], p.position[2]};
        const bool near = ActivateSegments(record, true, [&](const TraceSegmentRecord& s) {
            const float length = std::sqrt(Dot(s.delta, s.delta));
            const float reach = std::min(s.hitDistance + 32.0f, length);
            const Vec3 end = Add(s.start, Scale(s.direction, reach));
            const float d = DistPointSegment(position.x, position.y, position.z, s.start.x, s.start.y, s.start.z,
                                             end.x, end.y, end.z, reach);
            return d >= 0.0f && d < kObjectReach;
        });
        if (!near) continue;
        if (body) {
            // A body whose legs' time is outside their track keeps its rest shape.
            const bool posed = PosePlayerBody(p, body);
            const Vec3* source = posed || !body->restPositions ? body->positions : body->restPositions;
            const uint32_t vertices = PlaceModel(record, *body, source, [&](const Vec3& v) {
                return Vec3{position.x - v.x, position.y + v.y, position.z - v.z};
            });
            TraceModelFaces(
                record, *body, vertices, [](const ModelFace& face) { return (face.flags & kModelFaceNoTrace) != 0; },
                [&](int32_t, const ModelFace& face) {
                    return HitValues{static_cast<int32_t>(kTracePlayers), i, FaceValue(face), 0, 0, FaceHighFlags(face)};
                },
                true);
        }
        if (i != 0) continue;
        for (int32_t k = 0; k < record.count; ++k) {
            const TraceSegmentRecord& s = record.segments[k];
            if (s.active && !(s.hitKind == static_cast<int32_t>(kTracePlayers) && s.hitA == 0)) bypass = true;
        }
    }
    return bypass;
}

// What a multi-segment trace's hits set off: the bypass sound of a near miss, a shot group's
// trigger marked shot, a hit entity's type running its damage procedure with the hit point and
// the entity's index. The procedures may trace on the same record themselves, so the result
// is put back afterwards for the trace's own caller.
void NotifyMultiHits(TraceRecord& record, uint32_t kindMask, bool bypass) {
    const int32_t count = record.count;
    TraceSegmentRecord saved[kTraceSegments];
    std::copy(std::begin(record.segments), std::end(record.segments), saved);
    if (bypass) RunProcedure(HookProcedures.playerBypassSound);
    for (int32_t k = 0; k < count; ++k) {
        const TraceSegmentRecord& s = saved[k];
        if ((kindMask & kTraceSectors) && s.hitKind == static_cast<int32_t>(kTraceSectors) && s.hitA > 0 &&
            s.hitA < kGGroupSlots) {
            const int32_t trigger = GGroups.groups[s.hitA].trigger;
            if (trigger != 0) SetTriggerState(trigger, kTriggerShotBit);
        }
        if (!(kindMask & kTraceEntities) || s.hitKind != static_cast<int32_t>(kTraceEntities)) continue;
        int32_t type = 0;
        if (!GetEntityType(s.hitA, type) || type < 1 || type >= EntityTypeCount || type >= kEntityTypeSlots) continue;
        const int32_t procedure = EntityTypes[type].damageProcedure;
        if (procedure <= 0) continue;
        const int32_t v = EngineVarIndexes.vector;
        if (v > 0) {
            SetEngineFloat(v, s.hitPoint.x);
            SetEngineFloat(v + 1, s.hitPoint.y);
            SetEngineFloat(v + 2, s.hitPoint.z);
        }
        SetEngineFloat(EngineVarIndexes.index, float(s.hitA));
        RunProcedure(procedure);
    }
    record.count = count;
    std::copy(std::begin(saved), std::end(saved), std::begin(record.segments));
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
            TraceWaterCell(record, i, j, true);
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
    if (kindMask & kTraceDecorations) TraceDecorations(record, 2 * x0, 2 * x1, 2 * z0, 2 * z1, false);
    if (kindMask & kTraceTerrain) TraceTerrain(record, x0, x1, z0, z1);
    if (kindMask & kTraceSectors) {
        Stopwatch watch;
        StopwatchLap(watch);
        TraceSectors(record, x0, x1, z0, z1, false);
        SectorTraceSeconds += static_cast<float>(StopwatchLap(watch));
    }
    if (kindMask & kTracePlayers) TracePlayers(record);
    if (kindMask & kTraceCharacters) TraceCharacters(record);
    // Either entity kind reaches both: an entity without a body is hit as 128, one riding an
    // active body in the body's pose as 256, as the multi-segment trace does. The pass of the
    // entity bit takes every active body; the body-bound pass alone spares the one the host
    // carries.
    if (kindMask & (kTraceEntities | kTraceBodyEntities)) {
        TraceEntities(record, x0, x1, z0, z1, false);
        TraceBodies(record, false, !(kindMask & kTraceEntities));
    }
    if (kindMask & kTraceUseTriggers) {
        // A use trigger beside the segment wins over what was hit, keeping the hit point.
        s.hitD = 0;
        const int32_t trigger = UseTriggerNearSegment(s.start, s.end, length);
        if (trigger > 0) {
            s.hitD = trigger;
            s.hitKind = static_cast<int32_t>(kTraceUseTriggers);
        }
    }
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
    bool bypass = false;
    if (any) {
        // The window in 256-unit cells widened by 2, halved to the terrain's 512-unit cells.
        const int32_t i0 = TruncToInt(lo[0] / kMarkerCellSize) - 2, i1 = TruncToInt(hi[0] / kMarkerCellSize) + 2;
        const int32_t j0 = TruncToInt(lo[1] / kMarkerCellSize) - 2, j1 = TruncToInt(hi[1] / kMarkerCellSize) + 2;
        const int32_t x0 = i0 / 2, x1 = i1 / 2, z0 = j0 / 2, z1 = j1 / 2;
        if (kindMask & kTraceDecorations) TraceDecorations(record, i0, i1, j0, j1, true);
        if (kindMask & kTraceTerrain) TraceTerrainMulti(record, x0, x1, z0, z1);
        if ((kindMask & kTraceSectors) && record.count > 0 && Traceable(record.segments[0])) {
            for (int32_t k = 0; k < record.count; ++k) record.segments[k].active = Traceable(record.segments[k]);
            TraceSectors(record, x0, x1, z0, z1, true);
        }
        if (kindMask & kTraceEntities) {
            TraceEntities(record, x0, x1, z0, z1, true);
            TraceBodies(record, true, false);
        }
        if (kindMask & kTraceCharacters) TraceCharactersMulti(record);
        if (kindMask & kTracePlayers) bypass = TracePlayersMulti(record);
    }
    for (int32_t k = 0; k < record.count; ++k) {
        record.segments[k].active = 0;
        record.segments[k].hitC = BodyPartOf(record.segments[k].hitC);
    }
    NotifyMultiHits(record, kindMask, bypass);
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
