/*
 * Turns a freshly read sector piece into its runtime form. BuildSector runs the steps in
 * dependency order: face normals and centres come first because face decoding needs the centres
 * for each face radius, the edge table needs the normals, the group bounds need the group lists,
 * and the subsector split needs the widened box and the face radii. The file-scope Marks and
 * ListScratch arrays are shared scratch for every list builder, so two builds must not overlap.
 * Each list built in scratch is copied into a fresh engine-memory block after the old block is
 * freed. The edge table stays sorted by EdgeKey so that the searches can halve it.
 */
#include "world/sector_build.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "world/sector_build_local.h"
#include "world/sector_local.h"
#include "world/sector_services.h"

namespace {

// The box widens the raw box by this much on every side; the light box adds kLightBoxMargin on
// top, reaching 1768 units past the raw box.
constexpr float kBoxMargin = 256.0f;
constexpr float kLightBoxMargin = 1512.0f;
// Target edge of a subsector cell; kMaxCellsXZ and kMaxCellsY cap the count along each axis.
constexpr float kSubsectorCell = 2048.0f;
constexpr int32_t kMaxCellsXZ = 8;
constexpr int32_t kMaxCellsY = 2;
// A group's extent is floored at kMinGroupExtent before the scale, so even a one-vertex group gets
// 8 * 1.41 = 11.28.
constexpr float kMinGroupExtent = 8.0f;
constexpr float kGroupExtentScale = 1.41f;

// One byte a vertex or face: the marks of the list builders (faces and vertices are at most
// 40960 each).
uint8_t Marks[kMaxSectorElements];
// Shared output buffer of the list builders; each result is copied out by StoreList before the
// next build reuses it.
uint16_t ListScratch[kMaxSectorElements];

const Vec3& Corner(const Sector& s, const SectorFace& face, int k) {
    return s.positions[face.corners[k]];
}

// A triangle repeats its third corner in the fourth slot, so loops over all four corners still see
// only real vertices.
bool IsTriangle(const SectorFace& face) { return face.corners[2] == face.corners[3]; }

// A counted block holding `count` 16-bit entries copied from the scratch list.
uint16_t* StoreList(const uint16_t* entries, int32_t count) {
    // Holds count entries of 2 bytes each; the block belongs to the list field it is stored in and
    // is released by ReplaceList.
    auto* list = static_cast<uint16_t*>(AllocOrHalt(EngineMemory, 2 * size_t(count)));
    if (count > 0) std::memcpy(list, entries, 2 * size_t(count));
    return list;
}

void ReplaceList(uint16_t*& list, const uint16_t* entries, int32_t count) {
    // The old block is freed before the new one is stored, so the field never keeps a stale list.
    MemFree(EngineMemory, list);
    list = StoreList(entries, count);
}

bool BoxHolds(const SectorBox& b, const Vec3& p) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY && p.z >= b.minZ &&
           p.z <= b.maxZ;
}

void WidenBox(SectorBox& b, float by) {
    b.minX -= by, b.maxX += by;
    b.minY -= by, b.maxY += by;
    b.minZ -= by, b.maxZ += by;
}

// Cells along an axis: 1 + whole multiples of 2048, at least 1 (also for an empty or
// damaged box) and at most `limit`.
int32_t CellsAlong(float size, int32_t limit) {
    // The negated test also sends NaN to one cell. Example: size 5000 gives 1 + trunc(5000 / 2048)
    // = 3; the cap test keeps huge sizes away from the integer conversion.
    if (!(size >= 0.0f)) return 1;
    if (size >= kSubsectorCell * float(limit)) return limit;
    const int32_t cells = 1 + TruncToInt(size / kSubsectorCell);
    return cells > limit ? limit : cells;
}

void DecodeFaces(Sector& s) {
    for (int32_t f = 0; f < s.faceCount; ++f) {
        SectorFace& face = s.faces[f];
        // Groups are numbered 1..groupCount; a face naming a higher group has its 6-bit group
        // field cleared, which puts it in the fixed group 0.
        if (int32_t(FaceGroup(face.flags)) > s.groupCount) face.flags &= ~(0x3Fu << kFaceGroupShift);
        // Toggled on every build, so decoding the same faces twice would undo it; the colour
        // rotation below behaves the same way.
        face.flags ^= kFaceInvertedBits;
        float* centre = s.faceCenters[f];
        float radius = 0.0f;
        // The radius is the largest corner distance from the centre CalcFaceNormals stored; it
        // goes into slot 3 of the centre, which SplitSubsectors reads.
        for (int k = 0; k < 4; ++k) {
            const Vec3& c = Corner(s, face, k);
            const float d = Length3(c.x - centre[0], c.y - centre[1], c.z - centre[2]);
            if (d > radius) radius = d;
        }
        centre[3] = radius;
        // Rotates each corner colour left by 8 bits, e.g. 0x11223344 becomes 0x22334411;
        // savedColors is copied after this, so it holds the rotated form.
        for (uint32_t& colour : s.cornerColors[f]) colour = (colour << 8) | (colour >> 24);
        const uint32_t shader = FaceShaderBits(face.flags);
        // When the low byte disagrees with the shader from the flags, the whole word is replaced,
        // clearing its upper bits too.
        if ((face.shaderWord & 0xFF) != shader) face.shaderWord = shader;
    }
}

void BuildGroupLists(Sector& s, int32_t g) {
    SectorGroup& group = s.groups[g];
    int32_t faces = 0;
    // Only the bytes for this piece's vertices are cleared and used.
    std::memset(Marks, 0, size_t(s.vertexCount));
    for (int32_t f = 0; f < s.faceCount; ++f) {
        if (int32_t(FaceGroup(s.faces[f].flags)) != g) continue;
        ListScratch[faces++] = uint16_t(f);
        for (uint16_t v : s.faces[f].corners) Marks[v] = 1;
    }
    group.faceCount = faces;
    ReplaceList(group.faces, ListScratch, faces);
    int32_t vertices = 0;
    // Walking vertices in index order gives an ascending vertex list with each vertex once.
    for (int32_t v = 0; v < s.vertexCount; ++v)
        if (Marks[v]) ListScratch[vertices++] = uint16_t(v);
    group.vertexCount = vertices;
    ReplaceList(group.vertices, ListScratch, vertices);
}

void BuildGroups(Sector& s) {
    // Group 0 is the fixed part set up at the end of BuildSector; only groups 1..groupCount are
    // built here.
    for (int32_t g = 1; g <= s.groupCount; ++g) {
        SectorGroup& group = s.groups[g];
        LowerCase(group.name);
        // Matched after lower-casing, so "stair" in any case anywhere in the name sets the flag.
        if (std::strstr(group.name, "stair")) group.flags |= kGroupStair;
        // Current and previous transforms restart at the base ones, and the motion offset and
        // rotation at rest.
        group.position = group.basePosition;
        group.previousPosition = group.basePosition;
        group.matrix = group.baseMatrix;
        group.previousMatrix = group.baseMatrix;
        group.motionOffset = Vec3{0.0f, 0.0f, 0.0f};
        Mat3SetIdentity(group.motionRotation);
        BuildGroupLists(s, g);
        // Only the group's first listed face, its lowest face index, decides the mark; it also
        // turns on the sector-wide light-map fallback flag.
        if (group.faceCount > 0 && FaceKind(s.faces[group.faces[0]].flags) == kFaceKindGroupMark) {
            group.flags |= kGroupFirstFaceMarked;
            s.flags |= kSectorLightMapFallback;
        }
    }
}

void BuildRawBox(Sector& s) {
    if (s.faceCount == 0) BoxAddPoint(s.rawBox, 0.0f, 0.0f, 0.0f);
    for (int32_t f = 0; f < s.faceCount; ++f) {
        SectorFace& face = s.faces[f];
        // Portal faces never widen the box and lose kFaceFlag01.
        if (face.flags & kFacePortal) {
            face.flags &= ~kFaceFlag01;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const Vec3& c = Corner(s, face, k);
            BoxAddPoint(s.rawBox, c.x, c.y, c.z);
        }
    }
    // A piece of portals only has no corner in its box: it is a point at the origin, as for
    // a piece without faces.
    if (s.rawBox.minX > s.rawBox.maxX) BoxAddPoint(s.rawBox, 0.0f, 0.0f, 0.0f);
}

void BuildShaderTable(Sector& s) {
    // Every shader slot starts at kNoShaderFace; the first non-portal face using a shader, in face
    // order, then claims it.
    for (uint16_t& face : s.firstFaceByShader) face = kNoShaderFace;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        if (face.flags & kFacePortal) continue;
        const int32_t shader = int32_t(face.shaderWord & 0xFF);
        if (s.firstFaceByShader[shader] == kNoShaderFace) s.firstFaceByShader[shader] = uint16_t(f);
        const uint32_t flags = SectorShaderFlags(shader);
        // Only the first shader with flag 4 is recorded; later ones leave firstMirrorShader
        // unchanged.
        if ((flags & 4) && !s.usesMirrorShader) {
            s.usesMirrorShader = 1;
            s.firstMirrorShader = shader;
        }
        if (flags & 8) s.usesMirrorSkyShader = 1;
    }
}

void MarkSectorFlags(Sector& s) {
    for (int32_t f = 0; f < s.faceCount; ++f) {
        if (s.faces[f].flags & kFacePortal) s.flags |= kSectorHasPortals;
        if (FaceKind(s.faces[f].flags) == kFaceKindWater) s.flags |= kSectorHasWater;
    }
    for (int32_t i = 0; i < s.emitterCount; ++i) {
        Emitter& e = s.emitters[i];
        // Lower-cases the emitter name and its sound-procedure text in place.
        LowerCase(e.name);
        LowerCase(e.texts[kEmitterSoundProcedure]);
        if (e.flags & kEmitterRunsUndrawn) s.flags |= kSectorUndrawnEmitters;
    }
}

// Side k of a face: corners k and k + 1, the last side closing a triangle at corner 0.
void SideCorners(const SectorFace& face, int k, uint32_t& a, uint32_t& b) {
    // k = 0 gives 0-1, k = 1 gives 1-2, k = 2 gives 2-3 for a quad, and k = 3 gives 3-0.
    if (k < 2) {
        a = face.corners[k], b = face.corners[k + 1];
    } else if (IsTriangle(face)) {
        a = face.corners[2], b = face.corners[0];
    } else {
        a = face.corners[k], b = face.corners[(k + 1) & 3];
    }
}

} // namespace

// Each bound only moves outward, so adding the same points in any order gives the same box.
void BoxAddPoint(SectorBox& box, float x, float y, float z) {
    if (x < box.minX) box.minX = x;
    if (x > box.maxX) box.maxX = x;
    if (y < box.minY) box.minY = y;
    if (y > box.maxY) box.maxY = y;
    if (z < box.minZ) box.minZ = z;
    if (z > box.maxZ) box.maxZ = z;
}

bool IsRotationMatrix(const Mat3& m) {
    // Only the determinant is tested: any matrix whose determinant lies strictly between 0.9 and
    // 1.1 passes.
    const float det = Mat3Determinant(m);
    return det > 0.9f && det < 1.1f;
}

void BuildSector(int32_t index) {
    if (index < 0 || index >= kMaxSectors) return;
    Sector& s = Sectors[index];
    // The raw box restarts empty and the radius at zero before the steps refill them.
    s.rawBox = kEmptySectorBox;
    s.radius = 0.0f;
    s.lockWord = 0;
    LowerCase(s.name);
    CalcFaceNormals(s);
    // Needs the centres from CalcFaceNormals to compute each face radius.
    DecodeFaces(s);
    // Reads the face normals from CalcFaceNormals.
    BuildSectorEdges(s);
    // Keeps a copy of the decoded corner colours, 16 bytes a face (four 32-bit colours).
    if (s.faceCount > 0) std::memcpy(s.savedColors, s.cornerColors, 16 * size_t(s.faceCount));
    BuildGroups(s);
    for (int32_t g = 1; g <= s.groupCount; ++g) {
        // Both bound steps read the vertex lists that BuildGroups has just made.
        CalcGroupBounds(s, g);
        CalcGroupBox(s, s.groups[g]);
    }
    BuildRawBox(s);
    CalcSectorBounds(s);
    // initialBox keeps the box as first built.
    s.initialBox = s.box;
    BuildShaderTable(s);
    MarkSectorFlags(s);

    // Group 0, which holds the faces of no moving group, gets an identity transform at the origin.
    SectorGroup& fixed = s.groups[0];
    fixed.basePosition = Vec3{0.0f, 0.0f, 0.0f};
    fixed.position = fixed.basePosition;
    fixed.previousPosition = fixed.basePosition;
    Mat3SetIdentity(fixed.baseMatrix);
    fixed.matrix = fixed.baseMatrix;
    fixed.previousMatrix = fixed.baseMatrix;
    Mat3SetIdentity(fixed.motionRotation);

    // Needs the widened box from CalcSectorBounds and the face radii from DecodeFaces.
    CreateSubsectors(s);
    CheckSectorShadowMap(index);
}

void CalcFaceNormals(Sector& s) {
    for (int32_t f = 0; f < s.faceCount; ++f) {
        SectorFace& face = s.faces[f];
        const Vec3& c0 = Corner(s, face, 0);
        const Vec3& c1 = Corner(s, face, 1);
        const Vec3& c2 = Corner(s, face, 2);
        const Vec3& c3 = Corner(s, face, 3);
        Vec3 e2, e1, n;
        Vec3Sub(c2, e2, c0);
        Vec3Sub(c1, e1, c0);
        Vec3Cross(e2, n, e1);
        Vec3Normalize(n);
        // Snapping after normalising gives exact 0 or ±1 components for faces close to an axis,
        // e.g. 0.999995 becomes 1.
        for (float* component : {&n.x, &n.y, &n.z}) {
            if (std::fabs(*component) < 1e-5f) *component = 0.0f;
            else if (*component > 0.99999f) *component = 1.0f;
            else if (*component < -0.99999f) *component = -1.0f;
        }
        face.normal = n;
        // Slots 0..2 get the centre; slot 3 is left for DecodeFaces.
        float* centre = s.faceCenters[f];
        if (IsTriangle(face)) {
            centre[0] = (c0.x + c1.x + c2.x) / 3.0f;
            centre[1] = (c0.y + c1.y + c2.y) / 3.0f;
            centre[2] = (c0.z + c1.z + c2.z) / 3.0f;
        } else {
            centre[0] = (c0.x + c1.x + c2.x + c3.x) * 0.25f;
            centre[1] = (c0.y + c1.y + c2.y + c3.y) * 0.25f;
            centre[2] = (c0.z + c1.z + c2.z + c3.z) * 0.25f;
        }
    }
}

void BuildSectorEdges(Sector& s) {
    // With real shadows off, the edge table and side edges are left as they were.
    if (RenderVars.realshadows == 0) return;
    s.edgeCount = 0;
    // First pass: all sides go in before any index is read, because each insertion shifts later
    // entries.
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        const int sides = IsTriangle(face) ? 3 : 4;
        for (int k = 0; k < sides; ++k) {
            uint32_t a, b;
            SideCorners(face, k, a, b);
            InsertEdge(s, face.normal, a, b, f);
        }
    }
    // Second pass: with the table final, each side looks up its edge index, which FindEdge finds
    // in either direction.
    for (int32_t f = 0; f < s.faceCount; ++f) {
        SectorFace& face = s.faces[f];
        const int sides = IsTriangle(face) ? 3 : 4;
        for (int k = 0; k < sides; ++k) {
            uint32_t a, b;
            SideCorners(face, k, a, b);
            face.sideEdges[k] = uint32_t(FindEdge(s, a, b));
        }
        // A triangle's unused fourth side repeats its third.
        if (sides == 3) face.sideEdges[3] = face.sideEdges[2];
    }
}

int32_t SearchEdge(const Sector& s, int32_t middle, int32_t low, int32_t high, uint32_t key) {
    // An empty table (edgeCount 0 makes high -1) or a range outside the table finds nothing.
    if (low > high || low < 0 || high >= s.edgeCount) return 0;
    const SectorEdge* e = s.edges;
    for (;;) {
        if (EdgeKey(e[middle].a, e[middle].b) == key) return middle + 1;
        if (EdgeKey(e[low].a, e[low].b) == key) return low + 1;
        if (EdgeKey(e[high].a, e[high].b) == key) return high + 1;
        // When low and high are neighbours and neither matched, the key is absent; this relies on
        // the table being sorted ascending by EdgeKey.
        if (high - low <= 1) return 0;
        if (key > EdgeKey(e[middle].a, e[middle].b)) {
            low = middle;
            middle += (high - middle + 1) / 2;
        } else {
            high = middle;
            middle -= (middle - low + 1) / 2;
        }
    }
}

int32_t SearchEdgeInsertPos(const Sector& s, int32_t middle, int32_t low, int32_t high,
                            uint32_t key) {
    // An empty or out-of-range span returns low, clamped to 0.
    if (low > high || low < 0 || high >= s.edgeCount) return low < 0 ? 0 : low;
    const SectorEdge* e = s.edges;
    if (key <= EdgeKey(e[low].a, e[low].b)) return low;
    if (key > EdgeKey(e[high].a, e[high].b)) return high + 1;
    // Here key(low) < key <= key(high): halve until the two are neighbours.
    while (high - low > 1) {
        if (middle <= low || middle >= high) middle = low + (high - low) / 2;
        if (EdgeKey(e[middle].a, e[middle].b) < key) low = middle;
        else high = middle;
        middle = low + (high - low) / 2;
    }
    // Example: keys 10, 20, 30 and key 25: low 0, high 2; middle 1 holds 20 < 25, so low becomes
    // 1, the loop stops and 2 is returned. An equal key lands before its first equal.
    return high;
}

int32_t FindEdge(const Sector& s, uint32_t a, uint32_t b) {
    const int32_t last = s.edgeCount - 1;
    // last / 2 starts the probe at the middle of the whole table.
    int32_t found = SearchEdge(s, last / 2, 0, last, EdgeKey(a, b));
    if (found == 0) found = SearchEdge(s, last / 2, 0, last, EdgeKey(b, a));
    // Turns the 1-based result into an index, so 0 (not found) becomes -1.
    return found - 1;
}

void InsertEdge(Sector& s, const Vec3& normal, uint32_t a, uint32_t b, int32_t face) {
    const int32_t last = s.edgeCount - 1;
    // A side shared by two faces of matching winding runs b-a in the face that met it first, so
    // the reversed key finds the edge to complete.
    const int32_t found = SearchEdge(s, last / 2, 0, last, EdgeKey(b, a));
    if (found > 0) {
        SectorEdge& edge = s.edges[found - 1];
        // The edge normal becomes the normalised sum of the face normals; any further face sums in
        // again and replaces face2.
        Vec3Add(edge.normal, edge.normal, normal);
        Vec3Normalize(edge.normal);
        edge.face2 = face;
        return;
    }
    // The table has room for 4 edges a face and every face adds at most 4.
    if (s.edgeCount >= 4 * s.faceCount) return;
    const int32_t at = SearchEdgeInsertPos(s, last / 2, 0, last, EdgeKey(a, b));
    // Moves the entries from at onwards up one slot to open the sorted place.
    std::memmove(s.edges + at + 1, s.edges + at, sizeof(SectorEdge) * size_t(s.edgeCount - at));
    // The new edge records this face and -1 for face2 until a reversed side completes it.
    s.edges[at] = SectorEdge{normal, a, b, face, -1};
    ++s.edgeCount;
}

void CalcSectorBounds(Sector& s) {
    s.box = s.rawBox;
    // Example: raw box 0..1000 on each axis gives box -256..1256, light box -1768..2768, centre
    // 500 and radius 1512 * sqrt(3) / 2, about 1309.
    WidenBox(s.box, kBoxMargin);
    s.lightBox = s.box;
    WidenBox(s.lightBox, kLightBoxMargin);
    s.center = Vec3{(s.box.minX + s.box.maxX) * 0.5f, (s.box.minY + s.box.maxY) * 0.5f,
                    (s.box.minZ + s.box.maxZ) * 0.5f};
    // The radius is half the box diagonal.
    s.radius = Length3(s.box.maxX - s.box.minX, s.box.maxY - s.box.minY,
                       s.box.maxZ - s.box.minZ) * 0.5f;
}

void CalcGroupBounds(Sector& s, int32_t g) {
    if (g < 0 || g >= kSectorGroupSlots) return;
    SectorGroup& group = s.groups[g];
    group.localCenter = Vec3{0.0f, 0.0f, 0.0f};
    group.center = Vec3{0.0f, 0.0f, 0.0f};
    // Defaults are set before the empty-group return, so a group without vertices gets centre 0
    // and extent 8, unscaled.
    group.extent = kMinGroupExtent;
    if (group.vertexCount <= 0 || !group.vertices) return;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < group.vertexCount; ++i) {
        Vec3 d, local;
        // The local centre is the mean of each vertex minus basePosition, turned by baseMatrix.
        Vec3Sub(s.positions[group.vertices[i]], d, group.basePosition);
        Mat3Transform(group.baseMatrix, local, d);
        Vec3Add(sum, sum, local);
    }
    Vec3DivScalar(sum, group.localCenter, float(group.vertexCount));
    Vec3 turned;
    // The centre goes back to world space through the transposed current matrix plus the current
    // position; at build time these equal the base ones set by BuildGroups.
    Mat3TransformTransposed(group.matrix, turned, group.localCenter);
    Vec3Add(turned, group.center, group.position);
    float extent = 0.0f;
    // The extent is the largest absolute local coordinate of any vertex around the centre, floored
    // at 8 and scaled by 1.41, e.g. 100 becomes 141.
    for (int32_t i = 0; i < group.vertexCount; ++i) {
        Vec3 d, local;
        Vec3Sub(s.positions[group.vertices[i]], d, group.center);
        Mat3Transform(group.baseMatrix, local, d);
        for (float component : {local.x, local.y, local.z})
            if (std::fabs(component) > extent) extent = std::fabs(component);
    }
    if (extent < kMinGroupExtent) extent = kMinGroupExtent;
    group.extent = extent * kGroupExtentScale;
}

void CalcGroupBox(const Sector& s, SectorGroup& group) {
    group.box = kEmptySectorBox;
    if (!s.positions) return;
    // Vertex numbers at or above vertexCount are skipped; null positions or a null vertex list
    // leave the empty box.
    for (int32_t i = 0; i < group.vertexCount && group.vertices; ++i) {
        const uint16_t v = group.vertices[i];
        if (v < s.vertexCount) BoxAddPoint(group.box, s.positions[v].x, s.positions[v].y, s.positions[v].z);
    }
}

void CreateSubsectors(Sector& s) {
    // Sizes come from the widened box, so the margins count toward the cell counts.
    const float sizeX = s.box.maxX - s.box.minX;
    const float sizeY = s.box.maxY - s.box.minY;
    const float sizeZ = s.box.maxZ - s.box.minZ;
    int32_t nx = 1, ny = 1, nz = 1;
    // A sector flagged kSectorNoSubsectorSplit, or RenderVars.subsectors at 0, gets one cell
    // covering the whole box.
    if (!(s.flags & kSectorNoSubsectorSplit) && RenderVars.subsectors) {
        nx = CellsAlong(sizeX, kMaxCellsXZ);
        ny = CellsAlong(sizeY, kMaxCellsY);
        nz = CellsAlong(sizeZ, kMaxCellsXZ);
    }
    // Example: a box 5000 wide gives 3 cells of about 1666.7 each along x.
    s.cellSize = Vec3{sizeX / float(nx), sizeY / float(ny), sizeZ / float(nz)};
    s.cellCount = Vec3{float(nx), float(ny), float(nz)};
    s.subsectorCount = nx * ny * nz;
    printlogf("Creating subsectors in %s: %d\n", s.name, s.subsectorCount);
    s.moved = 0;
    s.turned = 0;
    for (int32_t iy = 0; iy < ny; ++iy)
        for (int32_t iz = 0; iz < nz; ++iz)
            for (int32_t ix = 0; ix < nx; ++ix) {
                // Cells are numbered with y slowest, then z, then x.
                const int32_t index = iy * nx * nz + iz * nx + ix;
                Subsector& sub = s.subsectors[index];
                // Each cell box is widened by 0.5 on every side, so neighbouring cells overlap by
                // one unit.
                sub.box.minX = s.box.minX + s.cellSize.x * float(ix) - 0.5f;
                sub.box.maxX = s.box.minX + s.cellSize.x * float(ix + 1) + 0.5f;
                sub.box.minY = s.box.minY + s.cellSize.y * float(iy) - 0.5f;
                sub.box.maxY = s.box.minY + s.cellSize.y * float(iy + 1) + 0.5f;
                sub.box.minZ = s.box.minZ + s.cellSize.z * float(iz) - 0.5f;
                sub.box.maxZ = s.box.minZ + s.cellSize.z * float(iz + 1) + 0.5f;
                sub.center = Vec3{(sub.box.minX + sub.box.maxX) * 0.5f,
                                  (sub.box.minY + sub.box.maxY) * 0.5f,
                                  (sub.box.minZ + sub.box.maxZ) * 0.5f};
                SplitSubsectors(s, index);
            }
}

void SplitSubsectors(Sector& s, int32_t index) {
    if (index < 0 || index >= kMaxSubsectors) return;
    Subsector& sub = s.subsectors[index];
    // The near box reaches 512 past the cell in x and z, and in y from 512 below the sector's
    // bottom to 512 above the cell's top, so it holds everything below the cell.
    SectorBox near = sub.box;
    near.minX -= 512.0f, near.maxX += 512.0f;
    near.minZ -= 512.0f, near.maxZ += 512.0f;
    near.minY = s.box.minY - 512.0f;
    near.maxY = sub.box.maxY + 512.0f;
    // The far box is another 1024 wider in x and z and 1024 higher.
    SectorBox far = near;
    far.minX -= 1024.0f, far.maxX += 1024.0f;
    far.minZ -= 1024.0f, far.maxZ += 1024.0f;
    far.maxY += 1024.0f;

    int32_t faces = 0;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const SectorFace& face = s.faces[f];
        // Only faces of the fixed group 0 go into subsectors.
        if (FaceGroup(face.flags) != 0) continue;
        const float radius = s.faceCenters[f][3];
        // A face with radius above 3000 is in every cell; one below 612 needs a corner in the near
        // box, any other a corner in the far box.
        bool take = radius > 3000.0f;
        if (!take) {
            const SectorBox& test = radius < 612.0f ? near : far;
            for (int k = 0; k < 4 && !take; ++k) take = BoxHolds(test, Corner(s, face, k));
        }
        if (take) ListScratch[faces++] = uint16_t(f);
    }
    sub.faceCount = faces;
    ReplaceList(sub.faces, ListScratch, faces);

    std::memset(Marks, 0, size_t(s.vertexCount));
    int32_t vertices = 0;
    // This vertex list follows first appearance among the cell's faces, not index order as the
    // group lists do.
    for (int32_t i = 0; i < faces; ++i)
        for (uint16_t v : s.faces[sub.faces[i]].corners)
            if (!Marks[v]) {
                Marks[v] = 1;
                ListScratch[vertices++] = v;
            }
    sub.vertexCount = vertices;
    ReplaceList(sub.vertices, ListScratch, vertices);
}

void CheckSectorShadowMap(int32_t index) {
    if (index < 0 || index >= kMaxSectors) return;
    Sector& s = Sectors[index];
    // Runs only for a sector with fallback set.
    if (!s.fallback) return;
    int32_t reference = -1;
    // The reference is the first face with kFaceLightMapReference in its face word.
    for (int32_t f = 0; f < s.faceCount && reference < 0; ++f)
        if (s.faceWords[f] & kFaceLightMapReference) reference = f;
    // After the read a face's light map is a record from 1 on, or 0 for none.
    if (reference < 0 || s.lightMapNumbers[reference] <= 0) {
        printlogf("Shadow map error in sector: %s", s.name);
        return;
    }
    auto constantUv = [](int32_t map, float border, float& u, float& v) {
        const TextureImage& image = SectorLightMaps.maps[map];
        // The constant UV is (size - border) / size on each axis, e.g. width 64 and border 4 give
        // 60 / 64 = 0.9375; a zero size gives 0.
        u = image.width > 0 ? float(image.width - border) / float(image.width) : 0.0f;
        v = image.height > 0 ? float(image.height - border) / float(image.height) : 0.0f;
    };
    int32_t current = s.lightMapNumbers[reference];
    float u, v;
    constantUv(current, 4.0f, u, v);
    // Faces without a map take the most recent nonzero map seen in face order, or the reference
    // map before any; a change of map recomputes the UV with border 3 instead of 4.
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const int32_t map = s.lightMapNumbers[f];
        if (map == 0) {
            s.lightMapNumbers[f] = current;
            for (int k = 0; k < 4; ++k) {
                // Slots 0..3 of a face's UVs hold u for the four corners, slots 4..7 hold v.
                s.lightMapUvs[f][k] = u;
                s.lightMapUvs[f][4 + k] = v;
            }
        } else if (map != current) {
            current = map;
            constantUv(current, 3.0f, u, v);
        }
    }
}
