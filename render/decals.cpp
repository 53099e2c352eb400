// Decals: world surfaces under a point clipped to a turned box and laid out as one small
// model; the body-part models cut out of a character; the stepped move of "moveobject".
// Everything here reuses fixed scratch records and ClipContextMain, so decals are built only
// between moves of the main thread.
#include "render/decals_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/model_drawing_local.h"
#include "render/model_mappings_local.h"
#include "sim/sim.h"
#include "world/world.h"

using namespace vec3;

// Facing direction for gathering: surfaces whose normal has a dot product below kFacingLimit with
// it are skipped, and decal vertices are pushed along it off the surface.
Vec3 DecalNormal = {0.0f, 1.0f, 0.0f};
// Set by GatherDecalSurfaces to the query point, half the radius above the given point; the
// terrain height window and the sector tests measure from it.
Vec3 DecalGatherPoint = {0.0f, 0.0f, 0.0f};
DecalPolygonRecord DecalPolygon;
// Shared loop index of ClipByPlane; ClipPolygonByPlane moves it when it inserts or removes a
// vertex, so the pass still visits each vertex once.
int32_t ClipVertexIndex = 0;
// The six inward-facing planes of the decal box plus the u and v texture axes, all rotated
// together.
DecalPlanesRecord DecalClipPlanes;

namespace {

// The least cosine allowed between a surface normal and DecalNormal, about 66 degrees.
constexpr float kFacingLimit = 0.4f;
constexpr uint32_t kDecalSkippedFaces = 0x40000030u;   // locked groups, portals
// The six face-flag bits from kGroupShift up hold the face's group number; with groupFlag set,
// faces in any group are left out.
constexpr uint32_t kMovingGroupBits = 0x3F000000u;
constexpr int kGroupShift = 24;
// The map is 16 by 16 cells, each 64 marker cells wide.
constexpr int kMapCells = 16;
// SectorFilesInMapCell gets this as its limit, so at most 256 files per map cell are gathered.
constexpr int32_t kMaxFilesPerCell = 256;
constexpr int32_t kMoveStepLimit = 4096;
constexpr int32_t kPartMapRoom = 65536;  // every 16-bit index

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Appends one surface of three or four corners to ClipContextMain.
void StoreSurface(const Vec3* corners, bool triangle, uint16_t group, uint16_t face, const Vec3& normal,
                  uint32_t colour) {
    ClipContext& c = ClipContextMain;
    // A full context drops the surface.
    if (c.surfaceCount >= kMaxClipSurfaces) return;
    Vec3* p = &c.points[size_t(c.surfaceCount) * kClipPointsPerSurface];
    p[0] = corners[0];
    p[1] = corners[1];
    p[2] = corners[2];
    // A triangle repeats its third corner, so every surface fills the same stride of points.
    p[3] = triangle ? corners[2] : corners[3];
    ClipSurface& s = c.surfaces[c.surfaceCount];
    s.flags = triangle ? kClipSurfaceTriangle : 0;
    s.group = group;
    s.faceNumber = face;
    // No body owns a gathered surface.
    s.body = -1;
    s.normal = normal;
    c.surfaceColours[c.surfaceCount] = colour;
    ++c.surfaceCount;
    c.pointCount += kClipPointsPerSurface;
}

void GatherTerrain(float x, float z, float radius) {
    const Vec3& q = DecalGatherPoint;
    // The centre cell is kept between 6 and 508; k is the ring of cells around it.
    const int32_t cx = std::clamp(TruncToInt(x / kTerrainCellSize), 6, 508);
    const int32_t cz = std::clamp(TruncToInt(z / kTerrainCellSize), 6, 508);
    // Worked example: radius 600 gives k = 1 + 1 = 2, a 5 by 5 block of cells; the radius is
    // capped at 1e6 first so the product stays in int range.
    const int32_t k = 1 + TruncToInt(std::min(radius, 1.0e6f) * 0.002f);
    // The cell's far corners are read too: cells stay within 0..510.
    const int32_t j0 = std::max(cz - k, 0), j1 = std::min(cz + k, kTerrainGridSide - 2);
    const int32_t i0 = std::max(cx - k, 0), i1 = std::min(cx + k, kTerrainGridSide - 2);
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            // Cells without a terrain texture give no surfaces.
            if (TerrainTextureIndex[j * kTerrainGridSide + i] == kNoTerrainTexture) continue;
            Vec3 tris[2][3];
            TerrainCellTriangles(i, j, tris);
            // One light-map sample per cell, four texels per cell, with alpha cleared.
            const uint32_t colour = LightMap[size_t(4 * j) * kLightMapSide + size_t(4 * i)] & 0xFFFFFFu;
            for (auto& t : tris) {
                const float mean = (t[0].y + t[1].y + t[2].y) * 0.33333334f;
                // Keeps triangles whose mean height lies from 1024 below the query point to 1012
                // above it; negated so a NaN height fails.
                if (!(q.y <= mean + 1024.0f && mean - 1012.0f <= q.y)) continue;
                // Cross of (t2 - t0) and (t1 - t0): the winding TerrainCellTriangles gives sets
                // which way it points.
                const Vec3 n = Normalised(Cross(Sub(t[2], t[0]), Sub(t[1], t[0])));
                if (Dot(DecalNormal, n) < kFacingLimit) continue;
                StoreSurface(t, true, 0, 0, n, colour);
            }
        }
}

bool InMovedBox(const SectorBox& b, const Vec3& o, const Vec3& p) {
    const Vec3 d = Sub(p, o);
    // Box bounds are relative to o, so the point is moved into the sector's frame first.
    return d.x >= b.minX && d.x <= b.maxX && d.y >= b.minY && d.y <= b.maxY && d.z >= b.minZ && d.z <= b.maxZ;
}

uint32_t FaceColour(const Sector& s, int32_t f) {
    // Colour sources in order: the face's first corner colour, the colour of its first vertex,
    // then a flat grey; alpha is cleared in each.
    if (s.cornerColors) return s.cornerColors[f][0] & 0xFFFFFFu;
    if (s.vertexColors) return s.vertexColors[s.faces[f].corners[0]] & 0xFFFFFFu;
    return 0x808080u;
}

void GatherSector(int32_t index, float radius, int32_t groupFlag) {
    const Sector& s = Sectors[index];
    const Vec3& q = DecalGatherPoint;
    const Vec3& o = s.origin;
    // Locked sectors, sectors without faces or positions, and sectors whose box misses the query
    // point give nothing.
    if (s.lockWord != 0 || !s.faces || !s.positions || !InMovedBox(s.box, o, q)) return;
    const int32_t subs = std::min(s.subsectorCount, kMaxSubsectors);
    if (subs <= 0) return;
    int32_t sub = 0;
    // The first subsector box holding the point wins; if none does, subsector 0 is used.
    for (int32_t k = 0; k < subs; ++k)
        if (InMovedBox(s.subsectors[k].box, o, q)) {
            sub = k;
            break;
        }
    const Subsector& ss = s.subsectors[sub];
    if (!ss.faces) return;
    for (int32_t k = 0; k < ss.faceCount; ++k) {
        const int32_t f = ss.faces[k];
        // Face indices past the sector's face count are skipped.
        if (f >= s.faceCount) continue;
        const SectorFace& face = s.faces[f];
        if (face.flags & kDecalSkippedFaces) continue;
        if (groupFlag && (face.flags & kMovingGroupBits)) continue;
        if (s.faceCenters) {
            const float* sphere = s.faceCenters[f];
            // faceCenters holds a bounding sphere per face (centre, then radius); the face is
            // dropped when its sphere lies wholly beyond radius from the query point.
            if (Length(Sub(q, Add(o, {sphere[0], sphere[1], sphere[2]}))) > radius + sphere[3]) continue;
        }
        if (Dot(DecalNormal, face.normal) < kFacingLimit) continue;
        bool inside = true;
        // All four corner indices must be inside the vertex array, even for a triangle.
        for (uint16_t c : face.corners) inside = inside && c < s.vertexCount;
        if (!inside) continue;
        Vec3 corners[4];
        for (int c = 0; c < 4; ++c) corners[c] = Add(o, s.positions[face.corners[c]]);
        const int32_t g = int32_t((face.flags >> kGroupShift) & 63u);
        // Group 0 gives global number 0; face numbers are stored plus one, leaving 0 to terrain
        // surfaces.
        const uint16_t global = uint16_t(g != 0 ? s.groups[g].globalNumber : 0);
        // A face whose last two corners match is stored as a triangle.
        StoreSurface(corners, face.corners[2] == face.corners[3], global, uint16_t(f + 1), face.normal,
                     FaceColour(s, f));
    }
}

void GatherSectors(float x, float z, float radius, int32_t groupFlag) {
    // Marker cells clamp to 8..1016, so the map cell gx or gz is 0..15; the 5 by 5 block around it
    // is clipped to the map. Worked example: mx 1016 gives gx 15 and columns 13 to 15.
    const int32_t mx = std::clamp(TruncToInt(x / kMarkerCellSize), 8, 1016);
    const int32_t mz = std::clamp(TruncToInt(z / kMarkerCellSize), 8, 1016);
    const int32_t gx = mx / 64, gz = mz / 64;
    int32_t files[kMaxFilesPerCell];
    for (int32_t row = gz - 2; row <= gz + 2; ++row)
        for (int32_t col = gx - 2; col <= gx + 2; ++col) {
            if (row < 0 || col < 0 || row >= kMapCells || col >= kMapCells) continue;
            const int32_t count = SectorFilesInMapCell(col, row, files, kMaxFilesPerCell);
            for (int32_t n = 0; n < count; ++n) {
                if (files[n] < 0 || files[n] >= SectorFiles.count) continue;
                const SectorFileEntry& e = SectorFiles.files[files[n]];
                // Sectors of a file are consecutive from firstSector; the first index out of range
                // ends the file.
                for (int32_t p = 0; p < e.sectorCount; ++p) {
                    const int32_t index = e.firstSector + p;
                    if (index < 0 || index >= SectorCount) break;
                    GatherSector(index, radius, groupFlag);
                }
            }
        }
}

// Texture coordinates get room for at least one pair per vertex, so a slot model with the
// vertex room of a decal also has its coordinate room.
Model* NewSlotModel(uint32_t faces, uint32_t vertices, uint32_t uvPairs) {
    Model* m = CreateScratchModel(faces, vertices);
    // At least 1024 bytes are allocated and zeroed, so unset coordinates read as 0.
    const size_t bytes = std::max<size_t>(size_t(std::max(uvPairs, vertices)) * sizeof(ModelUv), 1024);
    m->uvs = static_cast<ModelUv*>(AllocCounted(bytes));
    std::memset(m->uvs, 0, bytes);
    // One object and one texture: every face is counted in textureFaceCounts[0].
    m->objectCount = 1;
    m->textureCount = 1;
    return m;
}

// A slot model never given triangles goes; so does one without a decal's room (a body part
// left in an effect object's slot), which a decal could not be written into.
void ReleaseUnusable(Model*& slot) {
    if (!slot) return;
    if (slot->flags == 0 || slot->faceCapacity < kDecalTriangleLimit || slot->vertexCapacity < 3 * kDecalTriangleLimit)
        ReleaseScratchModel(slot);
}

// Clips DecalPolygon by plane i, visiting every vertex once (the step moves the index).
void ClipByPlane(int i) {
    for (ClipVertexIndex = 0; ClipVertexIndex < DecalPolygon.count; ++ClipVertexIndex)
        ClipPolygonByPlane(DecalClipPlanes.point[i], DecalClipPlanes.normal[i], ClipVertexIndex);
}


// Per-index maps for ExtractBodyPartModel: -1 for unused, 0 while marking used, then the new
// index.
int32_t gVertexMap[kPartMapRoom];
int32_t gUvMap[kPartMapRoom];

} // namespace

// Each decal triangle gets three vertices and three coordinate pairs of its own; none are shared.
Model* NewDecalModel() { return NewSlotModel(kDecalTriangleLimit, 3 * kDecalTriangleLimit, 3 * kDecalTriangleLimit); }

void GatherDecalSurfaces(float x, float y, float z, float radius, int32_t groupFlag) {
    ClipContext& c = ClipContextMain;
    // Gathering always starts from an empty context, and terrain surfaces are stored before sector
    // surfaces.
    c.pointCount = c.surfaceCount = c.columnCount = 0;
    DecalGatherPoint = {x, y + radius * 0.5f, z};
    // A non-finite point or radius leaves the context empty.
    if (!Finite(DecalGatherPoint) || !std::isfinite(radius)) return;
    GatherTerrain(x, z, radius);
    GatherSectors(x, z, radius, groupFlag);
}

void SetupBoxClipPlanes(float a, float b, float c) {
    // Half size a runs along x, b along z and c along y; each normal points inward, so plane i
    // keeps a point when (v - point) · normal >= 0. Worked example: with a = 10, x = -12 lies 2
    // units outside the first plane.
    const Vec3 points[6] = {{-a, 0, 0}, {a, 0, 0}, {0, 0, -b}, {0, 0, b}, {0, -c, 0}, {0, c, 0}};
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
        DecalClipPlanes.point[i] = points[i];
        DecalClipPlanes.normal[i] = normals[i];
    }
}

void RotateClipPlanes() {
    Vec3 out;
    for (int i = 0; i < 6; ++i) {
        // Uses the matrix the last calclmatrix call set, so BuildDecalModelInSlot chooses the
        // rotation before calling this.
        DecalClipPlanes.point[i] = RotateByLMatrix(out, DecalClipPlanes.point[i]);
        DecalClipPlanes.normal[i] = RotateByLMatrix(out, DecalClipPlanes.normal[i]);
    }
    DecalClipPlanes.u = RotateByLMatrix(out, DecalClipPlanes.u);
    DecalClipPlanes.v = RotateByLMatrix(out, DecalClipPlanes.v);
}

void ClipPolygonByPlane(const Vec3& p, const Vec3& n, int32_t k) {
    DecalPolygonRecord& poly = DecalPolygon;
    const int32_t count = poly.count;
    // Only vertex k is tested; it stays when it is on or in front of the plane.
    if (count <= 0 || k < 0 || k >= count) return;
    const Vec3 v = poly.v[k];
    const float d = Dot(Sub(v, p), n);
    if (d >= 0.0f) return;
    const Vec3 prev = poly.v[(k + count - 1) % count], next = poly.v[(k + 1) % count];
    const float dp = Dot(Sub(prev, p), n), dn = Dot(Sub(next, p), n);
    // A neighbour counts as in front only beyond 0.01, so one near the plane makes no cut point on
    // its edge. The previous vertex may already be a cut point from earlier in the pass.
    const bool madeA = dp > 0.01f, madeB = dn > 0.01f;
    // Cut point on the edge toward prev at t = -d / (dp - d). Worked example: d = -2, dp = 6 gives
    // t = 0.25, a quarter of the way from v.
    const Vec3 a = madeA ? Add(v, Scale(Sub(prev, v), -d / (dp - d))) : v;
    const Vec3 b = madeB ? Add(v, Scale(Sub(next, v), -d / (dn - d))) : v;
    // Both neighbours in front: v becomes two cut points, the rest shift up one, and the index
    // moves past the inserted point.
    if (madeA && madeB) {
        if (count >= kDecalPolygonRoom) {  // no room to split: keep the nearer cut only
            poly.v[k] = a;
            return;
        }
        std::memmove(&poly.v[k + 2], &poly.v[k + 1], sizeof(Vec3) * size_t(count - k - 1));
        poly.v[k] = a;
        poly.v[k + 1] = b;
        ++poly.count;
        ++ClipVertexIndex;
    } else if (madeA) {
        poly.v[k] = a;
    } else if (madeB) {
        poly.v[k] = b;
    } else {
        // Neither neighbour in front: v is removed, and the index steps back so the vertex that
        // moved into slot k is tested next.
        std::memmove(&poly.v[k], &poly.v[k + 1], sizeof(Vec3) * size_t(count - k - 1));
        --poly.count;
        --ClipVertexIndex;
    }
}

void BuildDecalModelInSlot(Model*& slot, const Vec3& centre, float a, float b, float c, float light, float angle,
                           int32_t groupFlag) {
    // Non-finite input returns before the slot is touched.
    if (!Finite(centre) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(angle))
        return;
    // Gathers a little beyond the larger horizontal half size, and never below
    // kDecalMinGatherRadius.
    float r = std::max(a, b) + 64.0f;
    if (r <= kDecalMinGatherRadius) r = kDecalMinGatherRadius;
    GatherDecalSurfaces(centre.x, centre.y, centre.z, r, groupFlag);
    // A reused slot is kept only if it can hold a full decal.
    ReleaseUnusable(slot);
    if (!slot) slot = NewDecalModel();
    Model& m = *slot;
    SetupBoxClipPlanes(a, b, c);
    const Vec3 n = DecalNormal;
    // The dominant axis of DecalNormal picks the texture axes and which calclmatrix argument
    // receives the angle; on the z branch the angle is moved back by a quarter turn.
    if (std::fabs(n.x) > 0.7f) {
        DecalClipPlanes.u = {0, 1, 0};
        DecalClipPlanes.v = {0, 0, 1};
        calclmatrix(0.0f, angle, 0.0f);
    } else if (std::fabs(n.z) > 0.7f) {
        DecalClipPlanes.u = {1, 0, 0};
        DecalClipPlanes.v = {0, 1, 0};
        calclmatrix(0.0f, 0.0f, angle - 1.5707964f);
    } else {
        DecalClipPlanes.u = {1, 0, 0};
        DecalClipPlanes.v = {0, 0, 1};
        calclmatrix(angle, 0.0f, 0.0f);
    }
    RotateClipPlanes();
    ClipContext& ctx = ClipContextMain;
    // Surfaces past the limit are dropped from the context too, not only from this loop.
    const int32_t surfaces = std::min(ctx.surfaceCount, kDecalSurfaceLimit);
    ctx.surfaceCount = surfaces;
    const uint32_t room = kDecalTriangleLimit;
    uint32_t tris = 0;
    float lightSum = 0.0f;
    for (int32_t s = 0; s < surfaces; ++s) {
        const Vec3* p = &ctx.points[size_t(s) * kClipPointsPerSurface];
        const int32_t corners = (ctx.surfaces[s].flags & kClipSurfaceTriangle) ? 3 : 4;
        DecalPolygon.count = corners;
        // Polygon corners are made relative to centre, matching the box planes.
        for (int32_t k = 0; k < corners; ++k) DecalPolygon.v[k] = Sub(p[k], centre);
        // Planes are applied in turn while the polygon has at least two corners (three before the
        // last plane); a polygon left with fewer than three is skipped.
        for (int i = 0; i < 6 && DecalPolygon.count > (i <= 4 ? 1 : 2); ++i) ClipByPlane(i);
        const int32_t count = DecalPolygon.count;
        // No new fan starts once tris reaches kDecalFanStart.
        if (count < 3 || tris >= kDecalFanStart) continue;
        // A fan started near the limit is cut at the model's room.
        const uint32_t colour = ctx.surfaceColours[s];
        // The surface's red + green + blue, added once for each triangle it makes.
        const float channels = float((colour >> 16) & 0xFF) + float((colour >> 8) & 0xFF) + float(colour & 0xFF);
        // Fan (0, j+1, j+2): a polygon of count corners gives count - 2 triangles, so a pentagon
        // gives three.
        for (int32_t j = 0; j + 2 < count && tris < room; ++j, ++tris) {
            const Vec3 fan[3] = {DecalPolygon.v[0], DecalPolygon.v[j + 1], DecalPolygon.v[j + 2]};
            ModelFace& f = m.faces[tris];
            f = ModelFace{};
            for (int k = 0; k < 3; ++k) {
                // Triangle t owns vertices and coordinate pairs 3t to 3t+2, so corner and
                // coordinate indices are equal.
                const uint16_t v = uint16_t(3 * tris + uint32_t(k));
                f.corners[k] = f.uvIndex[k] = v;
                m.positions[v] = fan[k];
            }
            lightSum += channels;
        }
    }
    // A slot that never held a decal and got no triangles is released; a flagged slot stays with
    // zero faces.
    if (tris == 0 && m.flags == 0) {
        ReleaseScratchModel(slot);
        return;
    }
    // Mean channel value per triangle, times light. Worked example: one triangle from a surface
    // coloured 0x808080 gives 384 / 3 = 128, and light 1 keeps 128.
    const int32_t grey = tris ? std::clamp(TruncToInt(lightSum / float(3 * tris) * light), 0, 255) : 0;
    m.faceCount = tris;
    m.textureFaceCounts[0] = tris;
    m.vertexCount = 3 * tris;
    m.uvCount = 3 * tris;
    m.flags |= kDecalModelFlag;
    // Scaling u and v by 0.5 / half size and adding 0.5 maps the box span -a..a onto 0..1: with a
    // = 32, a point 32 along u gets 1. A zero half size fixes that coordinate at 0.5.
    const Vec3 u = Scale(DecalClipPlanes.u, a != 0.0f ? 0.5f / a : 0.0f);
    const Vec3 w = Scale(DecalClipPlanes.v, b != 0.0f ? 0.5f / b : 0.0f);
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        // Every vertex is moved one DecalNormal off the surface; positions stay relative to
        // centre.
        const Vec3 p = Add(m.positions[v], n);
        m.positions[v] = m.restPositions[v] = p;
        // Copies grey into the three low bytes.
        m.vertexWordsA[v] = uint32_t(grey) * 0x010101u;
        m.uvs[v] = {Dot(u, p) + 0.5f, Dot(w, p) + 0.5f};
    }
    CalcModelNormals(m);
    // CalcModelNormals leaves the per-vertex normals in NormalBuffer; they are copied into the
    // model.
    for (uint32_t v = 0; v < m.vertexCount; ++v) m.vertexNormals[v] = NormalBuffer[v];
}

Model* ExtractBodyPartModel(Model*& slot, int32_t character, int32_t part, Vec3& centre) {
    // Parts run 0..7; a bad character or part, a missing model or a refused part cut returns
    // before the slot is touched.
    if (character < 0 || character >= CharacterCount || character >= kMaxCharacters || part < 0 || part > 7)
        return nullptr;
    Character& ch = Characters[character];
    const CharacterType* type = ch.typeRecord;
    if (!type || type->modelSet.modelCount == 0 || !type->modelSet.models[0]) return nullptr;
    if (!TakeCharacterPartCut(character, part)) return nullptr;
    Model* src = GetCharacterDrawModel(ch);
    if (!src || !src->faces || !src->positions) return nullptr;
    // Posed first, so the part is cut from the current pose.
    PoseCharacter(ch, src);
    // The slot owns its model: a previous part (flagged) is released too, not dropped.
    ReleaseScratchModel(slot);
    // Two face-flag bits per part from bit 16: either marks a face as the part's, and the higher
    // one flips its winding. Worked example: part 3 uses mask 3 << 22 and flip 2 << 22.
    const uint32_t mask = 3u << (2 * part + 16), flip = 2u << (2 * part + 16);
    const uint32_t faces = WorkFaceCount(*src), vertices = WorkVertexCount(*src);
    std::fill(gVertexMap, gVertexMap + kPartMapRoom, -1);
    std::fill(gUvMap, gUvMap + kPartMapRoom, -1);
    uint32_t partFaces = 0, first = 0;
    for (uint32_t f = 0; f < faces; ++f) {
        const ModelFace& face = src->faces[f];
        if (!(face.flags & mask)) continue;
        bool inside = true;
        // Faces naming vertices or coordinate pairs beyond the source are left out, the same way
        // in both passes.
        for (int k = 0; k < 3; ++k) inside = inside && face.corners[k] < vertices && (!src->uvs || face.uvIndex[k] < src->uvCount);
        if (!inside) continue;
        // The first part face picks the texture slot below.
        if (partFaces++ == 0) first = f;
        for (int k = 0; k < 3; ++k) {
            gVertexMap[face.corners[k]] = 0;
            gUvMap[face.uvIndex[k]] = 0;
        }
    }
    // With no part faces nothing is built, after the slot has already been released.
    if (partFaces == 0) return nullptr;
    // New indices in ascending order of the old ones.
    uint32_t newVertices = 0, newUvs = 0;
    for (int32_t i = 0; i < kPartMapRoom; ++i) {
        if (gVertexMap[i] == 0) gVertexMap[i] = int32_t(newVertices++);
        if (gUvMap[i] == 0) gUvMap[i] = int32_t(newUvs++);
    }
    Model* m = NewSlotModel(partFaces, newVertices, newUvs);
    m->faceCount = partFaces;
    m->textureFaceCounts[0] = partFaces;
    m->vertexCount = newVertices;
    m->uvCount = newUvs;
    // Faces past the first texture's count belong to texture slot 1.
    m->textureSlots[0] = src->textureSlots[first >= src->textureFaceCounts[0] ? 1 : 0];
    // Keeps the source's 0x3000 flag bits and marks the model like a decal.
    m->flags |= (src->flags & 0x3000u) | kDecalModelFlag;
    Vec3 sum{0, 0, 0};
    for (uint32_t v = 0; v < vertices; ++v)
        if (gVertexMap[v] >= 0) sum = Add(sum, src->positions[v]);
    // Mean of the used vertex positions; newVertices is nonzero here since at least one face was
    // marked. The vertices are stored relative to it, and it is returned through centre.
    const Vec3 g = Scale(sum, 1.0f / float(newVertices));
    for (uint32_t v = 0; v < vertices; ++v) {
        if (gVertexMap[v] < 0) continue;
        const int32_t to = gVertexMap[v];
        m->positions[to] = m->restPositions[to] = Sub(src->positions[v], g);
        m->vertexWordsA[to] = 0;
    }
    for (int32_t t = 0; t < kPartMapRoom; ++t)
        if (gUvMap[t] >= 0) m->uvs[gUvMap[t]] = src->uvs ? src->uvs[t] : ModelUv{0.0f, 0.0f};
    uint32_t out = 0;
    // The second pass visits the same faces in the same order, so out ends at partFaces.
    for (uint32_t f = 0; f < faces && out < partFaces; ++f) {
        const ModelFace& face = src->faces[f];
        if (!(face.flags & mask)) continue;
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && face.corners[k] < vertices && (!src->uvs || face.uvIndex[k] < src->uvCount);
        if (!inside) continue;
        ModelFace& to = m->faces[out++];
        to = ModelFace{};
        const bool reversed = (face.flags & flip) != 0;
        for (int k = 0; k < 3; ++k) {
            // Flipped faces take their corners in order 2, 1, 0.
            const int from = reversed ? 2 - k : k;
            to.corners[k] = uint16_t(gVertexMap[face.corners[from]]);
            to.uvIndex[k] = uint16_t(gUvMap[face.uvIndex[from]]);
        }
    }
    CalcModelNormals(*m);
    for (uint32_t v = 0; v < m->vertexCount; ++v) m->vertexNormals[v] = NormalBuffer[v];
    centre = g;
    slot = m;
    return m;
}

int32_t MoveObjectSteps(float length, float radius) {
    const float r = radius > 0.0f ? radius : 0.0f;
    // One step per quarter radius plus 4 units of length. Worked example: length 100 and radius 16
    // give 100 / 8 + 1 = 13.5, so 13 steps.
    const int32_t n = TruncToInt(length / (r * 0.25f + 4.0f) + 1.0f);
    // An indefinite result or more than 4096 steps gives 4096; zero or fewer gives 1.
    if (n == kIntIndefinite || n > kMoveStepLimit) return kMoveStepLimit;
    return n < 1 ? 1 : n;
}

void MoveObjectStepped(Vec3& position, const Vec3& motion, float radius) {
    // Non-finite input leaves the position unmoved.
    if (!Finite(position) || !Finite(motion) || !std::isfinite(radius)) return;
    const float rad = radius > 0.0f ? radius : 0.0f;
    // No body is excluded from the collision.
    ClipContextMain.ownBody = -1;
    const float length = Length(motion);
    const int32_t n = MoveObjectSteps(length, rad);
    // Surfaces are collected once around the start, with a radius covering the whole move plus the
    // object's radius and 128 units.
    CollectClipSurfaces(ClipContextMain, position.x, position.y, position.z, kClipTerrain | kClipSectors,
                        length + rad + 128.0f, 0x40000004u);
    const Vec3 step = Scale(motion, 1.0f / float(n));
    for (int32_t i = 0; i < n; ++i) {
        // Each step moves first, then passes the position to MoveWithCollision against the
        // collected surfaces.
        position = Add(position, step);
        MoveWithCollision(ClipContextMain, position, rad, rad, rad * 0.33333334f);
    }
}

// ---- the forms the effect objects and the scripts call ----------------------------------

void* BuildDecalModel(const Vec3& position, const Vec3& halfSize, float depth, float angle) {
    Model* slot = nullptr;
    // halfSize.z becomes the second box half size and halfSize.y the vertical one; depth goes in
    // as the light scale, and groupFlag 1 leaves out faces in groups.
    BuildDecalModelInSlot(slot, position, halfSize.x, halfSize.z, halfSize.y, depth, angle, 1);
    return slot;
}

void* BodyPartModel(int32_t character, int32_t part, Vec3& offset) {
    Model* slot = nullptr;
    // Offset is zeroed first, so it reads zero when no part is made.
    offset = {0.0f, 0.0f, 0.0f};
    return ExtractBodyPartModel(slot, character, part, offset);
}

void MoveObject(Vec3& position, const Vec3& motion, float radius) { MoveObjectStepped(position, motion, radius); }

void AttachDecalModel(void*& slot, const Vec3& position, const Vec3& halfSize, float light, float angle) {
    Model* model = static_cast<Model*>(slot);
    BuildDecalModelInSlot(model, position, halfSize.x, halfSize.z, halfSize.y, light, angle, 1);
    // Written back because the build may release the old model or make a new one.
    slot = model;
}

void* AttachBodyPartModel(void*& slot, int32_t character, int32_t part, Vec3& offset) {
    Model* model = static_cast<Model*>(slot);
    offset = {0.0f, 0.0f, 0.0f};
    Model* made = ExtractBodyPartModel(model, character, part, offset);
    // Written back because the slot's model is released and may be replaced even when nothing is
    // returned.
    slot = model;
    return made;
}
