/*
 * Computes a boolean of two meshes A and B into `result`, working in the meshes' own work arrays
 * and stopping at the first error, which is left in result.errorCode. MeshBoolean lists the faces
 * and edges of each mesh that lie near the other mesh's centre, moving B a little when a vertex
 * sits exactly in a face plane of the other mesh. It then crosses each mesh's candidate edges with
 * the other's candidate faces, recording every crossing once in both meshes' point tables and
 * adding twin vertices there. Next it splits the hit faces and flood-fills the inside marks of
 * each mesh from faces on the cut. Finally it builds the result through index maps and checks its
 * faces and edges. Mode 4 only merges the kept faces of both meshes; mode 2 keeps A's faces that
 * are not inside plus B's inside faces turned inside out, joined along the cut; every other mode
 * merges kept faces.
 */
#include "core/mesh_boolean.h"

#include <cmath>
#include <cstring>

#include "core/halt.h"
#include "core/mesh_ops.h"
#include "core/vec3_values.h"

namespace {

using namespace vec3;

// Squared weld distance: points closer than 0.01 units (0.01 squared is 0.0001) count as one
// point, both when an intersection point is looked up and when a hit near a face corner is kept
// off that face's sides.
constexpr float WeldDistanceSq = 0.0001f;
// A hit this near a side of the face it crossed lies on that side: float rounding cannot tell
// the two apart.
constexpr float SideSnapDistanceSq = 1e-6f;
// The point, face and edge indices of the operation are stored in 16 bits.
constexpr uint32_t Max16BitRoom = 0xFFFE;

// `old` is the statistics a still-allocated array came from.
template <class T>
void AllocWork(MemoryStats* old, MemoryStats& stats, T*& array, uint32_t count,
               uint32_t perElement = 1) {
    // The old block is released only when its statistics are known; with a null `old`, as
    // BoolMeshCopy passes after clearing the pointers, the pointer is simply replaced.
    if (array && old) MemFree(*old, array);
    // The byte count is computed in size_t, so count * perElement * sizeof(T) cannot wrap at 32
    // bits; a refusal halts the program instead of returning null.
    array = static_cast<T*>(AllocOrHalt(stats, size_t(count) * perElement * sizeof(T)));
}

// The work arrays of a boolean mesh for its current counts.
void AllocWorkArrays(BoolMesh& mesh, MemoryStats* old, MemoryStats& stats) {
    // faceSides holds eight words per face: words 0-3 are the edge indices of the face's sides, as
    // BoolMeshSetFaceSides fills them, and words 4-7 travel along unchanged when AppendFace copies
    // a face.
    AllocWork(old, stats, mesh.faceSides, mesh.faceCount, 8);
    // The pair table is sized exactly to BoolPairTableSize entries, so it is freed and allocated
    // apart from AllocWork, and a refusal halts with the same message AllocOrHalt uses.
    // TwinCutEdge reads it as row p, column q, each entry an edge index plus one, with 0 for no
    // edge.
    if (mesh.pairTable && old) MemFree(*old, mesh.pairTable);
    mesh.pairTable =
        static_cast<uint16_t*>(MemAllocExact(stats, BoolPairTableSize * sizeof(uint16_t)));
    if (!mesh.pairTable) AbnormalHalt("Memory allocation error");
    // twinVertex and pointOfVertex hold one 16-bit word per vertex and faceMarks one 32-bit word
    // per face; WorkArraysFit checks their room with exactly these element sizes.
    AllocWork(old, stats, mesh.twinVertex, mesh.vertexCount);
    AllocWork(old, stats, mesh.pointOfVertex, mesh.vertexCount);
    AllocWork(old, stats, mesh.faceMarks, mesh.faceCount);
}

// MemFree ignores null, so a work array that was never allocated is passed through it without
// effect; clearing the pointer keeps a later BoolMeshFree from releasing the block a second time.
template <class T>
void ReleaseWork(MemoryStats& stats, T*& array) {
    MemFree(stats, array);
    array = nullptr;
}

// The quad test reads the operation's own BoolFaceQuad mark in faceMarks, not faceFlags;
// ListCandidateFaces keeps that bit while clearing the others, and AppendFace carries it into the
// result.
bool IsQuad(const BoolMesh& mesh, uint32_t face) { return mesh.faceMarks[face] & BoolFaceQuad; }

// Elements of a per-vertex or per-face work array.
uint32_t WorkRoom(const void* array, size_t elementBytes) {
    // The room comes from the block's accounted size; for example a 1024-byte block of 4-byte face
    // marks has room for 256 faces.
    return array ? uint32_t(MemBlockSize(array) / elementBytes) : 0;
}

// The mesh and its work arrays can hold every index the operation stores.
bool WorkArraysFit(const BoolMesh& mesh) {
    const uint32_t v = mesh.vertexCount, f = mesh.faceCount, e = mesh.edgeCount;
    // Every array the operation reads or writes must exist; if any is missing the mesh is unfit
    // and MeshBoolean reports BoolErrorLimit before intersecting anything.
    if (!mesh.faces || !mesh.positions || !mesh.faceNormals || !mesh.edges || !mesh.edgeFlags ||
        !mesh.vertexFlags || !mesh.faceMarks || !mesh.faceSides || !mesh.pointOfVertex ||
        !mesh.twinVertex || !mesh.pairTable || !mesh.faceTripleA) {
        return false;
    }
    // The room itself, not just the count, must stay at or below 0xFFFE: vertices, faces and edges
    // are added up to the room and their indices are kept in 16-bit fields, so a large room is
    // refused even when the counts are small.
    if (MeshVertexRoom(mesh) > Max16BitRoom || MeshEdgeRoom(mesh) > Max16BitRoom ||
        MeshFaceRoom(mesh) > Max16BitRoom) {
        return false;
    }
    // Each count must fit its arrays, and every per-vertex or per-face work array needs at least
    // the room of the main arrays, since the operation adds elements up to that room. A faceSides
    // element is 32 bytes (eight words), a face mark 4 bytes, and a twin or point link 2 bytes.
    return v <= MeshVertexRoom(mesh) && f <= MeshFaceRoom(mesh) && e <= MeshEdgeRoom(mesh) &&
           WorkRoom(mesh.faceMarks, 4) >= MeshFaceRoom(mesh) &&
           WorkRoom(mesh.faceSides, 32) >= MeshFaceRoom(mesh) &&
           WorkRoom(mesh.pointOfVertex, 2) >= MeshVertexRoom(mesh) &&
           WorkRoom(mesh.twinVertex, 2) >= MeshVertexRoom(mesh) &&
           WorkRoom(mesh.pairTable, 2) >= BoolPairTableSize;
}

// ---------------------------------------------------------------------------------------------
// Intersections

// Adds a vertex at `position` made for point `point` of the mesh's table.
uint32_t AddIntersectionVertex(BoolMesh& mesh, const Vec3& position, uint32_t group,
                               uint32_t point) {
    // A full mesh gives MeshNoIndex back at once and nothing else is written, so the caller can
    // report BoolErrorLimit.
    const uint32_t v = MeshAddVertex(mesh, position);
    if (v == MeshNoIndex) return v;
    // The flags are assigned, not combined: a new intersection vertex starts with only the
    // intersection mark.
    mesh.vertexFlags[v] = BoolVertexIntersection;
    if (mesh.vertexGroups) mesh.vertexGroups[v] = group;
    // pointOfVertex and pointVertex link the new vertex and its table point in both directions;
    // the twin starts as none and IntersectMeshes sets it once the other mesh gets its vertex for
    // the same point.
    mesh.pointOfVertex[v] = uint16_t(point);
    mesh.twinVertex[v] = BoolNone16;
    mesh.pointVertex[point] = uint16_t(v);
    return v;
}

// Writes a plain crossing (kind 0) into one mesh's point table: its position, the crossing edge of
// p and the face of q, both as 16-bit indices, and the meshes they belong to. IntersectMeshes
// writes the same record into both meshes' tables, each at that table's own pointCount.
void WritePoint(BoolMesh& table, uint32_t index, const Vec3& h, uint32_t edge, uint32_t face,
                const BoolMesh& p, const BoolMesh& q) {
    table.pointKind[index] = 0;
    table.pointPosition[index] = h;
    table.pointEdge[index] = uint16_t(edge);
    table.pointOther[index] = uint16_t(face);
    table.pointEdgeOwner[index] = &p;
    table.pointOtherOwner[index] = &q;
}

// How far the knife moves, per attempt, off a contact with the other mesh's face planes.
constexpr float kContactShift = 0.05f;
// B is shifted at most this many times; attempts 1 to 4 move it by 0.05, 0.10, 0.15 and 0.20 in x,
// so up to 0.5 in x when all four are taken.
constexpr int kContactShifts = 4;

// True when a candidate vertex of `p` lies exactly in the plane of a candidate face of `q`
// (the plane distance the segment test measures is 0).
bool ExactContact(const BoolMesh& p, const BoolMesh& q) {
    // Only candidate vertices of p and the listed candidate faces of q are tested; the inner bound
    // also stops at BoolMaxCandidates because an overflowing list leaves its count one past the
    // table.
    for (uint32_t v = 0; v < p.vertexCount; ++v) {
        if (!(p.vertexFlags[v] & BoolVertexCandidate)) continue;
        for (uint32_t i = 0; i < q.candidateFaceCount && i < BoolMaxCandidates; ++i) {
            const uint32_t f = q.candidateFaces[i];
            // The distance is measured from corner 0 of the face along its stored normal, and only
            // an exact zero counts, so a vertex a tiny amount off the plane is no contact.
            const float d = Dot(Sub(p.positions[v], q.positions[q.faces[f].corner[0]]), q.faceNormals[f]);
            if (d == 0.0f) return true;
        }
    }
    return false;
}

// Quads and triangles take different hit tests, each given the face's stored normal; the caller
// sets the hit record's start and end before the call and reads hitPoint, startDist and endDist
// after a hit.
bool TestEdgeAgainstFace(HitRecord& hit, const BoolMesh& q, uint32_t f) {
    const uint32_t* c = q.faces[f].corner;
    const Vec3* pos = q.positions;
    if (IsQuad(q, f)) {
        return HitRecordTestQuadN(hit, pos[c[0]], pos[c[1]], pos[c[2]], pos[c[3]], q.faceNormals[f]);
    }
    return HitRecordTestTriangleN(hit, pos[c[0]], pos[c[1]], pos[c[2]], q.faceNormals[f]);
}

// The side of q's face f that passes within SideSnapDistanceSq of h away from its corners, as
// an edge index; MeshNoIndex for none (the nearest side when several qualify).
uint32_t SideThroughHit(const BoolMesh& q, uint32_t f, const Vec3& h) {
    const uint32_t* c = q.faces[f].corner;
    // Sides run from corner s to corner s+1, wrapping, so a triangle has three sides and never
    // uses its repeated fourth corner.
    const uint32_t k = IsQuad(q, f) ? 4 : 3;
    uint32_t side = MeshNoIndex;
    float best = SideSnapDistanceSq;
    for (uint32_t s = 0; s < k; ++s) {
        const Vec3& s0 = q.positions[c[s]];
        const Vec3& s1 = q.positions[c[(s + 1) % k]];
        const Vec3 d = Sub(s1, s0);
        const float lengthSq = Vec3LengthSq(d);
        // A side of zero length is skipped, which also keeps the division below from dividing by
        // zero.
        if (lengthSq <= 0.0f) continue;
        // A hit within the weld distance of a side's end is a corner hit, not a side hit, so that
        // side is passed over.
        if (Vec3LengthSq(Sub(h, s0)) < WeldDistanceSq || Vec3LengthSq(Sub(h, s1)) < WeldDistanceSq) {
            continue;
        }
        // t is the position of h projected onto the side, and only 0 < t < 1 qualifies. For
        // example, with a side from (0,0,0) to (2,0,0) and h = (1, 0.0005, 0): t = 0.5, the foot
        // is (1,0,0), and distSq = 2.5e-7 is within 1e-6, so the side qualifies.
        const float t = Dot(Sub(h, s0), d) / lengthSq;
        if (t <= 0.0f || t >= 1.0f) continue;
        const Vec3 foot{s0.x + d.x * t, s0.y + d.y * t, s0.z + d.z * t};
        const float distSq = Vec3LengthSq(Sub(h, foot));
        // Side word s of the face names its edge; an unset word (0xFFFFFFFF) or an index at or
        // past edgeCount is never returned.
        const uint32_t edge = q.faceSides[size_t(f) * 8 + s];
        // Because best starts at the snap distance and the test is <=, a side counts only when it
        // lies within that distance, and a later side replaces an earlier one when it is at least
        // as near.
        if (distSq <= best && edge < q.edgeCount) {
            best = distSq;
            side = edge;
        }
    }
    return side;
}

// Edges of p against faces of q; the first error ends the pass.
uint8_t IntersectMeshes(BoolMesh& result, BoolMesh& p, BoolMesh& q, bool secondPass) {
    // The result mesh's hit record serves as scratch for every edge-face test of both passes.
    HitRecord& hit = result.hit;
    // Every candidate edge of p is tested against every candidate face of q, so the work grows
    // with the product of the two list lengths.
    for (uint32_t ci = 0; ci < p.candidateEdgeCount; ++ci) {
        const uint32_t e = p.candidateEdges[ci];
        const uint32_t a = p.edges[e].a, b = p.edges[e].b;
        for (uint32_t cf = 0; cf < q.candidateFaceCount; ++cf) {
            const uint32_t f = q.candidateFaces[cf];
            // Start and end are set again before each test, so every face sees the edge in the
            // same direction, from end a to end b.
            hit.start = p.positions[a];
            hit.end = p.positions[b];
            if (!TestEdgeAgainstFace(hit, q, f)) continue;
            const Vec3 h = hit.hitPoint;
            const float d0 = hit.startDist, d1 = hit.endDist;
            // Both ends of the edge and all four corner slots of the face (a triangle's third
            // corner twice) get the hit mark; ListHitFaces later picks the faces to split by these
            // marks alone.
            p.vertexFlags[a] |= BoolVertexHit;
            p.vertexFlags[b] |= BoolVertexHit;
            for (const uint32_t corner : q.faces[f].corner) q.vertexFlags[corner] |= BoolVertexHit;

            // FindIntersectionPoint returns the index plus one, with 0 for none, so a point found
            // at index 0 still counts as found.
            if (const uint32_t found = FindIntersectionPoint(p, h)) {
                const uint32_t i = found - 1;
                // In the first pass every table face belongs to q, so this rewrite happens only in
                // the second pass. There it finds a point the first pass recorded on a face of
                // this p, and the point becomes where two edges meet (kind 1): the other mesh's
                // edge moves to pointOther and p's edge e becomes pointEdge.
                if (p.pointOtherOwner[i] == &p) {
                    p.pointOther[i] = p.pointEdge[i];
                    p.pointEdge[i] = uint16_t(e);
                    p.pointEdgeOwner[i] = &p;
                    p.pointOtherOwner[i] = &q;
                    p.pointKind[i] = 1;
                    // The same point also sits in q's table, where the first pass wrote it with
                    // its face in this p; there the face index is replaced by edge e and the kind
                    // set to 1, so both tables describe the point alike.
                    if (secondPass) {
                        if (const uint32_t inQ = FindIntersectionPoint(q, h)) {
                            if (q.pointOtherOwner[inQ - 1] == &p) {
                                q.pointOther[inQ - 1] = uint16_t(e);
                                q.pointKind[inQ - 1] = 1;
                            }
                        }
                    }
                }
                // A point already in the table gets no second vertex in either mesh.
                continue;
            }

            // Both tables need room, since the record goes into both of them.
            if (p.pointCount >= BoolMaxPoints || q.pointCount >= BoolMaxPoints) return BoolErrorLimit;
            WritePoint(p, p.pointCount, h, e, f, p, q);
            WritePoint(q, q.pointCount, h, e, f, p, q);
            // A hit on a side of the face (within rounding) is where the edge meets that side:
            // both faces along the side must see the point, and the pass of q's edges may miss
            // it when the side's crossing rounds to just outside both of p's faces at e.
            if (const uint32_t side = SideThroughHit(q, f, h); side != MeshNoIndex) {
                // In q's table the roles swap: q's side becomes the edge and p's edge e the other
                // element, with owners to match, the same form the second pass's rewrite gives.
                p.pointKind[p.pointCount] = 1;
                p.pointOther[p.pointCount] = uint16_t(side);
                q.pointKind[q.pointCount] = 1;
                q.pointEdge[q.pointCount] = uint16_t(side);
                q.pointEdgeOwner[q.pointCount] = &q;
                q.pointOther[q.pointCount] = uint16_t(e);
                q.pointOtherOwner[q.pointCount] = &p;
            }
            // The group of the strictly nearest of the face's first three corners; a tie goes
            // to the later corner.
            uint32_t group = 0;
            // Worked case: corner distances 4, 1 and 1 keep corner 0 first, then corner 1 (1 <=
            // 4), then corner 2 (1 <= 1), so corner 2's group is taken.
            float best = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const uint32_t corner = q.faces[f].corner[k];
                const float distSq = Vec3LengthSq(Sub(q.positions[corner], h));
                if (k == 0 || distSq <= best) {
                    best = distSq;
                    // Without vertexGroups the group is 0.
                    group = q.vertexGroups ? q.vertexGroups[corner] : 0;
                }
            }
            // q always gets a vertex for a new point, numbered by q's table index before the count
            // is raised.
            const uint32_t qv = AddIntersectionVertex(q, h, group, q.pointCount);
            if (qv == MeshNoIndex) return BoolErrorLimit;
            ++q.pointCount;

            // d0 and d1 are the distances of the edge's ends from the face plane as the hit test
            // reports them; when both are nonzero the crossing lies strictly between the ends, so
            // p gets its own vertex there and the two vertices are made twins.
            if (d0 != 0.0f && d1 != 0.0f) {
                // p's new vertex takes the group of the end nearer the plane: with d0 = 3 and d1 =
                // -1, |d1| <= |d0| picks b; a tie also picks b.
                const uint32_t end = std::fabs(d1) <= std::fabs(d0) ? b : a;
                const uint32_t pGroup = p.vertexGroups ? p.vertexGroups[end] : 0;
                const uint32_t pv = AddIntersectionVertex(p, h, pGroup, p.pointCount);
                if (pv == MeshNoIndex) return BoolErrorLimit;
                ++p.pointCount;
                p.twinVertex[pv] = uint16_t(qv);
                q.twinVertex[qv] = uint16_t(pv);
            } else {
                // An end of the edge lies exactly in the face's plane: its own mesh gets no
                // vertex and no point there, so no cut edge of that mesh can end at it and the
                // cut cannot be closed. The weld is recorded and the operation stops.
                const uint32_t end = d0 == 0.0f ? a : b;
                // Only the weld of the edge end to q's vertex is recorded; p's point count does
                // not advance and the error ends both passes.
                p.twinVertex[end] = uint16_t(qv);
                q.twinVertex[qv] = uint16_t(end);
                return BoolErrorContact;
            }
        }
    }
    // 0 is the no-error result that MeshBoolean tests for.
    return 0;
}

// A candidate face counts as hit when any corner carries the hit mark from IntersectMeshes; such
// faces are marked and listed, and once the list holds BoolMaxCandidates another hit face ends the
// pass with BoolErrorLimit.
uint8_t ListHitFaces(BoolMesh& mesh) {
    mesh.hitFaceCount = 0;
    for (uint32_t i = 0; i < mesh.candidateFaceCount; ++i) {
        const uint32_t f = mesh.candidateFaces[i];
        bool hit = false;
        for (const uint32_t corner : mesh.faces[f].corner) {
            if (mesh.vertexFlags[corner] & BoolVertexHit) hit = true;
        }
        if (!hit) continue;
        if (mesh.hitFaceCount >= BoolMaxCandidates) return BoolErrorLimit;
        mesh.faceMarks[f] |= BoolFaceHit;
        mesh.hitFaces[mesh.hitFaceCount++] = f;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Merge

// Scratch index maps of one merge, from the result's statistics.
struct MergeMaps {
    // The maps return to these statistics in the destructor, the ones they were drawn from.
    MemoryStats* stats = nullptr;
    // Each map gives, for an element of a or b, its index in the result, or -1 while it has none.
    int32_t* vertexA = nullptr;
    int32_t* vertexB = nullptr;
    int32_t* faceA = nullptr;
    int32_t* faceB = nullptr;
    int32_t* edgeA = nullptr;
    int32_t* edgeB = nullptr;

    // The maps are sized by the meshes' counts at construction, one entry per vertex, face and
    // edge of each mesh.
    MergeMaps(MemoryStats& s, const BoolMesh& a, const BoolMesh& b) : stats(&s) {
        vertexA = Make(a.vertexCount);
        vertexB = Make(b.vertexCount);
        faceA = Make(a.faceCount);
        faceB = Make(b.faceCount);
        edgeA = Make(a.edgeCount);
        edgeB = Make(b.edgeCount);
    }
    // The destructor releases every map on every way out of a merge, including the early error
    // returns.
    ~MergeMaps() {
        for (int32_t* map : {vertexA, vertexB, faceA, faceB, edgeA, edgeB}) MemFree(*stats, map);
    }
    // Copying is refused so that no two MergeMaps free the same maps.
    MergeMaps(const MergeMaps&) = delete;
    MergeMaps& operator=(const MergeMaps&) = delete;

    int32_t* Make(uint32_t count) {
        // AllocOrHalt halts on refusal, so Make never returns null; every entry starts at -1,
        // meaning unmapped.
        auto* map = static_cast<int32_t*>(AllocOrHalt(*stats, size_t(count) * sizeof(int32_t)));
        for (uint32_t i = 0; i < count; ++i) map[i] = -1;
        return map;
    }
};

// Copies the position and, when both meshes have groups, the vertex's group; the flags start
// clear. `mapped` is written only on success, and false means the result is full.
bool AppendVertex(BoolMesh& result, const BoolMesh& source, uint32_t v, int32_t& mapped) {
    const uint32_t index = MeshAddVertex(result, source.positions[v]);
    if (index == MeshNoIndex) return false;
    result.vertexFlags[index] = 0;
    if (result.vertexGroups) result.vertexGroups[index] = source.vertexGroups ? source.vertexGroups[v] : 0;
    mapped = int32_t(index);
    return true;
}

// Copies a face with remapped corners; `reverse` turns it inside out. Sides are copied in the
// matching order and remapped later.
uint8_t AppendFace(BoolMesh& result, const BoolMesh& source, uint32_t f, const int32_t* vertexMap,
                   bool reverse) {
    const uint32_t* c = source.faces[f].corner;
    const bool quad = IsQuad(source, f);
    int order[4] = {0, 1, 2, 3};
    int sideOrder[4] = {0, 1, 2, 3};
    // Reversing a quad takes corners 3, 2, 1, 0. New side 0 then joins old corners 3 and 2, which
    // is old side 2; new side 1 joins 2 and 1 (old side 1); new side 2 joins 1 and 0 (old side 0);
    // and new side 3 joins 0 and 3 (old side 3).
    if (reverse && quad) {
        const int o[4] = {3, 2, 1, 0}, s[4] = {2, 1, 0, 3};
        std::memcpy(order, o, sizeof o);
        std::memcpy(sideOrder, s, sizeof s);
    } else if (reverse) {
        const int o[4] = {2, 1, 0, 0}, s[4] = {1, 0, 2, 2};
        std::memcpy(order, o, sizeof o);
        std::memcpy(sideOrder, s, sizeof s);
    }
    uint32_t corners[4];
    for (int k = 0; k < 4; ++k) {
        // Every corner must already be in the result; an unmapped one, a vertex the merge left
        // out, fails with BoolErrorContact before anything of the face is added.
        const int32_t mapped = vertexMap[c[order[k]]];
        if (mapped < 0) return BoolErrorContact;
        corners[k] = uint32_t(mapped);
    }
    const uint32_t index = MeshAddFace(result, corners[0], corners[1], corners[2], corners[3]);
    if (index == MeshNoIndex) return BoolErrorLimit;
    // Turning the face over flips the normal along with the winding, so the corners still run
    // clockwise as seen from the side the normal faces.
    Vec3 normal = source.faceNormals[f];
    if (reverse) normal = Vec3{-normal.x, -normal.y, -normal.z};
    result.faceNormals[index] = normal;
    // faceFlags is copied whole when the source has it; otherwise it is rebuilt from the quad
    // mark.
    result.faceFlags[index] = source.faceFlags ? source.faceFlags[f] : (quad ? MeshFaceQuad : 0);
    // Only the quad and fixed marks carry over; marks such as inside or hit start clear on the
    // result's face.
    result.faceMarks[index] = source.faceMarks[f] & (BoolFaceQuad | BoolFaceFixed);
    if (result.faceTextureIndex) {
        result.faceTextureIndex[index] = source.faceTextureIndex ? source.faceTextureIndex[f] : 0;
    }
    // Only texture layer 0's UVs are copied, taken in the new corner order so each u (words 0-3)
    // and v (words 4-7) stays with its vertex.
    if (result.layerUvs[0]) {
        float* uv = result.layerUvs[0] + size_t(index) * 8;
        const float* from = source.layerUvs[0] ? source.layerUvs[0] + size_t(f) * 8 : nullptr;
        for (int k = 0; k < 4; ++k) {
            uv[k] = from ? from[order[k]] : 0.0f;
            uv[4 + k] = from ? from[4 + order[k]] : 0.0f;
        }
    }
    // The side words still hold source edge indices at this point; RemapSides turns them into
    // result edges once the edges are added.
    uint32_t* sides = result.faceSides + size_t(index) * 8;
    const uint32_t* fromSides = source.faceSides + size_t(f) * 8;
    for (int k = 0; k < 4; ++k) sides[k] = fromSides[sideOrder[k]];
    for (int k = 4; k < 8; ++k) sides[k] = fromSides[k];
    return 0;
}

// Errors 16 and 8 for an edge naming a face beyond its mesh's face count.
uint8_t CheckEdgeFaces(const BoolMesh& source, const MeshEdge& edge) {
    // Which of the two codes is returned depends on whether the edge has a second face, not on
    // which face is out of range; a negative face1 is not checked.
    const bool two = edge.face2 >= 0;
    const bool beyond = (edge.face1 >= 0 && uint32_t(edge.face1) >= source.faceCount) ||
                        (two && uint32_t(edge.face2) >= source.faceCount);
    if (!beyond) return 0;
    return two ? BoolErrorTwoFaceRange : BoolErrorOneFaceRange;
}

// A face reference through the face map: -1 stays -1; a face without a result index fails.
bool MapFace(int32_t face, const int32_t* faceMap, int32_t& out) {
    if (face < 0) {
        out = -1;
        return true;
    }
    // The map is indexed without a range check, so callers run CheckEdgeFaces on the edge first.
    out = faceMap[face];
    return out >= 0;
}

// Maps the edge's ends through the vertex map and takes faces already mapped by the caller; it
// keeps the normal and only the BoolEdgeCarried flag, so ValidateBooleanResult can later pass over
// carried edges.
uint8_t AppendEdge(BoolMesh& result, const MeshEdge& edge, uint32_t flags,
                   const int32_t* vertexMap, int32_t face1, int32_t face2, int32_t& mapped) {
    const int32_t a = vertexMap[edge.a], b = vertexMap[edge.b];
    if (a < 0 || b < 0) return BoolErrorContact;
    const uint32_t index = MeshAddEdge(result, uint32_t(a), uint32_t(b), face1, face2);
    if (index == MeshNoIndex) return BoolErrorLimit;
    result.edges[index].normal = edge.normal;
    result.edgeFlags[index] = flags & BoolEdgeCarried;
    mapped = int32_t(index);
    return 0;
}

// Remaps the side words of the faces added from `source` (result faces first .. first+count).
uint8_t RemapSides(BoolMesh& result, uint32_t first, uint32_t count, const BoolMesh& source,
                   const int32_t* edgeMap) {
    // Each of the four side words must name an edge of `source` that reached the result; an unset
    // side or a dropped edge fails with BoolErrorContact. A triangle's fourth word equals its
    // third and maps the same way.
    for (uint32_t f = first; f < first + count; ++f) {
        uint32_t* sides = result.faceSides + size_t(f) * 8;
        for (int k = 0; k < 4; ++k) {
            if (sides[k] >= source.edgeCount || edgeMap[sides[k]] < 0) return BoolErrorContact;
            sides[k] = uint32_t(edgeMap[sides[k]]);
        }
    }
    return 0;
}

// The cut edge of `other` joining the twins of edge's ends, through other's pair table; -1
// when there is none.
int32_t TwinCutEdge(const BoolMesh& mesh, const MeshEdge& edge, const BoolMesh& other) {
    // Both ends must have twins inside `other`'s vertex range, or there is no twin edge.
    const uint16_t t0 = mesh.twinVertex[edge.a], t1 = mesh.twinVertex[edge.b];
    if (t0 >= other.vertexCount || t1 >= other.vertexCount) return -1;
    // The twins' point indices pick row p and column q of a table pointCount wide: with 5 points,
    // points 2 and 3 read entry 2 * 5 + 3 = 13.
    const uint32_t p = other.pointOfVertex[t0], q = other.pointOfVertex[t1];
    if (p >= other.pointCount || q >= other.pointCount) return -1;
    const uint32_t entry = other.pairTable[p * other.pointCount + q];
    // The entry holds an edge index plus one; zero is tested first, so entry - 1 cannot wrap.
    if (entry == 0 || entry - 1 >= other.edgeCount) return -1;
    return int32_t(entry - 1);
}

// A negative or out-of-range face is never inside.
bool FaceInside(const BoolMesh& mesh, int32_t face) {
    return face >= 0 && uint32_t(face) < mesh.faceCount && (mesh.faceMarks[face] & BoolFaceInside);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

void BoolMeshInit(BoolMesh& mesh) { std::memset(static_cast<void*>(&mesh), 0, sizeof mesh); }

// The old statistics are captured before MeshAlloc records the new ones, so the work arrays are
// released through the statistics they came from.
void BoolMeshAlloc(BoolMesh& mesh, MemoryStats& stats, uint32_t flags) {
    MemoryStats* const old = mesh.memory;
    MeshAlloc(mesh, stats, flags);
    AllocWorkArrays(mesh, old, stats);
}

// A mesh that was never allocated has nothing to release; the statistics are taken before MeshFree
// so the work arrays return to the same ones.
void BoolMeshFree(BoolMesh& mesh) {
    if (!mesh.memory) return;
    MemoryStats& stats = *mesh.memory;
    MeshFree(mesh);
    ReleaseWork(stats, mesh.faceSides);
    ReleaseWork(stats, mesh.pairTable);
    ReleaseWork(stats, mesh.twinVertex);
    ReleaseWork(stats, mesh.pointOfVertex);
    ReleaseWork(stats, mesh.faceMarks);
}

// The work pointers are cleared after MeshCopy so that AllocWorkArrays, given no old statistics,
// only allocates them.
void BoolMeshCopy(BoolMesh& mesh, MemoryStats& stats, const BoolMesh& source) {
    BoolMeshFree(mesh);
    MeshCopy(mesh, stats, source);
    mesh.faceSides = nullptr;
    mesh.pairTable = nullptr;
    mesh.twinVertex = nullptr;
    mesh.pointOfVertex = nullptr;
    mesh.faceMarks = nullptr;
    AllocWorkArrays(mesh, nullptr, stats);
    // Of the work arrays only faceSides is copied, eight words for each of the copy's faceCount
    // faces, which MeshCopy took from the source.
    if (source.faceSides) {
        std::memcpy(mesh.faceSides, source.faceSides, size_t(mesh.faceCount) * 8 * sizeof(uint32_t));
    }
}

// Side words 0-3 of every face start unset (0xFFFFFFFF) and words 4-7 start at 0.
void BoolMeshSetFaceSides(BoolMesh& mesh) {
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        uint32_t* sides = mesh.faceSides + size_t(f) * 8;
        for (int w = 0; w < 8; ++w) sides[w] = w < 4 ? 0xFFFFFFFFu : 0;
    }
    // Edges in index order, so each side gets the first edge that fits it.
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
        const MeshEdge& edge = mesh.edges[e];
        const Vec3& ea = mesh.positions[edge.a];
        const Vec3& eb = mesh.positions[edge.b];
        // Each edge is tried on both faces it names; a negative or out-of-range face is skipped.
        for (const int32_t f : {edge.face1, edge.face2}) {
            if (f < 0 || uint32_t(f) >= mesh.faceCount) continue;
            // The quad test here reads faceFlags, not faceMarks; without faceFlags every face is
            // treated as a triangle.
            const bool quad = mesh.faceFlags && (mesh.faceFlags[f] & MeshFaceQuad);
            const uint32_t k = quad ? 4 : 3;
            uint32_t* sides = mesh.faceSides + size_t(f) * 8;
            for (uint32_t side = 0; side < k; ++side) {
                // A filled side is passed over, so each side keeps the first edge that fits it,
                // and the break lets one edge fill at most one side of a face.
                if (sides[side] != 0xFFFFFFFFu) continue;
                const Vec3& p0 = mesh.positions[mesh.faces[f].corner[side]];
                const Vec3& p1 = mesh.positions[mesh.faces[f].corner[(side + 1) % k]];
                // Ends are matched by position, in either direction, so an edge between duplicate
                // vertices at the same places still fits the side.
                if ((SamePosition(ea, p0) && SamePosition(eb, p1)) ||
                    (SamePosition(ea, p1) && SamePosition(eb, p0))) {
                    sides[side] = e;
                    break;
                }
            }
        }
    }
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const bool quad = mesh.faceFlags && (mesh.faceFlags[f] & MeshFaceQuad);
        uint32_t* sides = mesh.faceSides + size_t(f) * 8;
        // A triangle's fourth side word repeats its third, just as its fourth corner repeats its
        // third.
        if (!quad) sides[3] = sides[2];
    }
}

// ---------------------------------------------------------------------------------------------
// The operation

void MeshBoolean(BoolMesh& result, BoolMesh& a, BoolMesh& b, int mode) {
    // Errors are cleared on all three meshes, the result's counts are emptied and both point
    // tables restart at zero before anything is checked.
    result.errorCode = 0;
    a.errorCode = 0;
    b.errorCode = 0;
    // A lap is taken at the start and again only after a successful finish; an early return takes
    // just the first.
    StopwatchLap(result.timer);
    MeshClearCounts(result);
    a.pointCount = 0;
    b.pointCount = 0;
    // An unfit mesh ends the call with BoolErrorLimit before any candidate, point or vertex is
    // made.
    if (!WorkArraysFit(result) || !WorkArraysFit(a) || !WorkArraysFit(b)) {
        result.errorCode = BoolErrorLimit;
        return;
    }
    // Mode 4 skips intersection and classification and merges the kept faces of both meshes as
    // they stand.
    if (mode == 4) {
        MergeKeptFaces(result, a, b);
        return;
    }

    // Both lists must be rebuilt after every shift, because moving B changes which of B's vertices
    // lie near A's centre as well as A's distances to B's moved centre.
    ListCandidateFaces(a, b);
    ListCandidateFaces(b, a);
    // A vertex of either mesh lying exactly in the plane of a face of the other gives an edge
    // end on that face: its own mesh gets no point there and the cut cannot close. The knife
    // is moved off by a few hundredths of a unit instead (well beyond the weld distance), in a
    // direction that no axis-aligned or diagonal plane holds, trying larger moves in turn.
    for (int attempt = 1; attempt <= kContactShifts && (ExactContact(a, b) || ExactContact(b, a)); ++attempt) {
        // The shifts add up, as each is added to positions already moved: attempt 1 moves B by
        // (0.05, 0.0375, 0.04375), and attempt 2 adds (0.1, 0.075, 0.0875), leaving B 0.15 off in
        // x.
        const float s = float(attempt) * kContactShift;
        const Vec3 shift = {s, s * 0.75f, s * 0.875f};
        for (uint32_t v = 0; v < b.vertexCount; ++v) b.positions[v] = Add(b.positions[v], shift);
        // The centre moves with the vertices so the candidate radius tests still measure from B's
        // actual middle.
        b.centre = Add(b.centre, shift);
        ListCandidateFaces(a, b);
        ListCandidateFaces(b, a);
    }
    // Edges are listed only after the last face listing, because ListCandidateFaces resets
    // candidateEdgeCount and rewrites the vertex candidate marks the edge lists are built from.
    ListCandidateEdges(a);
    ListCandidateEdges(b);
    a.hitFaceCount = 0;
    b.hitFaceCount = 0;
    if (a.candidateFaceCount > BoolMaxCandidates || b.candidateFaceCount > BoolMaxCandidates ||
        a.candidateEdgeCount > BoolMaxCandidates || b.candidateEdgeCount > BoolMaxCandidates) {
        // ListCandidate* stop at the table's end and leave the count one past it.
        result.errorCode = BoolErrorLimit;
        return;
    }

    // A's edges against B's faces go first; the second pass, B's edges against A's faces, relies
    // on the point entries the first pass wrote in order to turn shared points into edge-edge
    // points.
    uint8_t error = IntersectMeshes(result, a, b, false);
    if (!error) error = IntersectMeshes(result, b, a, true);
    if (!error) error = ListHitFaces(a);
    if (!error) error = ListHitFaces(b);
    if (error) {
        result.errorCode = error;
        return;
    }

    // Each mesh keeps its own error code, which is copied into the result when the split fails.
    SplitHitFaces(a);
    if (a.errorCode) {
        result.errorCode = a.errorCode;
        return;
    }
    SplitHitFaces(b);
    if (b.errorCode) {
        result.errorCode = b.errorCode;
        return;
    }

    // Both meshes are classified before either's error is looked at; A's error is reported when
    // both fail.
    ClassifyFaces(a);
    ClassifyFaces(b);
    if (a.errorCode || b.errorCode) {
        result.errorCode = a.errorCode ? a.errorCode : b.errorCode;
        return;
    }

    // The merge reads the inside and cut marks the classification left, and validation runs only
    // on a merge that succeeded.
    MergeBooleanResult(result, a, b, mode);
    if (result.errorCode) return;
    ValidateBooleanResult(result);
    if (result.errorCode) return;
    StopwatchLap(result.timer);
}

void ListCandidateFaces(BoolMesh& mesh, const BoolMesh& other) {
    mesh.candidateFaceCount = 0;
    mesh.candidateEdgeCount = 0;
    // A radiusSq of 0 asks for a radius derived from `other`: 1.5 times the value
    // MeshMaxDistanceSq gives for its vertices around its centre, compared against squared
    // distances below.
    float r = mesh.radiusSq;
    if (r == 0.0f) {
        r = 1.5f * MeshMaxDistanceSq(other, other.centre.x, other.centre.y, other.centre.z, 0);
    }
    // Every vertex loses its marks, point link and twin here, so this must run before the
    // intersection passes, and running it again after a shift discards the earlier marks.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        mesh.vertexFlags[v] = 0;
        mesh.pointOfVertex[v] = BoolNone16;
        mesh.twinVertex[v] = BoolNone16;
    }
    // Corners of fixed faces get the fixed mark alone (assigned, not combined), and fixed vertices
    // never become candidates.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        if (!(mesh.faceMarks[f] & BoolFaceFixed)) continue;
        for (const uint32_t corner : mesh.faces[f].corner) mesh.vertexFlags[corner] = BoolVertexFixed;
    }
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        if (mesh.vertexFlags[v] & BoolVertexFixed) continue;
        // The test compares squared distances from the other mesh's centre with r, avoiding a
        // square root.
        if (Vec3LengthSq(Sub(mesh.positions[v], other.centre)) <= r) {
            mesh.vertexFlags[v] |= BoolVertexCandidate;
        }
    }
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        // Fixed faces keep all their marks; every other face is cut back to its quad bit, clearing
        // what an earlier run left.
        if (mesh.faceMarks[f] & BoolFaceFixed) continue;
        mesh.faceMarks[f] &= BoolFaceQuad;
        bool candidate = false;
        for (const uint32_t corner : mesh.faces[f].corner) {
            if (mesh.vertexFlags[corner] & BoolVertexCandidate) candidate = true;
        }
        if (!candidate) continue;
        mesh.faceMarks[f] |= BoolFaceCandidate;
        // On overflow the count is set one past the table and the scan stops; this face is marked
        // candidate but not listed, and later faces keep their old marks, so MeshBoolean tests for
        // a count above BoolMaxCandidates.
        if (mesh.candidateFaceCount >= BoolMaxCandidates) {
            mesh.candidateFaceCount = BoolMaxCandidates + 1;
            return;
        }
        mesh.candidateFaces[mesh.candidateFaceCount++] = f;
    }
}

// Clears every edge's flags first, which removes the cut, visited and dropped marks of any earlier
// run; an edge becomes a candidate when either end is a candidate vertex, with the same overflow
// rule as the face list.
void ListCandidateEdges(BoolMesh& mesh) {
    mesh.candidateEdgeCount = 0;
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) mesh.edgeFlags[e] = 0;
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
        const MeshEdge& edge = mesh.edges[e];
        if (!(mesh.vertexFlags[edge.a] & BoolVertexCandidate) &&
            !(mesh.vertexFlags[edge.b] & BoolVertexCandidate)) {
            continue;
        }
        if (mesh.candidateEdgeCount >= BoolMaxCandidates) {
            mesh.candidateEdgeCount = BoolMaxCandidates + 1;
            return;
        }
        mesh.candidateEdges[mesh.candidateEdgeCount++] = e;
    }
}

// A linear search, bounded by BoolPointRoom even if the count is larger; the first point within
// the weld distance wins and is returned as its index plus one, so 0 means none.
uint32_t FindIntersectionPoint(const BoolMesh& mesh, const Vec3& position) {
    const uint32_t count = mesh.pointCount < BoolPointRoom ? mesh.pointCount : BoolPointRoom;
    for (uint32_t i = 0; i < count; ++i) {
        if (Vec3LengthSq(Sub(mesh.pointPosition[i], position)) < WeldDistanceSq) return i + 1;
    }
    return 0;
}

// The face count is read once, and a fill starts from every face that is both inside and on the
// cut side; errors from a fill stay in mesh.errorCode while the remaining faces are still filled.
void ClassifyFaces(BoolMesh& mesh) {
    const uint32_t count = mesh.faceCount;
    for (uint32_t f = 0; f < count; ++f) {
        const uint32_t marks = mesh.faceMarks[f];
        if ((marks & BoolFaceInside) && (marks & BoolFaceCutSide)) FloodFillFaces(mesh, int32_t(f));
    }
}

// Marks faces inside by crossing their non-cut sides from the starting face; edges crossed get the
// visited flag, and their ends, except intersection vertices, get the inside mark. Needs
// mesh.memory for the stack and does nothing without it.
void FloodFillFaces(BoolMesh& mesh, int32_t face) {
    if (face < 0 || uint32_t(face) >= mesh.faceCount || !mesh.memory) return;
    // Every face is pushed at most once: it is marked inside when pushed.
    auto* stack = static_cast<uint32_t*>(AllocOrHalt(*mesh.memory, size_t(mesh.faceCount) * 4));
    uint32_t depth = 0;
    // Reaching an outside face sets the error and pushes nothing; a dropped face is marked inside
    // but not pushed, also with an error. Neither stops the fill: the stack still drains and a
    // later error overwrites an earlier one.
    auto enter = [&](int32_t f) {
        if (f < 0 || uint32_t(f) >= mesh.faceCount) return;
        uint32_t& marks = mesh.faceMarks[f];
        if (marks & BoolFaceOutside) {
            mesh.errorCode = BoolErrorOutsideReached;
            return;
        }
        marks |= BoolFaceInside;
        if (marks & BoolFaceDropped) {
            mesh.errorCode = BoolErrorSplitFaceReached;
            return;
        }
        stack[depth++] = uint32_t(f);
    };
    // The starting face is entered even when already marked inside.
    enter(face);
    while (depth > 0) {
        const uint32_t f = stack[--depth];
        const uint32_t k = IsQuad(mesh, f) ? 4 : 3;
        for (uint32_t s = 0; s < k; ++s) {
            // Unset side words are past edgeCount and are skipped.
            const uint32_t e = mesh.faceSides[size_t(f) * 8 + s];
            if (e >= mesh.edgeCount) continue;
            uint32_t& flags = mesh.edgeFlags[e];
            // Cut edges are the border the fill never crosses; the visited flag persists across
            // every fill of the mesh, so each edge is crossed at most once in all of
            // ClassifyFaces.
            if (flags & (BoolEdgeCut | BoolEdgeVisited)) continue;
            flags |= BoolEdgeVisited;
            const MeshEdge& edge = mesh.edges[e];
            // Intersection vertices keep no inside mark, which is why mode 2 keeps A's copies of
            // them as the seam.
            for (const uint32_t end : {edge.a, edge.b}) {
                if (!(mesh.vertexFlags[end] & BoolVertexIntersection)) {
                    mesh.vertexFlags[end] |= BoolVertexInside;
                }
            }
            // Both faces of the edge are tried; the face the fill came from is already inside and
            // is skipped.
            for (const int32_t next : {edge.face1, edge.face2}) {
                if (next >= 0 && uint32_t(next) < mesh.faceCount &&
                    !(mesh.faceMarks[next] & BoolFaceInside)) {
                    enter(next);
                }
            }
        }
    }
    MemFree(*mesh.memory, stack);
}

// Each mesh in turn adds all its vertices (including ones no face uses), its faces that are not
// dropped, and its edges that are not dropped, then has its own faces' sides remapped; B's indices
// follow A's and no face is reversed.
void MergeKeptFaces(BoolMesh& result, const BoolMesh& a, const BoolMesh& b) {
    MergeMaps maps(*result.memory, a, b);
    const BoolMesh* meshes[2] = {&a, &b};
    int32_t* vertexMaps[2] = {maps.vertexA, maps.vertexB};
    int32_t* faceMaps[2] = {maps.faceA, maps.faceB};
    int32_t* edgeMaps[2] = {maps.edgeA, maps.edgeB};
    for (int m = 0; m < 2; ++m) {
        const BoolMesh& source = *meshes[m];
        for (uint32_t v = 0; v < source.vertexCount; ++v) {
            if (!AppendVertex(result, source, v, vertexMaps[m][v])) {
                result.errorCode = BoolErrorLimit;
                return;
            }
        }
        const uint32_t firstFace = result.faceCount;
        for (uint32_t f = 0; f < source.faceCount; ++f) {
            if (source.faceMarks[f] & BoolFaceDropped) continue;
            // The face map is set before the face is added; should adding fail, the merge stops
            // anyway.
            faceMaps[m][f] = int32_t(result.faceCount);
            if (const uint8_t error = AppendFace(result, source, f, vertexMaps[m], false)) {
                result.errorCode = error;
                return;
            }
        }
        for (uint32_t e = 0; e < source.edgeCount; ++e) {
            if (source.edgeFlags[e] & BoolEdgeDropped) continue;
            const MeshEdge& edge = source.edges[e];
            uint8_t error = CheckEdgeFaces(source, edge);
            int32_t face1 = -1, face2 = -1;
            // An edge naming a dropped face finds -1 in the face map and fails with
            // BoolErrorContact.
            if (!error && (!MapFace(edge.face1, faceMaps[m], face1) ||
                           !MapFace(edge.face2, faceMaps[m], face2))) {
                error = BoolErrorContact;
            }
            if (!error) {
                error = AppendEdge(result, edge, source.edgeFlags[e], vertexMaps[m], face1, face2,
                                   edgeMaps[m][e]);
            }
            if (error) {
                result.errorCode = error;
                return;
            }
        }
        // Only the faces this mesh added, from firstFace on, are remapped with this mesh's edge
        // map.
        if (const uint8_t error = RemapSides(result, firstFace, result.faceCount - firstFace,
                                             source, edgeMaps[m])) {
            result.errorCode = error;
            return;
        }
    }
}

// Every mode other than 2 is the plain merge of kept faces.
void MergeBooleanResult(BoolMesh& result, const BoolMesh& a, const BoolMesh& b, int mode) {
    if (mode != 2) {
        MergeKeptFaces(result, a, b);
        return;
    }
    MergeMaps maps(*result.memory, a, b);
    auto fail = [&](uint8_t code) { result.errorCode = code; };
    // A keeps faces that are neither dropped nor inside; B, below, keeps faces that are inside and
    // not dropped.
    auto keptA = [&](uint32_t f) {
        return !(a.faceMarks[f] & (BoolFaceDropped | BoolFaceInside));
    };
    auto keptB = [&](uint32_t f) {
        return !(b.faceMarks[f] & BoolFaceDropped) && (b.faceMarks[f] & BoolFaceInside);
    };

    // 1. Face numbering: A's kept faces, then B's.
    int32_t next = 0;
    // The numbering must equal the indices AppendFace will return: the face loops below use the
    // same tests in the same order, and the result's counts start at 0 after MeshClearCounts.
    for (uint32_t f = 0; f < a.faceCount; ++f) {
        if (keptA(f)) maps.faceA[f] = next++;
    }
    for (uint32_t f = 0; f < b.faceCount; ++f) {
        if (keptB(f)) maps.faceB[f] = next++;
    }

    // 2. Vertices. B's intersection vertices take their A twin's index.
    for (uint32_t v = 0; v < a.vertexCount; ++v) {
        const uint32_t flags = a.vertexFlags[v];
        // An A vertex is kept when it lies on the cut or is not inside.
        if ((flags & BoolVertexIntersection) || !(flags & BoolVertexInside)) {
            if (!AppendVertex(result, a, v, maps.vertexA[v])) return fail(BoolErrorLimit);
        }
    }
    for (uint32_t v = 0; v < b.vertexCount; ++v) {
        const uint32_t flags = b.vertexFlags[v];
        // B's intersection vertices reuse their A twin's result index, so both halves share one
        // seam of vertices; a twin outside A's range leaves the vertex unmapped, and any B face
        // using it fails in AppendFace.
        if (flags & BoolVertexIntersection) {
            const uint16_t twin = b.twinVertex[v];
            if (twin < a.vertexCount) maps.vertexB[v] = maps.vertexA[twin];
        } else if (flags & BoolVertexInside) {
            if (!AppendVertex(result, b, v, maps.vertexB[v])) return fail(BoolErrorLimit);
        }
    }

    // 4. Faces.
    for (uint32_t f = 0; f < a.faceCount; ++f) {
        if (!keptA(f)) continue;
        if (const uint8_t error = AppendFace(result, a, f, maps.vertexA, false)) return fail(error);
    }
    const uint32_t firstB = result.faceCount;
    for (uint32_t f = 0; f < b.faceCount; ++f) {
        if (!keptB(f)) continue;
        // B's faces are turned inside out as they are added.
        if (const uint8_t error = AppendFace(result, b, f, maps.vertexB, true)) return fail(error);
    }

    // 3 and 5. Edges. The inside face of an A cut edge is replaced, edge by edge, by the kept B
    // face on the other side of the twin cut edge.
    for (uint32_t e = 0; e < a.edgeCount; ++e) {
        // Dropped edges are left out, and so are non-cut edges the fill crossed, since they lie
        // among A's removed inside faces; cut edges are always kept.
        const uint32_t flags = a.edgeFlags[e];
        if (flags & BoolEdgeDropped) continue;
        const bool cut = flags & BoolEdgeCut;
        if (!cut && (flags & BoolEdgeVisited)) continue;
        const MeshEdge& edge = a.edges[e];
        if (const uint8_t error = CheckEdgeFaces(a, edge)) return fail(error);
        int32_t face1 = -1, face2 = -1;
        // For a cut edge only one face, face1 if it is inside, else face2, is replaced by B's face
        // across the seam.
        const bool inside1 = cut && FaceInside(a, edge.face1);
        const bool inside2 = cut && !inside1 && FaceInside(a, edge.face2);
        int32_t bFace = -1;
        if (inside1 || inside2) {
            const int32_t twin = TwinCutEdge(a, edge, b);
            if (twin < 0) return fail(BoolErrorContact);
            // The first face of B's twin edge that is both inside and on the cut side supplies the
            // result face number.
            for (const int32_t candidate : {b.edges[twin].face1, b.edges[twin].face2}) {
                if (candidate >= 0 && uint32_t(candidate) < b.faceCount &&
                    (b.faceMarks[candidate] & BoolFaceInside) &&
                    (b.faceMarks[candidate] & BoolFaceCutSide)) {
                    bFace = maps.faceB[candidate];
                    break;
                }
            }
            if (bFace < 0) return fail(BoolErrorContact);
        }
        if (inside1) {
            face1 = bFace;
        } else if (!MapFace(edge.face1, maps.faceA, face1)) {
            return fail(BoolErrorContact);
        }
        if (inside2) {
            face2 = bFace;
        } else if (!MapFace(edge.face2, maps.faceA, face2)) {
            return fail(BoolErrorContact);
        }
        if (const uint8_t error =
                AppendEdge(result, edge, flags, maps.vertexA, face1, face2, maps.edgeA[e])) {
            return fail(error);
        }
    }
    // B's cut edges are not added; they map to the result edge of their A twin, so B's faces along
    // the seam name the shared edge. B's other edges are kept only when the fill crossed them.
    for (uint32_t e = 0; e < b.edgeCount; ++e) {
        const uint32_t flags = b.edgeFlags[e];
        if (flags & BoolEdgeDropped) continue;
        const MeshEdge& edge = b.edges[e];
        if (flags & BoolEdgeCut) {
            const int32_t twin = TwinCutEdge(b, edge, a);
            if (twin >= 0) maps.edgeB[e] = maps.edgeA[twin];
            continue;
        }
        if (!(flags & BoolEdgeVisited)) continue;
        if (const uint8_t error = CheckEdgeFaces(b, edge)) return fail(error);
        int32_t face1 = -1, face2 = -1;
        if (!MapFace(edge.face1, maps.faceB, face1) || !MapFace(edge.face2, maps.faceB, face2)) {
            return fail(BoolErrorContact);
        }
        if (const uint8_t error =
                AppendEdge(result, edge, flags, maps.vertexB, face1, face2, maps.edgeB[e])) {
            return fail(error);
        }
    }

    // 6. Sides.
    if (const uint8_t error = RemapSides(result, 0, firstB, a, maps.edgeA)) return fail(error);
    if (const uint8_t error = RemapSides(result, firstB, result.faceCount - firstB, b, maps.edgeB)) {
        return fail(error);
    }
}

void ValidateBooleanResult(BoolMesh& result) {
    // An edge names a face when it is in range and lists the face as face1 or face2; joins matches
    // its ends in either direction.
    auto names = [&](uint32_t e, uint32_t f) {
        return e < result.edgeCount &&
               (result.edges[e].face1 == int32_t(f) || result.edges[e].face2 == int32_t(f));
    };
    auto joins = [&](uint32_t e, uint32_t p, uint32_t q) {
        const MeshEdge& edge = result.edges[e];
        return (edge.a == p && edge.b == q) || (edge.a == q && edge.b == p);
    };
    for (uint32_t f = 0; f < result.faceCount; ++f) {
        // Dropped and fixed faces are not checked.
        if (result.faceMarks[f] & (BoolFaceDropped | BoolFaceFixed)) continue;
        const uint32_t* c = result.faces[f].corner;
        const uint32_t* sides = result.faceSides + size_t(f) * 8;
        // For a triangle corner 3 repeats corner 2, so c[1] != c[3] rejects corners 1 and 2 being
        // one vertex.
        bool ok = c[0] < result.vertexCount && c[1] < result.vertexCount &&
                  c[2] < result.vertexCount && c[0] != c[1] && c[0] != c[2] && c[1] != c[3];
        for (int k = 0; ok && k < 4; ++k) ok = names(sides[k], f);
        for (int k = 0; ok && k < 3; ++k) ok = int32_t(sides[k]) >= 0;
        // A quad's third side runs to corner 3 and its fourth closes the loop.
        if (IsQuad(result, f)) {
            ok = ok && joins(sides[0], c[0], c[1]) && joins(sides[1], c[1], c[2]) &&
                 joins(sides[2], c[2], c[3]) && joins(sides[3], c[3], c[0]);
        } else {
            ok = ok && joins(sides[0], c[0], c[1]) && joins(sides[1], c[1], c[2]) &&
                 joins(sides[2], c[2], c[0]);
        }
        // The first bad face ends the check with BoolErrorInvalidResult.
        if (!ok) {
            result.errorCode = BoolErrorInvalidResult;
            return;
        }
    }
    // Edges that are neither dropped nor carried need ends below the vertex count and faces below
    // the face count; a face of -1 passes.
    for (uint32_t e = 0; e < result.edgeCount; ++e) {
        const uint32_t flags = result.edgeFlags[e];
        if (flags & (BoolEdgeDropped | BoolEdgeCarried)) continue;
        const MeshEdge& edge = result.edges[e];
        if (edge.a >= result.vertexCount || edge.b >= result.vertexCount ||
            edge.face1 >= int32_t(result.faceCount) || edge.face2 >= int32_t(result.faceCount)) {
            result.errorCode = BoolErrorInvalidResult;
            return;
        }
    }
}
