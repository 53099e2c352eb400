// Splitting the faces of a boolean mesh along the intersection curve (steps of MeshBoolean).
#include <cmath>
#include <cstring>

#include "core/mesh_boolean.h"
#include "core/mesh_ops.h"
#include "core/vec3_values.h"

namespace {

using namespace vec3;

// Other matrix entries hold an edge index plus one, so 0 means the pair is still undecided and any
// other value except Blocked is a joining edge.
constexpr uint16_t Blocked = 0xFFFF;  // connection matrix: the pair must not be joined
// Bounds how close to zero a 2D cross must be for SegmentsCross to treat an end as lying on the
// other segment's line.
constexpr float CrossTolerance = 0.0001f;
// Squared into cross² <= share² * length⁴, i.e. distance from the line at most share times length:
// a segment of length 10 tolerates 1e-5.
constexpr float OnSegmentShare = 1e-6f;  // of the segment's length

float Cross2(const float* o, const float* a, const float* b) {
    // The z part of (a - o) x (b - o): positive when o, a, b turn counterclockwise, zero when
    // collinear.
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// p projects onto the span of b0-b1.
bool ProjectsOnSpan(const float* p, const float* b0, const float* b1) {
    const float dx = b1[0] - b0[0], dy = b1[1] - b0[1];
    // Both projections must be non-negative: with b0 (0,0), b1 (2,0) and p (3,1) the second is -2,
    // so p lies beyond b1.
    return (p[0] - b0[0]) * dx + (p[1] - b0[1]) * dy >= 0.0f &&
           (b1[0] - p[0]) * dx + (b1[1] - p[1]) * dy >= 0.0f;
}

// p lies on the open segment a-b in the face's frame, within rounding: a segment
// through another node would overlap the two that node makes with its ends.
bool OnOpenSegment(const float* p, const float* a, const float* b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float lengthSq = dx * dx + dy * dy;
    if (lengthSq <= 0.0f) return false;
    const float along = (p[0] - a[0]) * dx + (p[1] - a[1]) * dy;
    // Strict bounds exclude the ends, so a segment's own end nodes never block it.
    if (along <= 0.0f || along >= lengthSq) return false;
    const float cross = Cross2(a, b, p);
    return cross * cross <= OnSegmentShare * OnSegmentShare * lengthSq * lengthSq;
}

// Whether the new segment a0-a1 crosses the edge b0-b1 in the face's frame.
bool SegmentsCross(const float* a0, const float* a1, const float* b0, const float* b1) {
    const float ca0 = Cross2(a0, a1, b0), ca1 = Cross2(a0, a1, b1);
    const float s = ca0 * ca1;
    const bool outsideSpan = !ProjectsOnSpan(a0, b0, b1) || !ProjectsOnSpan(a1, b0, b1);
    // Both ends of b0-b1 strictly on one side of the new segment's line: no crossing.
    if (s > 0.0f) return false;
    if (s == 0.0f) {
        return std::fabs(ca0) < CrossTolerance && std::fabs(ca1) < CrossTolerance && outsideSpan;
    }
    const float cb0 = Cross2(b0, b1, a0), cb1 = Cross2(b0, b1, a1);
    const float t = cb0 * cb1;
    // Opposite signs on both tests mean a proper crossing; equal non-zero signs mean none.
    if (t < 0.0f) return true;
    if (t > 0.0f) return false;
    // An end exactly on a line counts only when both cross values are at most CrossTolerance and
    // an end of a0-a1 projects outside b0-b1.
    return cb0 <= CrossTolerance && cb1 <= CrossTolerance && outsideSpan;
}

// The faces of the other mesh a point lies on (up to two).
int PointFaces(const BoolMesh& mesh, uint32_t point, int32_t faces[2]) {
    // A point whose other owner is this mesh is a crossing point: its edge belongs to
    // pointEdgeOwner, and the faces on both sides of that edge are reported.
    const bool crossing = mesh.pointOtherOwner[point] == &mesh;
    const BoolMesh& other = crossing ? *mesh.pointEdgeOwner[point] : *mesh.pointOtherOwner[point];
    uint32_t edge = 0;
    if (crossing) {
        edge = mesh.pointEdge[point];
    } else if (mesh.pointKind[point] == 0) {
        faces[0] = mesh.pointOther[point];
        // pointKind 0 names a single face of the other mesh in pointOther; an out-of-range face
        // reports none.
        return faces[0] < int32_t(other.faceCount) ? 1 : 0;
    } else {
        edge = mesh.pointOther[point];
    }
    if (edge >= other.edgeCount) return 0;
    faces[0] = other.edges[edge].face1;
    faces[1] = other.edges[edge].face2;
    // Always 2 for an edge, though face2 may be -1 on an open side; callers skip negative faces.
    return 2;
}

const BoolMesh& OtherMesh(const BoolMesh& mesh, uint32_t point) {
    return mesh.pointOtherOwner[point] == &mesh ? *mesh.pointEdgeOwner[point]
                                                : *mesh.pointOtherOwner[point];
}

// Node indices run: crossing points [0, crossingCount), boundary points up to pointCount, then the
// face corners; the connection matrix is nodeCount by nodeCount over those indices.
struct FaceSplit {
    BoolMesh& mesh;
    BoolSplitScratch& s;
    uint32_t face;
    uint32_t cornerCount;
    uint32_t pointCount;  // nodes that are points; corners follow

    // Row-major in s.connection; Connect keeps the matrix symmetric.
    uint16_t& At(uint32_t i, uint32_t j) { return s.connection[i * s.nodeCount + j]; }
    void Connect(uint32_t i, uint32_t j, uint16_t value) {
        At(i, j) = value;
        At(j, i) = value;
    }
    bool Joined(uint32_t i, uint32_t j) {
        const uint16_t c = At(i, j);
        return c != 0 && c != Blocked;
    }
    uint32_t CornerNode(uint32_t k) const { return pointCount + k; }
    const Vec3& NodePosition(uint32_t n) const { return mesh.positions[s.nodeVertex[n]]; }

    uint8_t AddLocalEdge(uint32_t i, uint32_t j) {
        // Local edges are the segments already laid inside the face, which Connections tests new
        // segments against.
        if (s.localEdgeCount >= BoolMaxSplitEdges) return BoolErrorLimit;
        s.localEdges[s.localEdgeCount][0] = uint16_t(i);
        s.localEdges[s.localEdgeCount][1] = uint16_t(j);
        ++s.localEdgeCount;
        return 0;
    }

    // A plain new edge between two nodes: no faces, zero normal, flags 0.
    uint8_t NewEdge(uint32_t i, uint32_t j, uint32_t& index) {
        index = MeshAddEdge(mesh, s.nodeVertex[i], s.nodeVertex[j], -1, -1);
        if (index == MeshNoIndex) return BoolErrorLimit;
        // MeshAddEdge leaves faces at -1; the normal and flags are cleared so the piece is neither
        // a cut edge nor dropped.
        mesh.edges[index].normal = Vec3{0.0f, 0.0f, 0.0f};
        mesh.edgeFlags[index] = 0;
        return 0;
    }

    uint8_t Sides();
    uint8_t CutSegments();
    void Frame();
    uint8_t Connections();
    uint8_t Triangles();
    uint8_t MakeTriangle(uint32_t i, uint32_t j, uint32_t k);
};

uint8_t FaceSplit::Sides() {
    const uint32_t k = cornerCount;
    uint32_t chain[BoolMaxNodes];
    float dist[BoolMaxNodes];
    for (uint32_t side = 0; side < k; ++side) {
        // faceSides holds 8 entries per face, the first cornerCount being the edge index of each
        // side.
        const uint32_t e = mesh.faceSides[size_t(face) * 8 + side];
        if (e >= mesh.edgeCount) return BoolErrorContact;
        uint32_t length = 0;
        chain[length++] = CornerNode(side);
        // Only boundary points (from crossingCount on) can lie on a side; they are collected by
        // edge index, in point order.
        for (uint32_t n = s.crossingCount; n < pointCount; ++n) {
            if (mesh.pointEdge[s.nodePoint[n]] == e) chain[length++] = n;
        }
        chain[length++] = CornerNode((side + 1) % k);
        for (uint32_t i = 0; i < length; ++i) {
            for (uint32_t j = 0; j < length; ++j) {
                // Every pair on one side is blocked, so no segment is ever laid along a side
                // except the side's own pieces.
                if (i != j) At(chain[i], chain[j]) = Blocked;
            }
        }
        const MeshEdge& edge = mesh.edges[e];
        bool keep = length == 2;
        // Two points exactly at the edge's ends mean the side is uncut, so the old edge is kept as
        // it is.
        if (length == 4) {
            const Vec3& p1 = NodePosition(chain[1]);
            const Vec3& p2 = NodePosition(chain[2]);
            const Vec3& ea = mesh.positions[edge.a];
            const Vec3& eb = mesh.positions[edge.b];
            keep = (SamePosition(p1, ea) && SamePosition(p2, eb)) ||
                   (SamePosition(p1, eb) && SamePosition(p2, ea));
        }
        if (keep) {
            Connect(CornerNode(side), CornerNode((side + 1) % k), uint16_t(e + 1));
            continue;
        }
        // Order by squared distance from the side's first corner (which stays first).
        const Vec3& origin = NodePosition(chain[0]);
        for (uint32_t i = 0; i < length; ++i) dist[i] = Vec3LengthSq(Sub(NodePosition(chain[i]), origin));
        // Sorted by distance from chain[0]; index 0 stays fixed as its distance is 0.
        for (uint32_t i = 1; i < length; ++i) {
            for (uint32_t j = i + 1; j < length; ++j) {
                if (dist[i] > dist[j]) {
                    std::swap(dist[i], dist[j]);
                    std::swap(chain[i], chain[j]);
                }
            }
        }
        const uint32_t pieces = length - 1;
        // faceTripleA is indexed by edge, and edges are accepted only below three times
        // MeshFaceRoom.
        if (size_t(e) >= size_t(MeshFaceRoom(mesh)) * 3) return BoolErrorLimit;
        if (!(mesh.edgeFlags[e] & BoolEdgeDropped)) {
            for (uint32_t i = 0; i < pieces; ++i) {
                uint32_t index = 0;
                if (const uint8_t error = NewEdge(chain[i], chain[i + 1], index)) return error;
                // The first new piece's index is kept so the face across this side can find the
                // pieces later.
                if (i == 0) mesh.faceTripleA[e] = index;
                Connect(chain[i], chain[i + 1], uint16_t(index + 1));
            }
        } else {
            // The face on the other side split this side first: its pieces run the other way.
            const uint32_t first = mesh.faceTripleA[e];
            // The pieces are expected at first .. first + pieces - 1 in reverse order, and each
            // one's ends must match the chain by position; otherwise BoolErrorContact.
            if (size_t(first) + pieces > mesh.edgeCount) return BoolErrorContact;
            for (uint32_t i = 0; i < pieces; ++i) {
                const uint32_t index = first + (pieces - 1 - i);
                const MeshEdge& piece = mesh.edges[index];
                const Vec3& n0 = NodePosition(chain[i]);
                const Vec3& n1 = NodePosition(chain[i + 1]);
                const Vec3& pa = mesh.positions[piece.a];
                const Vec3& pb = mesh.positions[piece.b];
                if (!(SamePosition(pa, n0) && SamePosition(pb, n1)) &&
                    !(SamePosition(pa, n1) && SamePosition(pb, n0))) {
                    return BoolErrorContact;
                }
                Connect(chain[i], chain[i + 1], uint16_t(index + 1));
            }
        }
        // Marked so the neighbouring face reuses these pieces instead of adding its own.
        mesh.edgeFlags[e] |= BoolEdgeDropped;
    }
    return 0;
}

uint8_t FaceSplit::CutSegments() {
    const uint32_t pc = mesh.pointCount;
    for (uint32_t i = 0; i < pointCount; ++i) {
        int32_t facesI[2] = {-1, -1};
        const int countI = PointFaces(mesh, s.nodePoint[i], facesI);
        const BoolMesh& otherI = OtherMesh(mesh, s.nodePoint[i]);
        for (uint32_t j = i + 1; j < pointCount; ++j) {
            // Pairs already joined or blocked (such as two points on one side) are skipped.
            if (At(i, j) != 0) continue;
            if (&OtherMesh(mesh, s.nodePoint[j]) != &otherI) continue;
            int32_t facesJ[2] = {-1, -1};
            const int countJ = PointFaces(mesh, s.nodePoint[j], facesJ);
            int32_t common = -1;
            for (int a = 0; a < countI && common < 0; ++a) {
                for (int b = 0; b < countJ; ++b) {
                    if (facesI[a] >= 0 && facesI[a] == facesJ[b]) {
                        common = facesI[a];
                        break;
                    }
                }
            }
            // Two points are joined only when they touch the same face of the same other mesh;
            // that face is the plane the cut runs in.
            if (common < 0 || uint32_t(common) >= otherI.faceCount) continue;
            const uint32_t index = MeshAddEdge(mesh, s.nodeVertex[i], s.nodeVertex[j], -1, -1);
            if (index == MeshNoIndex) return BoolErrorLimit;
            // The other face's normal travels on the cut edge, where MakeTriangle reads it to mark
            // sides.
            mesh.edges[index].normal = otherI.faceNormals[common];
            mesh.edgeFlags[index] = BoolEdgeCut;
            Connect(i, j, uint16_t(index + 1));
            if (const uint8_t error = AddLocalEdge(i, j)) return error;
            const uint32_t p = s.nodePoint[i], q = s.nodePoint[j];
            // pairTable is pointCount by pointCount over mesh points, holding edge index plus one
            // in both directions.
            mesh.pairTable[p * pc + q] = uint16_t(index + 1);
            mesh.pairTable[q * pc + p] = uint16_t(index + 1);
        }
    }
    return 0;
}

void FaceSplit::Frame() {
    const uint32_t* c = mesh.faces[face].corner;
    const Vec3& c0 = mesh.positions[c[0]];
    const Vec3 d = Sub(mesh.positions[c[1]], c0);
    // Unit vector from corner 0 to corner 1, with the same epsilon after the root as the general
    // normalise; w = u x normal completes the in-plane frame.
    const float scale = 1.0f / (std::sqrt(Dot(d, d)) + 1.1920929e-7f);
    const Vec3 u{d.x * scale, d.y * scale, d.z * scale};
    const Vec3 w = Cross(u, mesh.faceNormals[face]);
    for (uint32_t n = 0; n < s.nodeCount; ++n) {
        const Vec3& p = NodePosition(n);
        // Absolute dot products, not relative to corner 0; only differences of node2d are used
        // later.
        s.node2d[n][0] = Dot(p, u);
        s.node2d[n][1] = Dot(p, w);
    }
    // layerUvs[0] keeps 8 floats per face: the u of corners 0 to 3, then their v; without it
    // corner UVs are 0.
    const float* uv = mesh.layerUvs[0] ? mesh.layerUvs[0] + size_t(face) * 8 : nullptr;
    for (uint32_t k = 0; k < cornerCount; ++k) {
        s.nodeUv[CornerNode(k)][0] = uv ? uv[k] : 0.0f;
        s.nodeUv[CornerNode(k)][1] = uv ? uv[4 + k] : 0.0f;
    }
    const uint32_t last = cornerCount - 1;
    const float* p0 = s.node2d[CornerNode(0)];
    const float* p1 = s.node2d[CornerNode(1)];
    const float* p3 = s.node2d[CornerNode(last)];
    const float ux = p1[0] - p0[0], uy = p1[1] - p0[1];
    const float vx = p3[0] - p0[0], vy = p3[1] - p0[1];
    const float det = ux * vy - uy * vx;
    const float* uv0 = s.nodeUv[CornerNode(0)];
    const float* uv1 = s.nodeUv[CornerNode(1)];
    const float* uvL = s.nodeUv[CornerNode(last)];
    for (uint32_t n = 0; n < pointCount; ++n) {
        const float* p = s.node2d[n];
        uint32_t base = 0;
        // The quad half is picked by the same diagonal test as SolveMapping; det and the axes come
        // from corner 0.
        if (cornerCount == 4 &&
            (p[0] - p1[0]) * (p3[1] - p1[1]) - (p[1] - p1[1]) * (p3[0] - p1[0]) < 0.0f) {
            base = 2;
        }
        const float* o = s.node2d[CornerNode(base)];
        const float* uvo = s.nodeUv[CornerNode(base)];
        const float dx = p[0] - o[0], dy = p[1] - o[1];
        float sv = 0.0f, tv = 0.0f;
        if (det != 0.0f) {
            sv = (dx * vy - dy * vx) / det;
            tv = (ux * dy - uy * dx) / det;
        }
        s.nodeUv[n][0] = uvo[0] + sv * (uv1[0] - uv0[0]) + tv * (uvL[0] - uv0[0]);
        s.nodeUv[n][1] = uvo[1] + sv * (uv1[1] - uv0[1]) + tv * (uvL[1] - uv0[1]);
    }
}

uint8_t FaceSplit::Connections() {
    auto tryPair = [&](uint32_t i, uint32_t j) -> uint8_t {
        // Pairs already joined, blocked or equal are left alone, so each pair is decided once.
        if (i == j || At(i, j) != 0) return 0;
        for (uint32_t m = 0; m < s.nodeCount; ++m) {
            // A segment passing through a third node would overlap that node's own segments, so it
            // is blocked.
            if (m != i && m != j && OnOpenSegment(s.node2d[m], s.node2d[i], s.node2d[j])) {
                Connect(i, j, Blocked);
                return 0;
            }
        }
        for (uint32_t e = 0; e < s.localEdgeCount; ++e) {
            // Crossing any segment laid earlier blocks the pair, so the laying order decides which
            // segments win.
            if (SegmentsCross(s.node2d[i], s.node2d[j], s.node2d[s.localEdges[e][0]],
                              s.node2d[s.localEdges[e][1]])) {
                Connect(i, j, Blocked);
                return 0;
            }
        }
        uint32_t index = 0;
        if (const uint8_t error = NewEdge(i, j, index)) return error;
        Connect(i, j, uint16_t(index + 1));
        return AddLocalEdge(i, j);
    };
    // Corners are joined to crossing points first, so those segments take precedence over the
    // general pass.
    for (uint32_t k = 0; k < cornerCount; ++k) {
        for (uint32_t p = 0; p < s.crossingCount; ++p) {
            if (const uint8_t error = tryPair(CornerNode(k), p)) return error;
        }
    }
    for (uint32_t i = 0; i < s.nodeCount; ++i) {
        // j starts at i, and tryPair drops i == j.
        for (uint32_t j = i; j < s.nodeCount; ++j) {
            if (const uint8_t error = tryPair(i, j)) return error;
        }
    }
    return 0;
}

uint8_t FaceSplit::MakeTriangle(uint32_t i, uint32_t j, uint32_t k) {
    const float(*p)[2] = s.node2d;
    uint32_t n[3];
    uint32_t side[3];
    // Orders the nodes counterclockwise in the face frame; side[c] is the edge from n[c] to n[c +
    // 1], read from the matrix minus one.
    if (Cross2(p[i], p[j], p[k]) >= 0.0f) {
        n[0] = i, n[1] = j, n[2] = k;
        side[0] = At(i, j) - 1u, side[1] = At(j, k) - 1u, side[2] = At(k, i) - 1u;
    } else {
        n[0] = i, n[1] = k, n[2] = j;
        side[0] = At(k, i) - 1u, side[1] = At(j, k) - 1u, side[2] = At(i, j) - 1u;
    }
    // Per edge of the triangle, a vector from one of its ends to the third node, against the
    // normal of the other mesh's face that a cut edge lies in.
    uint32_t marks = 0;
    // Each row names a side's two ends, then a from node and a to node: the vector from that side
    // to the third node, tested against the cut edge's normal.
    const uint32_t checks[3][4] = {{i, j, i, k}, {j, k, k, i}, {k, i, i, j}};  // ends, from, to
    for (const auto& c : checks) {
        const uint32_t e = At(c[0], c[1]) - 1u;
        if (!(mesh.edgeFlags[e] & BoolEdgeCut)) continue;
        const Vec3 toward = Sub(NodePosition(c[3]), NodePosition(c[2]));
        // The vector pointing with or against the other face's normal decides whether the triangle
        // is marked inside or outside that face; both add BoolFaceCutSide.
        marks |= Dot(toward, mesh.edges[e].normal) <= 0.0f ? (BoolFaceInside | BoolFaceCutSide)
                                                           : (BoolFaceOutside | BoolFaceCutSide);
    }
    const uint32_t v0 = s.nodeVertex[n[0]], v1 = s.nodeVertex[n[1]], v2 = s.nodeVertex[n[2]];
    // The fourth corner repeats the third, so the face is a triangle; its fourth side slot and
    // fourth UV copy the third's to match.
    const uint32_t index = MeshAddFace(mesh, v0, v1, v2, v2);
    if (index == MeshNoIndex) return BoolErrorLimit;
    // A triangle piece of a quad is a triangle.
    mesh.faceFlags[index] = mesh.faceFlags[face] & ~MeshFaceQuad;
    mesh.faceNormals[index] = mesh.faceNormals[face];
    if (mesh.faceTextureIndex) mesh.faceTextureIndex[index] = mesh.faceTextureIndex[face];
    mesh.faceMarks[index] = marks;
    uint32_t* sides = mesh.faceSides + size_t(index) * 8;
    sides[0] = side[0];
    sides[1] = side[1];
    sides[2] = side[2];
    sides[3] = side[2];
    for (int w = 4; w < 8; ++w) sides[w] = 0;
    if (mesh.layerUvs[0]) {
        float* uv = mesh.layerUvs[0] + size_t(index) * 8;
        for (int c = 0; c < 4; ++c) {
            const uint32_t node = n[c < 3 ? c : 2];
            uv[c] = s.nodeUv[node][0];
            uv[4 + c] = s.nodeUv[node][1];
        }
    }
    const int32_t f = int32_t(face), added = int32_t(index);
    for (int c = 0; c < 3; ++c) {
        MeshEdge& edge = mesh.edges[side[c]];
        // Each side first takes over a reference to the split face, else fills a free slot; sides
        // laid inside the face start with both at -1.
        if (edge.face1 == f) {
            edge.face1 = added;
        } else if (edge.face2 == f) {
            edge.face2 = added;
        } else if (edge.face1 == -1) {
            edge.face1 = added;
        } else if (edge.face2 == -1) {
            edge.face2 = added;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const MeshEdge& edge = mesh.edges[side[c]];
        // An edge whose two faces are both other faces cannot take this triangle, so the split
        // fails.
        if (edge.face1 >= 0 && edge.face2 >= 0 && edge.face1 != added && edge.face2 != added) {
            return BoolErrorEdgeOverused;
        }
    }
    return 0;
}

uint8_t FaceSplit::Triangles() {
    const float(*p)[2] = s.node2d;
    for (uint32_t i = 0; i < s.nodeCount; ++i) {
        for (uint32_t j = i + 1; j < s.nodeCount; ++j) {
            if (!Joined(i, j)) continue;
            for (uint32_t k = j + 1; k < s.nodeCount; ++k) {
                // Only triples joined pairwise by edges form candidate triangles.
                if (!Joined(i, k) || !Joined(j, k)) continue;
                bool empty = true;
                for (uint32_t m = 0; m < s.crossingCount && empty; ++m) {
                    if (m == i || m == j || m == k) continue;
                    const float a = Cross2(p[i], p[j], p[m]);
                    const float b = Cross2(p[j], p[k], p[m]);
                    const float c = Cross2(p[k], p[i], p[m]);
                    // Equal signs on all three crosses put crossing point m inside or on the
                    // triangle; only crossing points are tested, so one inside rejects the triple.
                    if (a * b >= 0.0f && b * c >= 0.0f && a * c >= 0.0f) empty = false;
                }
                if (!empty) continue;
                if (const uint8_t error = MakeTriangle(i, j, k)) return error;
            }
        }
    }
    return 0;
}

} // namespace

void SplitHitFaces(BoolMesh& mesh) {
    // Stops at the first face that sets errorCode, leaving later faces unsplit.
    for (uint32_t h = 0; h < mesh.hitFaceCount && !mesh.errorCode; ++h) {
        SplitHitFace(mesh, mesh.hitFaces[h]);
    }
}

void SplitHitFace(BoolMesh& mesh, uint32_t face) {
    BoolSplitScratch& s = mesh.split;
    const uint32_t corners = (mesh.faceMarks[face] & BoolFaceQuad) ? 4 : 3;
    // Nodes: the crossing points (an edge of the other mesh crosses this face), the boundary
    // points (a side of this face meets the other mesh), then the corners.
    uint32_t count = 0;
    auto add = [&](uint32_t point) {
        // Points beyond the node capacity are counted but not stored, so the count still shows how
        // many there were.
        if (count + corners < BoolMaxNodes) s.nodePoint[count] = point;
        ++count;
    };
    for (uint32_t i = 0; i < mesh.pointCount; ++i) {
        // Crossing points: an edge of another mesh meets this face.
        if (mesh.pointKind[i] == 0 && mesh.pointOtherOwner[i] == &mesh &&
            mesh.pointOther[i] == face) {
            add(i);
        }
    }
    s.crossingCount = count;
    for (uint32_t i = 0; i < mesh.pointCount; ++i) {
        // Boundary points: lying on an edge of this mesh that borders this face.
        if (mesh.pointEdgeOwner[i] != &mesh || mesh.pointEdge[i] >= mesh.edgeCount) continue;
        const MeshEdge& edge = mesh.edges[mesh.pointEdge[i]];
        if (edge.face1 == int32_t(face) || edge.face2 == int32_t(face)) add(i);
    }
    // No point touches the face, so it stays whole.
    if (count == 0) return;
    if (count + corners > BoolMaxNodes) {
        mesh.errorCode = BoolErrorLimit;
        return;
    }
    s.nodeCount = count + corners;
    FaceSplit split{mesh, s, face, corners, count};
    for (uint32_t n = 0; n < split.pointCount; ++n) s.nodeVertex[n] = mesh.pointVertex[s.nodePoint[n]];
    for (uint32_t k = 0; k < corners; ++k) {
        // A corner node's nodePoint holds its corner number k, not a point index.
        s.nodePoint[split.CornerNode(k)] = k;
        s.nodeVertex[split.CornerNode(k)] = mesh.faces[face].corner[k];
    }
    // Cleared to 0 (undecided) for the nodeCount² entries in use.
    std::memset(s.connection, 0, size_t(s.nodeCount) * s.nodeCount * sizeof(uint16_t));
    s.localEdgeCount = 0;
    // Order matters: Sides blocks same-side pairs before CutSegments looks at pairs, and Frame
    // must fill node2d before Connections tests geometry.
    uint8_t error = split.Sides();
    if (!error) error = split.CutSegments();
    if (!error) {
        split.Frame();
        error = split.Connections();
    }
    if (!error) {
        // The parent face is marked dropped before its triangles are added; on error only
        // errorCode records the failure.
        mesh.faceMarks[face] |= BoolFaceDropped;
        error = split.Triangles();
    }
    if (error) mesh.errorCode = error;
}
