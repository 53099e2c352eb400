// The boolean operation on meshes: cutting one closed mesh with another. The boolean damage of
// the simulation places a cutting mesh (the knife) at a hit point on a target mesh and
// subtracts it; the result becomes a new model.
//
// All three meshes of an operation are BoolMesh records: a Mesh extended with the work areas of
// the operation, allocated once with fixed capacities and reused for every cut. Main thread.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/log.h"
#include "core/memory.h"

inline constexpr uint32_t BoolMaxCandidates = 2048;  // candidate faces, candidate edges, hit faces
inline constexpr uint32_t BoolPointRoom = 1024;      // room of the point table
inline constexpr uint32_t BoolMaxPoints = 256;       // points per mesh (pairTable is 256 x 256)
inline constexpr uint32_t BoolMaxNodes = 255;        // points plus corners of one split face
inline constexpr uint32_t BoolMaxSplitEdges = 1024;  // edges one split face adds inside itself
inline constexpr uint32_t BoolPairTableSize = 65536;
inline constexpr uint16_t BoolNone16 = 0xFFFF;  // pointOfVertex / twinVertex: none

// faceMarks bits.
enum BoolFaceMark : uint32_t {
    BoolFaceQuad = 0x1,
    BoolFaceDropped = 0x2,     // split into new faces; no longer part of the mesh
    BoolFaceFixed = 0x10,      // never a candidate, never cut (set by the caller)
    BoolFaceCandidate = 0x10000,
    BoolFaceHit = 0x20000,
    BoolFaceCutSide = 0x40000, // has a cut edge among its sides
    BoolFaceInside = 0x80000,  // inside the other mesh
    BoolFaceOutside = 0x100000,
};

// vertexFlags bits during the operation.
enum BoolVertexFlag : uint32_t {
    BoolVertexFixed = 0x10,         // corner of a fixed face
    BoolVertexCandidate = 0x10000,
    BoolVertexHit = 0x20000,        // end of a hitting edge or corner of a hit face
    BoolVertexIntersection = 0x40000,
    BoolVertexInside = 0x80000,
};

// edgeFlags bits during the operation.
enum BoolEdgeFlag : uint32_t {
    BoolEdgeDropped = 0x2,     // a side that was split into pieces
    BoolEdgeCarried = 0x10,    // carried into the result
    BoolEdgeCut = 0x40000,     // a segment of the intersection curve
    BoolEdgeVisited = 0x80000, // visited by the inside fill
};

// errorCode values. 1 to 32 are the checks of the operation itself; the last two are this
// system's own: a table or mesh limit that would have been exceeded, and a contact the cut
// cannot close (see BoolErrorContact).
enum BoolError : uint8_t {
    BoolErrorSplitFaceReached = 1,  // the inside fill reached a face that had been split
    BoolErrorOutsideReached = 2,    // the inside fill reached a face classified outside
    BoolErrorEdgeOverused = 4,      // a new triangle's edge already had two other faces
    BoolErrorOneFaceRange = 8,      // merge: an edge with one face names a face out of range
    BoolErrorTwoFaceRange = 16,     // merge: an edge with two faces names a face out of range
    BoolErrorInvalidResult = 32,    // validation of the result failed
    BoolErrorLimit = 64,            // a table, split-face or mesh capacity limit
    // An edge end lies exactly in the plane of a face it touches even after the knife was
    // moved off such contacts (its mesh gets no vertex there, so the cut through that vertex
    // cannot be closed), or the merge found no twin for
    // a cut edge, an intersection vertex or a kept face's side.
    BoolErrorContact = 128,
};

struct BoolMesh;

// Scratch storage of one split face. Nodes are the face's points (crossing points first)
// followed by its corners.
struct BoolSplitScratch {
    uint32_t nodeCount;
    uint32_t crossingCount;           // nodes 0 .. crossingCount-1 are crossing points
    uint32_t nodePoint[BoolMaxNodes]; // point index, or the corner index for corner nodes
    uint32_t nodeVertex[BoolMaxNodes];
    float node2d[BoolMaxNodes][2];
    float nodeUv[BoolMaxNodes][2];
    // Per node pair: 0 not connected, edge index + 1, or BoolBlocked.
    uint16_t connection[BoolMaxNodes * BoolMaxNodes];
    uint32_t localEdgeCount;                 // edges added by the cut and connection steps
    uint16_t localEdges[BoolMaxSplitEdges][2];  // their node pairs
};

struct BoolMesh : Mesh {
    Stopwatch timer;  // lapped when an operation starts and when it completes
    HitRecord hit;    // the current segment-face test (the result mesh's record is used)
    Vec3 centre;      // centre of the region of interest, set by the caller
    // Squared radius around the other mesh's centre within which this mesh's vertices take
    // part; 0 means 1.5 x the other mesh's largest squared vertex distance from its centre.
    float radiusSq;
    uint32_t candidateFaceCount;
    uint32_t candidateEdgeCount;
    uint32_t candidateFaces[BoolMaxCandidates];
    uint32_t candidateEdges[BoolMaxCandidates];
    uint32_t hitFaceCount;
    uint32_t hitFaces[BoolMaxCandidates];
    // Intersection points; indices are 0-based, lookups answer index + 1 (0 = none).
    uint8_t pointKind[BoolPointRoom];  // 0 an edge crosses a face, 1 edges of both meshes meet
    Vec3 pointPosition[BoolPointRoom];
    uint16_t pointVertex[BoolPointRoom];  // the vertex made for the point in this mesh
    uint16_t pointEdge[BoolPointRoom];    // the edge (of pointEdgeOwner) whose segment made it
    uint16_t pointOther[BoolPointRoom];   // the face (kind 0) or edge (kind 1) it met
    const BoolMesh* pointEdgeOwner[BoolPointRoom];
    const BoolMesh* pointOtherOwner[BoolPointRoom];
    uint32_t pointCount;
    BoolSplitScratch split;
    uint8_t errorCode;
    uint16_t* pairTable;      // 65536 entries: cut edge index + 1 between points p, q at
                              // p x pointCount + q; 0 none
    uint16_t* pointOfVertex;  // per vertex: its point, BoolNone16 none
    uint16_t* twinVertex;     // per vertex: the vertex at the same point in the other mesh
    uint32_t* faceMarks;      // per face: BoolFaceMark bits
    uint32_t* faceSides;      // eight words per face: side edges 0-3 (side k: corner k to k+1;
                              // a triangle repeats its third side), words 4-7 travel along
};

// Every field zero.
void BoolMeshInit(BoolMesh& mesh);
// MeshAlloc with the flags for the current counts, then faceSides, pairTable (exactly 65536
// entries), twinVertex, pointOfVertex and faceMarks, all from stats.
void BoolMeshAlloc(BoolMesh& mesh, MemoryStats& stats, uint32_t flags);
// MeshFree, then the five work arrays; pointers cleared.
void BoolMeshFree(BoolMesh& mesh);
// BoolMeshFree, MeshCopy of the source, fresh work arrays, the source's faceSides copied.
void BoolMeshCopy(BoolMesh& mesh, MemoryStats& stats, const BoolMesh& source);
// Fills faceSides from the edge list (as MeshBuildEdges makes it): side k of each face gets
// the edge whose ends have the positions of corners k and k + 1 in either direction and that
// names the face. Sides without such an edge get 0xFFFFFFFF.
void BoolMeshSetFaceSides(BoolMesh& mesh);

// mode 2: the part of A outside B plus the part of B inside A turned inside out, welded along
// the cut. mode 4: A and B put together without cutting. Any other mode cuts both and keeps
// every piece. A and B are left modified (split faces, new vertices and edges, marks); the
// result is only valid when result.errorCode is 0. The caller fills A and B (geometry, face
// normals, faceSides, faceMarks with BoolFaceFixed where wanted, layer 0 texture coordinates,
// vertex groups) and sets centre and radiusSq on both. When a vertex of either lies exactly in
// a face plane of the other, B (the knife) is moved by up to 0.2 units first, so the cut
// lands a little off the place asked for.
void MeshBoolean(BoolMesh& result, BoolMesh& a, BoolMesh& b, int mode);

// Steps of the operation, exposed for tests.
void ListCandidateFaces(BoolMesh& mesh, const BoolMesh& other);
void ListCandidateEdges(BoolMesh& mesh);
// 1-based index of the first point within squared distance 0.0001 of the position, 0 none.
uint32_t FindIntersectionPoint(const BoolMesh& mesh, const Vec3& position);
void SplitHitFaces(BoolMesh& mesh);
void SplitHitFace(BoolMesh& mesh, uint32_t face);
void ClassifyFaces(BoolMesh& mesh);
void FloodFillFaces(BoolMesh& mesh, int32_t face);
void MergeKeptFaces(BoolMesh& result, const BoolMesh& a, const BoolMesh& b);
void MergeBooleanResult(BoolMesh& result, const BoolMesh& a, const BoolMesh& b, int mode);
void ValidateBooleanResult(BoolMesh& result);
