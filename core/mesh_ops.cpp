/*
 * Supplies vector helpers and the mesh routines built on them: face normals, the edge list,
 * coplanar triangle merging, distance and bound queries, a point-in-mesh test and UvMapper
 * interpolation. MeshRebuildEdges drives the edge path. It sizes edges/edgeFlags to the total side
 * count and fills faceNormals through MeshCalcFaceNormals. MeshBuildEdges then pairs each face
 * side with a reversed side through AddEdgeWithin, and the arrays are shrunk to edgeCount.
 * MeshMergeCoplanarTriangles reads those normals and edges and rewrites faces, edges and face
 * references in place. A UvMapper gets its corners first, then UVs or colours; each map call
 * projects the point into the corner plane, and SolveMapping writes the chosen half and axes back
 * into the mapper.
 */
#include "core/mesh_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "core/vec3_values.h"

namespace {

using namespace vec3;

// Added after the square root in NormalizedLengthEpsilon and inside it in Vec3SetLength, so a zero
// vector is scaled to zero rather than divided by zero.
constexpr float NormalEpsilon = 1.1920929e-7f;

// v * 1 / (length + epsilon): the general normalise of the engine.
Vec3 NormalizedLengthEpsilon(const Vec3& v) {
    // For (3, 4, 0) the length is 5 and the scale just under 0.2, giving about (0.6, 0.8, 0); a
    // zero vector gets a large scale times zero components and stays zero.
    const float scale = 1.0f / (std::sqrt(Dot(v, v)) + NormalEpsilon);
    return Vec3{v.x * scale, v.y * scale, v.z * scale};
}

uint32_t CornerCount(const Mesh& mesh, uint32_t face) {
    // Without a faceFlags array every face counts as a triangle; with one, only the MeshFaceQuad
    // bit picks 4 sides over 3.
    return (mesh.faceFlags && (mesh.faceFlags[face] & MeshFaceQuad)) ? 4 : 3;
}

// Resizes an array to exactly `count` elements through the mesh's statistics; on a refused
// shrink the old block stays.
template <class T>
void ResizeArray(MemoryStats& stats, T*& array, uint32_t count, bool mustSucceed) {
    // Widening to size_t before the multiply keeps count * sizeof(T) from wrapping in 32 bits.
    const size_t bytes = size_t(count) * sizeof(T);
    void* block = mustSucceed ? ReallocOrHalt(stats, array, bytes) : MemRealloc(stats, array, bytes);
    // A null result leaves `array` unchanged, so a refused resize keeps the old block and its
    // contents.
    if (block) array = static_cast<T*>(block);
}

} // namespace

float Vec3LengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void Vec3AddAssign(Vec3& v, const Vec3& other) {
    v.x += other.x;
    v.y += other.y;
    v.z += other.z;
}

void Vec3SubAssign(Vec3& v, const Vec3& other) {
    v.x -= other.x;
    v.y -= other.y;
    v.z -= other.z;
}

void Vec3SetLength(Vec3& v, float length) {
    // Example: (0, 0, 2) with length 3 gives scale 3 / sqrt(4 + epsilon), just under 1.5, so about
    // (0, 0, 3).
    const float scale = length / std::sqrt(Vec3LengthSq(v) + NormalEpsilon);
    v.x *= scale;
    v.y *= scale;
    v.z *= scale;
}

void MeshCalcFaceNormals(Mesh& mesh) {
    if (!mesh.faces || !mesh.faceNormals || !mesh.positions) return;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshFace& face = mesh.faces[f];
        const Vec3& c0 = mesh.positions[face.corner[0]];
        // The second factor is c1 - c0, so the normal points opposite to (c1 - c0) x (c2 - c0);
        // only corners 0, 1 and 2 count, even on a quad.
        Vec3 n = Cross(Sub(mesh.positions[face.corner[2]], c0), Sub(mesh.positions[face.corner[1]], c0));
        Vec3SetLength(n, 1.0f);
        mesh.faceNormals[f] = n;
    }
}

namespace {

// AddEdgeUnique with the edge array's room known: it does not change while edges are added.
uint32_t AddEdgeWithin(Mesh& mesh, uint32_t room, const Vec3& normal, uint32_t a, uint32_t b, uint32_t face) {
    const Vec3& pa = mesh.positions[a];
    const Vec3& pb = mesh.positions[b];
    // A linear scan of the edges so far, so building a whole mesh costs time quadratic in its
    // number of sides.
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
        MeshEdge& edge = mesh.edges[e];
        // Only a reversed side matches: edge.a must sit at b's position and edge.b at a's, so two
        // faces whose shared side runs the same way get separate edges.
        if (!SamePosition(mesh.positions[edge.a], pb) || !SamePosition(mesh.positions[edge.b], pa)) {
            continue;
        }
        Vec3 sum = edge.normal;
        Vec3AddAssign(sum, normal);
        edge.normal = NormalizedLengthEpsilon(sum);
        // face2 is overwritten, so a third face on the same side replaces the second rather than
        // being added.
        edge.face2 = int32_t(face);
        return e;
    }
    // A new edge is refused with MeshNoIndex when there is no edge array or it is full; edgeCount
    // is then unchanged.
    if (!mesh.edges || mesh.edgeCount >= room) return MeshNoIndex;
    MeshEdge& edge = mesh.edges[mesh.edgeCount];
    edge.a = a;
    edge.b = b;
    edge.face1 = int32_t(face);
    edge.face2 = -1;
    edge.normal = normal;
    // Post-increment returns the slot just filled and counts it.
    return mesh.edgeCount++;
}

}  // namespace

uint32_t AddEdgeUnique(Mesh& mesh, const Vec3& normal, uint32_t a, uint32_t b, uint32_t face) {
    // MeshEdgeRoom is measured on every call here; a loop adding many sides should use
    // MeshBuildEdgesWithin with the room found once.
    return AddEdgeWithin(mesh, MeshEdgeRoom(mesh), normal, a, b, face);
}

void MeshBuildEdges(Mesh& mesh) {
    // Found once: measuring the arrays is a good part of the work for a small mesh.
    MeshBuildEdgesWithin(mesh, mesh.edges ? MeshEdgeRoom(mesh) : 0);
}

void MeshBuildEdgesWithin(Mesh& mesh, uint32_t room) {
    // Reset before the null checks, so a mesh lacking any needed array ends with an empty edge
    // list.
    mesh.edgeCount = 0;
    if (!mesh.faces || !mesh.positions || !mesh.faceNormals || !mesh.edges) return;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const uint32_t k = CornerCount(mesh, f);
        const MeshFace& face = mesh.faces[f];
        for (uint32_t i = 0; i < k; ++i) {
            // (i + 1) % k closes each face: on a quad side 3 runs from corner 3 back to corner 0.
            // The returned index is ignored, so sides beyond `room` vanish without an error.
            AddEdgeWithin(mesh, room, mesh.faceNormals[f], face.corner[i], face.corner[(i + 1) % k], f);
        }
    }
}

void MeshRebuildEdges(Mesh& mesh) {
    // Without memory statistics nothing is resized or rebuilt.
    if (!mesh.memory) return;
    MemoryStats& stats = *mesh.memory;
    uint32_t sides = 0;
    // Each triangle adds 3 and each quad 4; for example 10 triangles and 2 quads give 38, the most
    // edges the build can need.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) sides += CornerCount(mesh, f);
    // Both arrays grow together, and only when the room is short or one is missing; growth halts
    // rather than failing.
    if (MeshEdgeRoom(mesh) < sides || !mesh.edges || !mesh.edgeFlags) {
        ResizeArray(stats, mesh.edges, sides, true);
        ResizeArray(stats, mesh.edgeFlags, sides, true);
    }
    MeshCalcFaceNormals(mesh);
    MeshBuildEdges(mesh);
    // Shrinking may be refused; the larger old block then stays, which is harmless since edgeCount
    // bounds every use.
    ResizeArray(stats, mesh.edges, mesh.edgeCount, false);
    ResizeArray(stats, mesh.edgeFlags, mesh.edgeCount, false);
}

void MeshMergeCoplanarTriangles(Mesh& mesh) {
    if (!mesh.faces || !mesh.edges || !mesh.faceNormals || !mesh.faceFlags) return;
    uint32_t e = 0;
    while (e < mesh.edgeCount) {
        // Copied by value because slot e is overwritten by the last edge later in this pass.
        const MeshEdge edge = mesh.edges[e];
        const int32_t f1 = edge.face1, f2 = edge.face2;
        // Both faces must be distinct, in range and still triangles, so a quad made earlier is
        // never merged again.
        const bool usable = f1 >= 0 && f2 >= 0 && f1 != f2 && uint32_t(f1) < mesh.faceCount &&
                            uint32_t(f2) < mesh.faceCount &&
                            !(mesh.faceFlags[f1] & MeshFaceQuad) && !(mesh.faceFlags[f2] & MeshFaceQuad);
        // A dot of 0.99 between unit normals is roughly 8 degrees apart; sharper folds stay as two
        // triangles.
        if (!usable || Dot(mesh.faceNormals[f1], mesh.faceNormals[f2]) < 0.99f) {
            ++e;
            continue;
        }
        const uint32_t* c1 = mesh.faces[f1].corner;
        const uint32_t* c2 = mesh.faces[f2].corner;
        int i = -1, j = -1;
        // Finds the corner where f1 runs a->b and where f2 runs b->a; a face that does not hold
        // the side in that direction leaves its index at -1 and the edge is skipped.
        for (int k = 0; k < 3; ++k) {
            if (i < 0 && c1[k] == edge.a && c1[(k + 1) % 3] == edge.b) i = k;
            if (j < 0 && c2[k] == edge.b && c2[(k + 1) % 3] == edge.a) j = k;
        }
        if (i < 0 || j < 0) {
            ++e;
            continue;
        }
        // Each apex is the corner opposite the shared side in its triangle.
        const uint32_t apex1 = c1[(i + 2) % 3], apex2 = c2[(j + 2) % 3];
        const Vec3& pa = mesh.positions[edge.a];
        const Vec3& pb = mesh.positions[edge.b];
        const Vec3& p1 = mesh.positions[apex1];
        const Vec3& p2 = mesh.positions[apex2];
        const Vec3& n = mesh.faceNormals[f1];
        // Both products must be positive, so at each end of the shared edge the two apexes turn
        // the same way as n and the quad does not fold; a NaN fails too, since the test is written
        // as !(x > 0).
        if (!(Dot(Cross(Sub(p1, pa), Sub(p2, pa)), n) > 0.0f) ||
            !(Dot(Cross(Sub(p2, pb), Sub(p1, pb)), n) > 0.0f)) {
            ++e;
            continue;
        }
        // Corner order a, apex2, b, apex1 walks around the joined outline with f1's winding.
        mesh.faces[f1] = MeshFace{{edge.a, apex2, edge.b, apex1}};
        mesh.faceFlags[f1] |= MeshFaceQuad;
        const int32_t last = int32_t(mesh.faceCount) - 1;
        // References to f2 move to f1 and references to the last face move to f2, before
        // MeshRemoveFace(f2) runs.
        for (uint32_t k = 0; k < mesh.edgeCount; ++k) {
            MeshEdge& other = mesh.edges[k];
            if (other.face1 == f2) other.face1 = f1;
            if (other.face2 == f2) other.face2 = f1;
            if (other.face1 == last) other.face1 = f2;
            if (other.face2 == last) other.face2 = f2;
        }
        // The merged edge is removed by moving the last edge into slot e; e is not advanced, so
        // the moved edge is tested next.
        const uint32_t lastEdge = mesh.edgeCount - 1;
        mesh.edges[e] = mesh.edges[lastEdge];
        if (mesh.edgeFlags && MeshEdgeRoom(mesh) > lastEdge) mesh.edgeFlags[e] = mesh.edgeFlags[lastEdge];
        mesh.edgeCount = lastEdge;
        MeshRemoveFace(mesh, uint32_t(f2));
    }
}

float MeshMinVertexSpacing(const Mesh& mesh) {
    // A squared distance, so the result is at most sqrt(16384) = 128, also for fewer than two
    // vertices; the pair loop costs time quadratic in vertexCount.
    float best = 16384.0f;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        for (uint32_t j = i + 1; j < mesh.vertexCount; ++j) {
            const Vec3 d = Sub(mesh.positions[i], mesh.positions[j]);
            const float distSq = Vec3LengthSq(d);
            // Coincident vertices (squared distance exactly 0) are skipped so duplicates do not
            // force the result to zero.
            if (distSq != 0.0f && distSq < best) best = distSq;
        }
    }
    return std::sqrt(best);
}

float MeshMaxDistanceSq(const Mesh& mesh, float x, float y, float z, uint32_t group) {
    float best = 0.0f;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        // Group 0 takes every vertex; a non-zero group on a mesh without vertexGroups matches
        // none, giving 0.
        if (group != 0 && (!mesh.vertexGroups || mesh.vertexGroups[v] != group)) continue;
        const Vec3 d = Sub(mesh.positions[v], Vec3{x, y, z});
        const float distSq = Vec3LengthSq(d);
        if (distSq > best) best = distSq;
    }
    return best;
}

void MeshMaxOffsets(const Mesh& mesh, Vec3& out, float x, float y, float z) {
    out = Vec3{0.0f, 0.0f, 0.0f};
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const Vec3 d = Sub(mesh.positions[v], Vec3{x, y, z});
        // Strict comparison keeps the first of equal magnitudes: x offsets -3 then +3 leave -3.
        if (std::fabs(d.x) > std::fabs(out.x)) out.x = d.x;
        if (std::fabs(d.y) > std::fabs(out.y)) out.y = d.y;
        if (std::fabs(d.z) > std::fabs(out.z)) out.z = d.z;
    }
}

void MeshFindGroupRange(const Mesh& mesh, uint32_t group, uint32_t& first, uint32_t& count) {
    first = 0;
    count = 0;
    if (!mesh.vertexGroups) return;
    bool found = false;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        if (mesh.vertexGroups[v] != group) continue;
        // first is set only on the first match; count covers every match, so the group's vertices
        // need not be contiguous and first + count need not bound them.
        if (!found) first = v;
        found = true;
        ++count;
    }
}

// Ignores the mesh and always reports an empty range.
void ZeroGroupRange(const Mesh&, uint32_t& first, uint32_t& count) {
    first = 0;
    count = 0;
}

float MeshMaxDistance(const Mesh& mesh, float x, float y, float z, uint32_t group) {
    return std::sqrt(MeshMaxDistanceSq(mesh, x, y, z, group));
}

Vec3 MeshCentroid(const Mesh& mesh, const Vec3& whenEmpty) {
    // The early return avoids dividing by a zero vertex count.
    if (mesh.vertexCount == 0) return whenEmpty;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) Vec3AddAssign(sum, mesh.positions[v]);
    // One reciprocal, then three multiplies.
    const float scale = 1.0f / float(mesh.vertexCount);
    return Vec3{sum.x * scale, sum.y * scale, sum.z * scale};
}

void MeshCentreAtOrigin(Mesh& mesh) {
    if (mesh.vertexCount == 0) return;
    // The negated centroid is the offset that moves the centroid onto the origin.
    MeshTranslate(mesh, Scale(MeshCentroid(mesh, Vec3{0.0f, 0.0f, 0.0f}), -1.0f));
}

void MeshScale(Mesh& mesh, const Vec3& factors) {
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        mesh.positions[v].x *= factors.x;
        mesh.positions[v].y *= factors.y;
        mesh.positions[v].z *= factors.z;
    }
}

void MeshTranslate(Mesh& mesh, const Vec3& offset) {
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) Vec3AddAssign(mesh.positions[v], offset);
}

Vec3 MeshMaxAbsCoordinates(const Mesh& mesh) {
    Vec3 out{0.0f, 0.0f, 0.0f};
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        // Starting from zero keeps each component non-negative; every coordinate enters through
        // fabs.
        out.x = std::max(out.x, std::fabs(mesh.positions[v].x));
        out.y = std::max(out.y, std::fabs(mesh.positions[v].y));
        out.z = std::max(out.z, std::fabs(mesh.positions[v].z));
    }
    return out;
}

bool MeshPointInside(const Mesh& mesh, const Vec3& point) {
    // A ray straight down to far below the world; the nearest face it crosses decides by
    // which side of that face the point lies on.
    constexpr float kFarBelow = -16384.0f;
    HitRecord ray;
    HitRecordInit(ray);
    ray.start = point;
    ray.end = Vec3{0.0f, kFarBelow, 0.0f};
    float best = 16384.0f;
    int nearest = -1;
    Vec3 nearestHit{0.0f, 0.0f, 0.0f};
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshFace& face = mesh.faces[f];
        // Faces whose first three corners are out of range are skipped, so a broken face cannot
        // index past positions.
        if (face.corner[0] >= mesh.vertexCount || face.corner[1] >= mesh.vertexCount || face.corner[2] >= mesh.vertexCount)
            continue;
        const Vec3& c0 = mesh.positions[face.corner[0]];
        const Vec3& c1 = mesh.positions[face.corner[1]];
        const Vec3& c2 = mesh.positions[face.corner[2]];
        if (!HitRecordTestTriangle(ray, c0, c1, c2)) continue;
        const float distance = HitRecordDistance(ray);
        // Keeps the smallest HitRecordDistance below 16384; equal distances keep the earlier face.
        if (distance >= best) continue;
        best = distance;
        nearest = int(f);
        // Copied now because the same ray record is passed to the next triangle test.
        nearestHit = ray.hitPoint;
    }
    if (nearest < 0) return false;
    const MeshFace& face = mesh.faces[nearest];
    const Vec3& c0 = mesh.positions[face.corner[0]];
    // The same unnormalised orientation as MeshCalcFaceNormals; only the sign of the dot counts,
    // positive when the normal points from the point toward the hit, i.e. the face is seen from
    // behind.
    const Vec3 n = Cross(Sub(mesh.positions[face.corner[2]], c0), Sub(mesh.positions[face.corner[1]], c0));
    return Dot(n, Sub(nearestHit, point)) > 0.0f;
}

// ---------------------------------------------------------------------------------------------
// UvMapper

void UvMapperInit(UvMapper& mapper) { std::memset(&mapper, 0, sizeof mapper); }

void UvMapperSetCorners(UvMapper& mapper, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                        const Vec3& p3) {
    // SamePosition on p2 and p3 decides the shape; every later loop bounds itself by cornerCount.
    mapper.cornerCount = SamePosition(p2, p3) ? 3 : 4;
    const Vec3 a = Sub(p2, p0);
    const Vec3 b = Sub(p1, p0);
    const Vec3 n = Cross(a, b);
    // When n x a is tiny (squared length below 0.01), as for a degenerate or very small face, the
    // raw unnormalised a, b and n become the basis.
    if (Vec3LengthSq(Cross(n, a)) < 0.01f) {
        mapper.basis[0] = a;
        mapper.basis[1] = b;
        mapper.basis[2] = n;
    } else {
        // Otherwise an orthonormal frame: basis 0 = n x a lies in the plane at right angles to a,
        // basis 1 = n x basis 0 completes the plane, basis 2 is their cross along the normal.
        mapper.basis[0] = NormalizedLengthEpsilon(Cross(n, a));
        mapper.basis[1] = NormalizedLengthEpsilon(Cross(n, mapper.basis[0]));
        mapper.basis[2] = NormalizedLengthEpsilon(Cross(mapper.basis[0], mapper.basis[1]));
    }
    mapper.origin = p0;
    const Vec3* corners[4] = {&p0, &p1, &p2, &p3};
    // All four corners are projected; for a triangle corner 3 repeats corner 2.
    for (int i = 0; i < 4; ++i) {
        const Vec3 d = Sub(*corners[i], p0);
        mapper.corners2d[i][0] = Dot(d, mapper.basis[0]);
        mapper.corners2d[i][1] = Dot(d, mapper.basis[1]);
    }
    const int count = mapper.cornerCount;
    for (int i = 0; i < 4; ++i) {
        // For a triangle, side 2 runs from corner 2 back to corner 0 and sideLengths[3] is 0.
        if (i >= count) {
            mapper.sideLengths[i] = 0.0f;
            continue;
        }
        const float* c = mapper.corners2d[i];
        const float* next = mapper.corners2d[(i + 1) % count];
        const float dx = next[0] - c[0], dy = next[1] - c[1];
        mapper.sideLengths[i] = std::sqrt(dx * dx + dy * dy);
    }
}

void UvMapperSetUvs(UvMapper& mapper, const float uv0[2], const float uv1[2], const float uv2[2],
                    const float uv3[2]) {
    const float* uvs[4] = {uv0, uv1, uv2, uv3};
    for (int i = 0; i < 4; ++i) {
        mapper.cornerUvs[i][0] = uvs[i][0];
        mapper.cornerUvs[i][1] = uvs[i][1];
    }
    // A zeroed mapper has cornerCount 0, so UVs set before the corners get quad side lengths;
    // setting corners later does not recompute them.
    const int count = mapper.cornerCount ? mapper.cornerCount : 4;
    for (int i = 0; i < 4; ++i) {
        if (i >= count) {
            mapper.uvSideLengths[i] = 0.0f;
            continue;
        }
        const float* c = mapper.cornerUvs[i];
        const float* next = mapper.cornerUvs[(i + 1) % count];
        const float du = next[0] - c[0], dv = next[1] - c[1];
        mapper.uvSideLengths[i] = std::sqrt(du * du + dv * dv);
    }
}

namespace {

// Chooses the half of the face holding plane point (px, py) and solves
// P - c[o] = s * (c1 - c[o]) + t * (c[last] - c[o]); the mapped value of any per-corner
// quantity is then v[o] + s * (v1 - v[o]) + t * (v[last] - v[o]).
void SolveMapping(UvMapper& mapper, float px, float py, float& s, float& t) {
    // Writes into the mapper, which is why the map calls take it non-const.
    const int last = mapper.cornerCount - 1;
    mapper.lastCorner = int16_t(last);
    mapper.nextCorner = 1;
    const float(*c)[2] = mapper.corners2d;
    int o = 0;
    // On a quad, the sign of the 2D cross of (point - c1) against the diagonal c1->c3 picks the
    // half; a negative value makes corner 2 the origin.
    if (mapper.cornerCount == 4 &&
        (px - c[1][0]) * (c[3][1] - c[1][1]) - (py - c[1][1]) * (c[3][0] - c[1][0]) < 0.0f) {
        o = 2;
    }
    mapper.originCorner = o;
    mapper.axisU[0] = c[1][0] - c[o][0];
    mapper.axisU[1] = c[1][1] - c[o][1];
    mapper.axisV[0] = c[last][0] - c[o][0];
    mapper.axisV[1] = c[last][1] - c[o][1];
    const float dx = px - c[o][0], dy = py - c[o][1];
    // Example: triangle (0,0), (2,0), (0,2) and point (1,1) give det 4, s 0.5 and t 0.5, so the
    // value is v0 + 0.5(v1 - v0) + 0.5(v2 - v0); collinear axes give det 0 and the origin corner's
    // value.
    const float det = mapper.axisU[0] * mapper.axisV[1] - mapper.axisU[1] * mapper.axisV[0];
    s = 0.0f;
    t = 0.0f;
    if (det != 0.0f) {
        s = (dx * mapper.axisV[1] - dy * mapper.axisV[0]) / det;
        t = (mapper.axisU[0] * dy - mapper.axisU[1] * dx) / det;
    }
}

void ProjectToPlane(const UvMapper& mapper, float x, float y, float z, float& px, float& py) {
    // Coordinates relative to corner 0; after UvMapperSetCorners2d the identity basis and zero
    // origin give px = x and py = y.
    const Vec3 d = Sub(Vec3{x, y, z}, mapper.origin);
    px = Dot(d, mapper.basis[0]);
    py = Dot(d, mapper.basis[1]);
}

// Side lengths of a cycle of `count` corners of `dims` values each (stride `stride`).
void CycleSideLengths(const float* corners, int stride, int dims, int count, float out[4]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = 0.0f;
        // Entries at and beyond count stay 0, as for the missing fourth side of a triangle.
        if (i >= count) continue;
        const float* c = corners + i * stride;
        const float* next = corners + ((i + 1) % count) * stride;
        float sum = 0.0f;
        for (int k = 0; k < dims; ++k) sum += (next[k] - c[k]) * (next[k] - c[k]);
        out[i] = std::sqrt(sum);
    }
}

} // namespace

void UvMapperMapPoint(UvMapper& mapper, float x, float y, float z, float out[2]) {
    // A zeroed mapper has no corners, so `out` is left untouched.
    if (mapper.cornerCount == 0) return;
    float px, py, s, t;
    ProjectToPlane(mapper, x, y, z, px, py);
    SolveMapping(mapper, px, py, s, t);
    const int o = mapper.originCorner, last = mapper.lastCorner;
    const float(*uv)[2] = mapper.cornerUvs;
    out[0] = uv[o][0] + s * (uv[1][0] - uv[o][0]) + t * (uv[last][0] - uv[o][0]);
    out[1] = uv[o][1] + s * (uv[1][1] - uv[o][1]) + t * (uv[last][1] - uv[o][1]);
}

void UvMapperSetCorners2d(UvMapper& mapper, const float c0[2], const float c1[2],
                          const float c2[2], const float c3[2]) {
    // Exact float comparison: last two corners differing by any amount make a quad.
    mapper.cornerCount = c2[0] == c3[0] && c2[1] == c3[1] ? 3 : 4;
    mapper.basis[0] = Vec3{1.0f, 0.0f, 0.0f};
    mapper.basis[1] = Vec3{0.0f, 1.0f, 0.0f};
    mapper.basis[2] = Vec3{0.0f, 0.0f, 1.0f};
    mapper.origin = Vec3{0.0f, 0.0f, 0.0f};
    const float* corners[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; ++i) {
        mapper.corners2d[i][0] = corners[i][0];
        mapper.corners2d[i][1] = corners[i][1];
    }
    // Stride 2 and two dimensions per corner; plane side lengths as in UvMapperSetCorners.
    CycleSideLengths(&mapper.corners2d[0][0], 2, 2, mapper.cornerCount, mapper.sideLengths);
}

void UvMapperSetColours(UvMapper& mapper, const uint32_t colours[4]) {
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) mapper.cornerColours[i][k] = float((colours[i] >> (8 * k)) & 0xFF);
    // Same default of 4 as UvMapperSetUvs when no corners are set yet.
    const int count = mapper.cornerCount ? mapper.cornerCount : 4;
    CycleSideLengths(&mapper.cornerColours[0][0], 4, 4, count, mapper.colourSideLengths);
}

uint32_t UvMapperMapColour(UvMapper& mapper, float x, float y, float z) {
    if (mapper.cornerCount == 0) return 0;
    float px, py, s, t;
    ProjectToPlane(mapper, x, y, z, px, py);
    SolveMapping(mapper, px, py, s, t);
    const int o = mapper.originCorner, last = mapper.lastCorner;
    const float(*c)[4] = mapper.cornerColours;
    uint32_t packed = 0;
    for (int k = 0; k < 4; ++k) {
        float v = c[o][k] + s * (c[1][k] - c[o][k]) + t * (c[last][k] - c[o][k]);
        // Outside the face the plane keeps rising: each channel stays within its byte.
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        // Channel k returns to bits 8k to 8k + 7, the inverse of the unpacking in
        // UvMapperSetColours.
        packed |= uint32_t(v) << (8 * k);
    }
    return packed;
}
