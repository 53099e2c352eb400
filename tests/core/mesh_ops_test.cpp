/*
 * Unit tests for the mesh routines and the corner-to-value mapper. Each test builds a small mesh
 * through MeshFixture, runs the operation under test, and checks counts, indices or vectors. Where
 * edges are built, MeshCalcFaceNormals runs first, because edge normals come from face normals,
 * and MeshBuildEdges runs before MeshMergeCoplanarTriangles. MeshRebuildEdges is used on its own
 * on a freshly filled cube. The mapper tests set corners before values and then read back single
 * points or packed colours.
 */
#include "core/mesh_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// A mesh with room for `capacity` of everything, filled from corner lists (d == c: triangle).
struct MeshFixture {
    Mesh mesh;
    // MeshAlloc sizes its arrays from the counts, so the counts are set to the capacity first.
    // MeshClearCounts then returns them to zero, so MeshAddVertex and MeshAddFace append from
    // index 0.
    explicit MeshFixture(uint32_t capacity = 64) {
        MeshInit(mesh);
        mesh.vertexCount = mesh.faceCount = mesh.edgeCount = capacity;
        MeshAlloc(mesh, EngineMemory, 0xFF | MeshAllocVertexGroups);
        MeshClearCounts(mesh);
    }
    ~MeshFixture() { MeshFree(mesh); }
    void Vertices(std::initializer_list<Vec3> positions) {
        for (const Vec3& p : positions) MeshAddVertex(mesh, p);
    }
    // The fourth corner repeats c, and the new face's flags are cleared, so it carries no
    // MeshFaceQuad or other bit.
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        mesh.faceFlags[MeshAddFace(mesh, a, b, c, c)] = 0;
    }
};

// Uses an absolute tolerance of 1e-5 on each component, which suits the small unit-scale values
// used here.
bool Near(const Vec3& v, float x, float y, float z) {
    return std::fabs(v.x - x) < 1e-5f && std::fabs(v.y - y) < 1e-5f && std::fabs(v.z - z) < 1e-5f;
}

// The edges from corner 0 are (1, 0, 0) and (0, 0, 1), and their cross product in that order is
// (0, -1, 0). The expected (0, 1, 0) therefore means the normal is taken in the opposite order.
// The collinear face has a zero cross product and must come out as the zero vector.
TEST(MeshOps, FaceNormalsFollowTheClockwiseRuleAndZeroAreaGivesZero) {
    MeshFixture m;
    m.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}});
    m.Triangle(0, 1, 2);
    m.Triangle(0, 1, 3);  // collinear
    MeshCalcFaceNormals(m.mesh);
    EXPECT_TRUE(Near(m.mesh.faceNormals[0], 0, 1, 0));
    EXPECT_TRUE(Near(m.mesh.faceNormals[1], 0, 0, 0));
}

// Two triangles have six sides. Face 1 walks 2 -> 1, the reverse of face 0's 1 -> 2, so those
// sides join and five edges remain.
TEST(MeshOps, SharedSideBecomesOneEdgeWithBothFaces) {
    MeshFixture m;
    m.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0.5f, 1}});
    m.Triangle(0, 1, 2);
    m.Triangle(2, 1, 3);
    MeshCalcFaceNormals(m.mesh);
    MeshBuildEdges(m.mesh);
    ASSERT_EQ(m.mesh.edgeCount, 5u);
    const MeshEdge& shared = m.mesh.edges[1];  // 1 -> 2 of face 0
    EXPECT_EQ(shared.a, 1u);
    EXPECT_EQ(shared.b, 2u);
    EXPECT_EQ(shared.face1, 0);
    EXPECT_EQ(shared.face2, 1);
    // The expected edge normal is the sum of both face normals divided by its length plus a small
    // constant, and the builder must reproduce it within 1e-5.
    const Vec3& n0 = m.mesh.faceNormals[0];
    const Vec3& n1 = m.mesh.faceNormals[1];
    Vec3 sum{n0.x + n1.x, n0.y + n1.y, n0.z + n1.z};
    const float len = std::sqrt(Vec3LengthSq(sum)) + 1.1920929e-7f;
    EXPECT_TRUE(Near(shared.normal, sum.x / len, sum.y / len, sum.z / len));
    // Side 0 -> 1 belongs to face 0 alone, and -1 marks the missing second face.
    EXPECT_EQ(m.mesh.edges[0].face2, -1);
}

// Sides join only when they run in opposite directions, and vertices are compared by position. In
// the third case, face 1's side 4 -> 1 reverses face 0's 1 -> 2 because vertex 4 sits where vertex
// 2 does, so the count drops to five as in the reversed case.
TEST(MeshOps, EdgesJoinOnlyReversedSidesButByPosition) {
    struct Case {
        const char* name;
        uint32_t second[3];
        bool duplicate;  // vertex 4 repeats vertex 2's position
        uint32_t edges;
    };
    const Case cases[] = {
        {"reversed", {2, 1, 3}, false, 5},
        {"same direction", {1, 2, 3}, false, 6},
        {"duplicated vertex", {4, 1, 3}, true, 5},
    };
    for (const Case& c : cases) {
        MeshFixture m;
        m.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}});
        m.Triangle(0, 1, 2);
        m.Triangle(c.second[0], c.second[1], c.second[2]);
        MeshCalcFaceNormals(m.mesh);
        MeshBuildEdges(m.mesh);
        EXPECT_EQ(m.mesh.edgeCount, c.edges) << c.name;
    }
}

TEST(MeshOps, BuildingStopsAtTheEdgeRoomInsteadOfWritingPastIt) {
    // Every triangle gets three fresh vertices, so no sides join and each face adds three edges.
    // The loop tries room + 3 such triangles, whose sides far outnumber the edge room, and stops
    // early only when the vertex arrays are nearly full. MeshBuildEdges must cap edgeCount at the
    // room.
    MeshFixture m(4);  // room is set by the smallest array: 1024-byte edge block
    const uint32_t room = MeshEdgeRoom(m.mesh);
    for (uint32_t i = 0; i < room + 3; ++i) {
        const float x = float(i) * 3.0f;
        m.Vertices({{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}});
        if (m.mesh.vertexCount > MeshVertexRoom(m.mesh) - 3) break;
        m.Triangle(m.mesh.vertexCount - 3, m.mesh.vertexCount - 2, m.mesh.vertexCount - 1);
    }
    MeshCalcFaceNormals(m.mesh);
    MeshBuildEdges(m.mesh);
    EXPECT_LE(m.mesh.edgeCount, room);
}

TEST(MeshOps, RebuildGrowsAndShrinksTheEdgeArrays) {
    Mesh mesh;
    MeshInit(mesh);
    mesh.vertexCount = 8;
    mesh.faceCount = 12;
    MeshAlloc(mesh, EngineMemory, MeshAllocBasic);
    MeshClearCounts(mesh);
    // Vertex i sits at (i & 1, (i >> 1) & 1, i >> 2), the eight corners of a unit cube. Each side
    // quad is split into two triangles whose corner order reverses the listed quad.
    for (int i = 0; i < 8; ++i) MeshAddVertex(mesh, Vec3{float(i & 1), float((i >> 1) & 1), float(i >> 2)});
    const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& s : sides) {
        mesh.faceFlags[MeshAddFace(mesh, s[0], s[2], s[1], s[1])] = 0;
        mesh.faceFlags[MeshAddFace(mesh, s[0], s[3], s[2], s[2])] = 0;
    }
    // Twelve triangles have 36 sides. On a closed surface each edge has two faces, giving 18 edges
    // (12 cube edges plus 6 diagonals), and the edge block holds exactly that many.
    MeshRebuildEdges(mesh);
    EXPECT_EQ(mesh.edgeCount, 18u);
    EXPECT_EQ(MemBlockSize(mesh.edges), 18 * sizeof(MeshEdge));
    ASSERT_NE(mesh.edgeFlags, nullptr);
    // A closed box leaves no open side, so every face2 is set.
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) EXPECT_GE(mesh.edges[e].face2, 0);

    // Merging each pair of coplanar triangles across its diagonal leaves six quads. The six
    // diagonal edges go, and the twelve cube edges remain.
    MeshMergeCoplanarTriangles(mesh);
    EXPECT_EQ(mesh.faceCount, 6u);
    EXPECT_EQ(mesh.edgeCount, 12u);
    for (uint32_t f = 0; f < mesh.faceCount; ++f) EXPECT_TRUE(mesh.faceFlags[f] & MeshFaceQuad);
    // Every remaining edge still names two faces that have its ends as adjacent corners.
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
        const MeshEdge& edge = mesh.edges[e];
        for (const int32_t f : {edge.face1, edge.face2}) {
            ASSERT_GE(f, 0);
            ASSERT_LT(uint32_t(f), mesh.faceCount);
            bool found = false;
            // After merging, the face indices stored in the edges must name the surviving quads,
            // so each quad's four corners are walked cyclically to find the edge's ends side by
            // side.
            for (int k = 0; k < 4; ++k) {
                const uint32_t p = mesh.faces[f].corner[k], q = mesh.faces[f].corner[(k + 1) % 4];
                if ((p == edge.a && q == edge.b) || (p == edge.b && q == edge.a)) found = true;
            }
            EXPECT_TRUE(found) << "edge " << e << " face " << f;
        }
    }
    MeshFree(mesh);
}

// The shared side is 1 -> 2 in face 0 and 2 -> 1 in face 1. The square merges. The dart stays as
// two triangles, because its apex near vertex 0 makes the quad concave. The fold also stays,
// because its second face tilts out of the plane.
TEST(MeshOps, MergeKeepsConcaveAndFoldedPairs) {
    struct Case {
        const char* name;
        Vec3 apex;  // fourth vertex; square when (1, 0, 1)
        uint32_t faces;
    };
    const Case cases[] = {
        {"square", {1, 0, 1}, 1},
        {"dart", {0.2f, 0, 0.2f}, 2},
        {"folded 10 degrees", {1, 0.25f, 1}, 2},
    };
    for (const Case& c : cases) {
        MeshFixture m;
        m.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, c.apex});
        m.Triangle(0, 1, 2);
        m.Triangle(2, 1, 3);
        MeshCalcFaceNormals(m.mesh);
        MeshBuildEdges(m.mesh);
        MeshMergeCoplanarTriangles(m.mesh);
        EXPECT_EQ(m.mesh.faceCount, c.faces) << c.name;
        if (c.faces == 1) {
            EXPECT_EQ(m.mesh.edgeCount, 4u);
            // The quad starts at shared end 1, takes face 1's free corner 3, then the other shared
            // end 2, and finally face 0's free corner 0.
            const uint32_t* q = m.mesh.faces[0].corner;
            EXPECT_EQ(q[0], 1u);
            EXPECT_EQ(q[1], 3u);
            EXPECT_EQ(q[2], 2u);
            EXPECT_EQ(q[3], 0u);
        }
    }
}

TEST(MeshOps, SpacingDistanceOffsetsAndGroups) {
    MeshFixture m;
    EXPECT_EQ(MeshMaxDistanceSq(m.mesh, 0, 0, 0, 0), 0.0f);
    m.Vertices({{1, 1, 1}, {1, 1, 1}});
    // Coincident vertices are skipped, so with no nonzero gap the result is 128. Once (1, 4, 1) is
    // added, the nearest nonzero pair is 3 apart.
    EXPECT_EQ(MeshMinVertexSpacing(m.mesh), 128.0f);
    m.Vertices({{1, 4, 1}, {-6, 1, 1}, {1, 1, 300}});
    for (uint32_t v = 0; v < 5; ++v) m.mesh.vertexGroups[v] = v < 3 ? 2 : 5;
    EXPECT_EQ(MeshMinVertexSpacing(m.mesh), 3.0f);
    // No vertex has group 0, yet the far vertex (1, 1, 300) at distance 299 counts, so group 0
    // does not filter here. Group 2 takes vertices 0 to 2, and the farthest of them from (1, 1, 1)
    // is (1, 4, 1), at squared distance 9.
    EXPECT_EQ(MeshMaxDistanceSq(m.mesh, 1, 1, 1, 0), 299.0f * 299.0f);
    EXPECT_EQ(MeshMaxDistanceSq(m.mesh, 1, 1, 1, 2), 9.0f);
    Vec3 offsets;
    // Each axis keeps the signed offset of largest size from (1, 1, 1): x is -7 from (-6, 1, 1), y
    // is 3 from (1, 4, 1), and z is 299 from (1, 1, 300).
    MeshMaxOffsets(m.mesh, offsets, 1, 1, 1);
    EXPECT_TRUE(Near(offsets, -7, 3, 299));
    uint32_t first = 9, count = 9;
    // Group 5 covers vertices 3 and 4. An absent group overwrites the 9s with 0 and 0.
    MeshFindGroupRange(m.mesh, 5, first, count);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(count, 2u);
    MeshFindGroupRange(m.mesh, 7, first, count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0u);
}

TEST(MeshOps, CentroidMoveScaleAndLargestCoordinates) {
    MeshFixture m;
    const Vec3 camera{7, 8, 9};
    EXPECT_TRUE(Near(MeshCentroid(m.mesh, camera), 7, 8, 9));  // empty: the caller's camera
    EXPECT_TRUE(Near(MeshMaxAbsCoordinates(m.mesh), 0, 0, 0));
    MeshCentreAtOrigin(m.mesh);
    m.Vertices({{1, 2, 3}, {3, -6, 5}, {2, 1, -2}});
    // The sum (6, -3, 6) over three vertices gives the centroid (2, -1, 2). The largest absolute
    // values per axis are 3, 6 and 5.
    EXPECT_TRUE(Near(MeshCentroid(m.mesh, camera), 2, -1, 2));
    EXPECT_TRUE(Near(MeshMaxAbsCoordinates(m.mesh), 3, 6, 5));
    // The offset (2, -8, 2) gives 4 + 64 + 4 = 72 before the square root.
    EXPECT_FLOAT_EQ(MeshMaxDistance(m.mesh, 1, 2, 3, 0), std::sqrt(72.0f));  // to (3, -6, 5)
    MeshCentreAtOrigin(m.mesh);
    EXPECT_TRUE(Near(MeshCentroid(m.mesh, camera), 0, 0, 0));
    // Subtracting (2, -1, 2) moves (3, -6, 5) to (1, -5, 3). Scaling multiplies per axis to give
    // (2, 5, 1.5), and translating then adds (1, 1, 1).
    EXPECT_TRUE(Near(m.mesh.positions[1], 1, -5, 3));
    MeshScale(m.mesh, Vec3{2, -1, 0.5f});
    EXPECT_TRUE(Near(m.mesh.positions[1], 2, 5, 1.5f));
    MeshTranslate(m.mesh, Vec3{1, 1, 1});
    EXPECT_TRUE(Near(m.mesh.positions[1], 3, 6, 2.5f));
}

TEST(MeshOps, PointInsideAClosedBox) {
    // A cube from (-10, -10, -10) to (10, 10, 10), faces wound so their normals point out.
    MeshFixture m;
    m.Vertices({{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10},
                {-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}});
    const uint32_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& q : quads) {
        m.Triangle(q[0], q[1], q[2]);
        m.Triangle(q[0], q[2], q[3]);
    }
    MeshCalcFaceNormals(m.mesh);
    // The bottom quad 0, 3, 2, 1 yields (0, -1, 0) by the same order rule as the first test.
    // Points just inside a face, such as y = -9.5, must still count as inside.
    ASSERT_TRUE(Near(m.mesh.faceNormals[0], 0, -1, 0));  // the bottom faces down: outward
    struct Case {
        Vec3 point;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},      {{9, 9, -9}, true},    {{3, -9.5f, 2}, true},
        {{0, 20, 0}, false},    {{0, -20, 0}, false},  {{30, 0, 0}, false},
        {{0, 16500, 0}, false},  // the cube lies beyond the 16384 reach of the ray
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshPointInside(m.mesh, c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    // A mesh with no faces gives the ray nothing to cross, so no point is inside.
    MeshFixture empty;
    EXPECT_FALSE(MeshPointInside(empty.mesh, Vec3{0, 0, 0}));
}

TEST(MeshOps, VectorHelpers) {
    Vec3 v{3, 0, 4};
    EXPECT_EQ(Vec3LengthSq(v), 25.0f);
    // (3, 0, 4) has length 5, so setting the length to 10 doubles it to (6, 0, 8). A zero vector
    // has no direction and stays zero.
    Vec3SetLength(v, 10.0f);
    EXPECT_NEAR(v.x, 6.0f, 1e-5f);
    Vec3 zero{0, 0, 0};
    Vec3SetLength(zero, 5.0f);
    EXPECT_EQ(zero.x, 0.0f);
    // (6, 0, 8) + (1, 1, 1) - (1, 2, 3) = (6, -1, 6).
    Vec3AddAssign(v, Vec3{1, 1, 1});
    Vec3SubAssign(v, Vec3{1, 2, 3});
    EXPECT_NEAR(v.x, 6.0f, 1e-4f);
    EXPECT_NEAR(v.y, -1.0f, 1e-4f);
    EXPECT_NEAR(v.z, 6.0f, 1e-4f);
}

TEST(UvMapper, CornersMapToTheirValuesAndQuadsSplitOnTheDiagonal) {
    UvMapper mapper;
    UvMapperInit(mapper);
    float out[2] = {-1, -1};
    // UvMapperMapPoint leaves out untouched until corners and values exist.
    UvMapperMapPoint(mapper, 0, 0, 0, out);
    EXPECT_EQ(out[0], -1.0f);  // nothing set yet

    const Vec3 p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    // Corner 2's value (5, 5) keeps the four values from lying on one plane, so the quad is split
    // along diagonal 1-3 into two triangles. Each corner then maps exactly to its own value.
    const float uv[4][2] = {{0, 0}, {1, 0}, {5, 5}, {0, 1}};  // corner 2 off the plane of the rest
    UvMapperSetCorners(mapper, p[0], p[1], p[2], p[3]);
    UvMapperSetUvs(mapper, uv[0], uv[1], uv[2], uv[3]);
    EXPECT_EQ(mapper.cornerCount, 4);
    for (int i = 0; i < 4; ++i) {
        UvMapperMapPoint(mapper, p[i].x, p[i].y, p[i].z, out);
        EXPECT_NEAR(out[0], uv[i][0], 1e-4f) << i;
        EXPECT_NEAR(out[1], uv[i][1], 1e-4f) << i;
    }
    // The point lies in triangle 0-1-3 with origin 0, halfway between corners 1 and 3, so it gets
    // the mean of (1, 0) and (0, 1).
    UvMapperMapPoint(mapper, 1, 0, 1, out);  // on the diagonal 1-3
    EXPECT_EQ(mapper.originCorner, 0);
    EXPECT_NEAR(out[0], 0.5f, 1e-4f);
    EXPECT_NEAR(out[1], 0.5f, 1e-4f);
    UvMapperMapPoint(mapper, 1.5f, 0, 1.5f, out);  // far half
    EXPECT_EQ(mapper.originCorner, 2);

    // Repeating the last corner gives a triangle, and side 0 runs from (0, 0, 0) to (2, 0, 0).
    UvMapperSetCorners(mapper, p[0], p[1], p[3], p[3]);
    EXPECT_EQ(mapper.cornerCount, 3);
    EXPECT_NEAR(mapper.sideLengths[0], 2.0f, 1e-5f);
}

TEST(UvMapper, PlaneCornersAndColoursMapLikeValues) {
    UvMapper mapper;
    UvMapperInit(mapper);
    const uint32_t colours[4] = {0xFF000000u, 0xFF0000FFu, 0x80FFFFFFu, 0xFF00FF00u};
    EXPECT_EQ(UvMapperMapColour(mapper, 0, 0, 0), 0u);  // no corners yet
    const float c[4][2] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    // The corners lie in the z = 0 plane, so the basis normal is +z. Side 1 runs from (0, 4) to
    // (4, 4), a length of 4.
    UvMapperSetCorners2d(mapper, c[0], c[1], c[2], c[3]);
    EXPECT_EQ(mapper.cornerCount, 4);
    EXPECT_TRUE(Near(mapper.basis[2], 0, 0, 1));
    EXPECT_EQ(mapper.sideLengths[1], 4.0f);
    UvMapperSetColours(mapper, colours);
    // Corners 0 and 1 differ only in blue, 0 against 255, so side 0's colour length is 255.
    EXPECT_EQ(mapper.cornerColours[1][0], 255.0f);  // blue channel of corner 1
    EXPECT_EQ(mapper.colourSideLengths[0], 255.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(UvMapperMapColour(mapper, c[i][0], c[i][1], 0), colours[i]) << i;
    // Halfway along side 0-1: blue halfway (truncated), alpha and the rest as the ends.
    EXPECT_EQ(UvMapperMapColour(mapper, 0, 2, 0), 0xFF00007Fu);
    // Outside the face the plane keeps falling (green here): each channel stays within its byte.
    EXPECT_EQ(UvMapperMapColour(mapper, -1, 2, 0), 0xFF00007Fu);
    float out[2];
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corner 1 at (0, 4) takes u = 1 and corner 3 at (4, 0) takes v = 1, so (1, 3) maps to u = 3/4
    // and v = 1/4.
    UvMapperSetUvs(mapper, uv[0], uv[1], uv[2], uv[3]);
    UvMapperMapPoint(mapper, 1, 3, 0, out);
    EXPECT_NEAR(out[0], 0.75f, 1e-5f);
    EXPECT_NEAR(out[1], 0.25f, 1e-5f);

    // Side 2 closes the triangle from (4, 4) back to (0, 0), a length of sqrt 32.
    UvMapperSetCorners2d(mapper, c[0], c[1], c[2], c[2]);  // last two equal: a triangle
    EXPECT_EQ(mapper.cornerCount, 3);
    EXPECT_NEAR(mapper.sideLengths[2], std::sqrt(32.0f), 1e-5f);
}

} // namespace
