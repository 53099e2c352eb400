// Operations that build and analyse a Mesh: face normals, the edge list, merging coplanar
// triangle pairs into quads, meshes from loaded models, spacing, distance and bound queries,
// and the UvMapper that interpolates per-corner values over a triangle or quad.
//
// Nothing here keeps state between calls; each routine works on a mesh or mapper its caller
// owns. MeshBuildEdges also runs on the thread of the physics step (on the physics scratch
// mesh); everything else runs on the main thread.
#pragma once

#include <cstdint>

#include "core/memory.h"


// x² + y² + z²
float Vec3LengthSq(const Vec3& v);
void Vec3AddAssign(Vec3& v, const Vec3& other);
void Vec3SubAssign(Vec3& v, const Vec3& other);
// Scales v by length / sqrt(x² + y² + z² + 1.1920929e-7) (the constant inside the root, unlike
// the general normalise); a zero vector stays zero.
void Vec3SetLength(Vec3& v, float length);

// Every face's normal from corners 0, 1, 2: (c2 - c0) x (c1 - c0), scaled by
// 1 / sqrt(|n|² + 1.1920929e-7). A zero-area face gets a zero normal.
void MeshCalcFaceNormals(Mesh& mesh);
// Rebuilds the edge list from the faces (needs faceNormals). Sides are joined only with a
// side of reversed direction whose end positions are exactly equal; vertices are compared by
// position, so separate vertices at one position (texture seams) still join. A side that does
// not fit in the edge arrays is dropped: `edges` needs room for one edge per face side.
void MeshBuildEdges(Mesh& mesh);
// MeshBuildEdges for a caller that already knows the room of the edge arrays (at most what
// MeshEdgeRoom reports), so that a mesh rebuilt often is not measured again on every call.
void MeshBuildEdgesWithin(Mesh& mesh, uint32_t room);
// The edge that now holds the side a->b of `face`: the first edge running b->a by position
// (its normal gains `normal` and is renormalised, face2 becomes `face`), else a new edge.
// MeshNoIndex when a new edge is needed and the arrays are full.
uint32_t AddEdgeUnique(Mesh& mesh, const Vec3& normal, uint32_t a, uint32_t b, uint32_t face);
// Face normals, then edges, with edges/edgeFlags grown to one per face side first and shrunk
// to edgeCount afterwards (edgeFlags is created when missing). Needs `memory` set.
void MeshRebuildEdges(Mesh& mesh);
// Joins pairs of coplanar (normal dot >= 0.99) triangles that form a convex quad across a
// shared edge; needs normals and edges. Removes the joined edges and faces in place.
void MeshMergeCoplanarTriangles(Mesh& mesh);

// Smallest non-zero distance between two vertices, at most 128.
float MeshMinVertexSpacing(const Mesh& mesh);
// Largest squared distance of a vertex from (x, y, z); only vertices of `group` when it is
// not 0 (and the mesh has vertexGroups). 0 for an empty mesh.
float MeshMaxDistanceSq(const Mesh& mesh, float x, float y, float z, uint32_t group);
// Per axis the signed offset (vertex - point) of largest magnitude, the first found winning
// ties; (0, 0, 0) for an empty mesh.
void MeshMaxOffsets(const Mesh& mesh, Vec3& out, float x, float y, float z);
// first = index of the first vertex of `group`, count = its number of vertices; both 0 when
// there are none or the mesh has no vertexGroups.
void MeshFindGroupRange(const Mesh& mesh, uint32_t group, uint32_t& first, uint32_t& count);
void ZeroGroupRange(const Mesh& mesh, uint32_t& first, uint32_t& count);

// Library routines the system does not call yet.
// The square root of MeshMaxDistanceSq.
float MeshMaxDistance(const Mesh& mesh, float x, float y, float z, uint32_t group);
// The mean vertex position; `whenEmpty` (the caller's camera position) for a mesh without
// vertices.
Vec3 MeshCentroid(const Mesh& mesh, const Vec3& whenEmpty);
// Moves every position so that the centroid lies at the origin; nothing for an empty mesh.
void MeshCentreAtOrigin(Mesh& mesh);
// Multiplies every position by the per-axis factors / adds the offset to it.
void MeshScale(Mesh& mesh, const Vec3& factors);
void MeshTranslate(Mesh& mesh, const Vec3& offset);
// Per axis the largest absolute coordinate of a vertex; (0, 0, 0) for an empty mesh.
Vec3 MeshMaxAbsCoordinates(const Mesh& mesh);
// Whether the point lies inside a closed mesh: the nearest face (corners 0, 1, 2 as a
// triangle, within 16384) crossed by the segment from the point to (0, -16384, 0) faces
// away from the point. Without a hit the point is outside.
bool MeshPointInside(const Mesh& mesh, const Vec3& point);

// Interpolates a value pair (texture coordinates) over one triangle or quad. A quad is split
// along its diagonal from corner 1 to corner 3 and each half is mapped affinely.
struct UvMapper {
    int16_t lastCorner;    // corner count - 1
    int16_t nextCorner;    // always 1
    int32_t originCorner;  // 0, or 2 for the far half of a quad
    float axisU[2];        // plane vector origin corner -> corner 1
    float axisV[2];        // plane vector origin corner -> last corner
    uint16_t cornerCount;  // 3 or 4; 0 while no corners were set
    Vec3 basis[3];         // plane axis 1, plane axis 2, plane normal
    Vec3 origin;           // corner 0 in world space
    float cornerUvs[4][2];
    float corners2d[4][2];
    float sideLengths[4];       // plane space, corner i to corner i + 1 (cyclic)
    float uvSideLengths[4];
    float colourSideLengths[4];
    float cornerColours[4][4];
};

void UvMapperInit(UvMapper& mapper);  // zeroes the record
// Three corners when p2 == p3 exactly, else four.
void UvMapperSetCorners(UvMapper& mapper, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                        const Vec3& p3);
void UvMapperSetUvs(UvMapper& mapper, const float uv0[2], const float uv1[2],
                    const float uv2[2], const float uv3[2]);
// The value pair at the point's projection onto the plane; nothing while no corners are set.
void UvMapperMapPoint(UvMapper& mapper, float x, float y, float z, float out[2]);
// Corners given directly in plane coordinates (identity basis, origin at zero); three
// corners when the last two are equal.
void UvMapperSetCorners2d(UvMapper& mapper, const float c0[2], const float c1[2],
                          const float c2[2], const float c3[2]);
// The colour form of the mapper: four packed 32-bit colours, one float per 8-bit channel,
// mapped as the value pairs are; each channel of the result is truncated into 0..255.
// 0 while no corners are set.
void UvMapperSetColours(UvMapper& mapper, const uint32_t colours[4]);
uint32_t UvMapperMapColour(UvMapper& mapper, float x, float y, float z);
