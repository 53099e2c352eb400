#include "core/mesh_boolean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "core/mesh_ops.h"

namespace {

constexpr uint32_t BoolFlags = 0x10005FF;

struct BoolMeshHolder {
    std::unique_ptr<BoolMesh> mesh = std::make_unique<BoolMesh>();
    explicit BoolMeshHolder(uint32_t capacity) {
        BoolMeshInit(*mesh);
        mesh->vertexCount = mesh->faceCount = mesh->edgeCount = capacity;
        BoolMeshAlloc(*mesh, EngineMemory, BoolFlags);
        MeshClearCounts(*mesh);
    }
    ~BoolMeshHolder() { BoolMeshFree(*mesh); }
    BoolMesh& operator*() { return *mesh; }
    BoolMesh* operator->() { return mesh.get(); }
};

// Corner lists of the six sides, counter-clockwise seen from outside; bit 0 of a corner
// number is x, bit 1 y, bit 2 z.
constexpr int BoxSides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// Finishes a filled mesh the way the damage code does: normals, edges, sides, marks.
void FinishMesh(BoolMesh& m, const Vec3& centre, float radiusSq) {
    MeshCalcFaceNormals(m);
    MeshBuildEdges(m);
    BoolMeshSetFaceSides(m);
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        m.faceMarks[f] = (m.faceFlags[f] & MeshFaceQuad) ? uint32_t(BoolFaceQuad) : 0u;
        m.faceTextureIndex[f] = uint16_t(f % 3);
    }
    for (uint32_t e = 0; e < m.edgeCount; ++e) m.edgeFlags[e] = 0;
    m.centre = centre;
    m.radiusSq = radiusSq;
}

// An axis-aligned box as twelve triangles (or six quads), wound so that the stored normal
// (c2 - c0) x (c1 - c0) points out.
void FillBox(BoolMesh& m, const Vec3& lo, const Vec3& hi, bool quads = false,
             float radiusSq = 1e9f) {
    MeshClearCounts(m);
    for (int i = 0; i < 8; ++i) {
        const uint32_t v = MeshAddVertex(m, Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                                 (i & 4) ? hi.z : lo.z});
        m.vertexGroups[v] = 1;
    }
    for (const auto& s : BoxSides) {
        if (quads) {
            const uint32_t f = MeshAddFace(m, s[0], s[3], s[2], s[1]);
            m.faceFlags[f] = MeshFaceQuad;
            continue;
        }
        for (const uint32_t f : {MeshAddFace(m, s[0], s[2], s[1], s[1]),
                                 MeshAddFace(m, s[0], s[3], s[2], s[2])}) {
            m.faceFlags[f] = 0;
            float* uv = m.layerUvs[0] + size_t(f) * 8;
            for (int k = 0; k < 4; ++k) {
                const Vec3& p = m.positions[m.faces[f].corner[k]];
                uv[k] = p.x + p.z;
                uv[4 + k] = p.y;
            }
        }
    }
    const Vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    FinishMesh(m, centre, radiusSq);
}

uint32_t Corners(const BoolMesh& m, uint32_t f) { return (m.faceMarks[f] & BoolFaceQuad) ? 4 : 3; }

// Closed surface: every directed side has exactly one reversed twin.
::testing::AssertionResult IsClosed(const BoolMesh& m) {
    std::map<std::pair<uint32_t, uint32_t>, int> sides;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const uint32_t k = Corners(m, f);
        for (uint32_t i = 0; i < k; ++i) {
            ++sides[{m.faces[f].corner[i], m.faces[f].corner[(i + 1) % k]}];
        }
    }
    for (const auto& [side, count] : sides) {
        const auto twin = sides.find({side.second, side.first});
        if (count != 1 || twin == sides.end() || twin->second != 1) {
            return ::testing::AssertionFailure()
                   << "side " << side.first << "->" << side.second << " used " << count
                   << " times, reversed " << (twin == sides.end() ? 0 : twin->second);
        }
    }
    return ::testing::AssertionSuccess();
}

Vec3 Minus(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 CrossP(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Enclosed volume by the divergence theorem, in double; positive when normals point out.
double Volume(const BoolMesh& m) {
    double sum = 0.0;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const uint32_t* c = m.faces[f].corner;
        const uint32_t k = Corners(m, f);
        for (uint32_t t = 1; t + 1 < k; ++t) {
            const Vec3& p0 = m.positions[c[0]];
            const Vec3 n = CrossP(Minus(m.positions[c[t + 1]], p0), Minus(m.positions[c[t]], p0));
            sum += (double(p0.x) * n.x + double(p0.y) * n.y + double(p0.z) * n.z) / 6.0;
        }
    }
    return sum;
}

double BoxVolume(const Vec3& lo, const Vec3& hi) {
    return double(hi.x - lo.x) * double(hi.y - lo.y) * double(hi.z - lo.z);
}

double OverlapVolume(const Vec3& alo, const Vec3& ahi, const Vec3& blo, const Vec3& bhi) {
    const double x = std::max(0.0, double(std::min(ahi.x, bhi.x)) - std::max(alo.x, blo.x));
    const double y = std::max(0.0, double(std::min(ahi.y, bhi.y)) - std::max(alo.y, blo.y));
    const double z = std::max(0.0, double(std::min(ahi.z, bhi.z)) - std::max(alo.z, blo.z));
    return x * y * z;
}

struct BooleanFixture : ::testing::Test {
    BoolMeshHolder a{1024}, b{1024}, result{2048};
};

TEST_F(BooleanFixture, BoxPiercingOneFaceLeavesAHoleWithInnerWalls) {
    const Vec3 alo{0, 0, 0}, ahi{100, 100, 100};
    const Vec3 blo{30.5f, 60.25f, 40.75f}, bhi{55.5f, 140, 70.25f};  // enters the top
    FillBox(*a, alo, ahi);
    FillBox(*b, blo, bhi);
    MeshBoolean(*result, *a, *b, 2);
    ASSERT_EQ(result->errorCode, 0);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), BoxVolume(alo, ahi) - OverlapVolume(alo, ahi, blo, bhi), 1.0);
    // The ten untouched triangles of A stay; the top is rebuilt around the hole; B's bottom
    // and four walls (inside A) come in turned inside out.
    uint32_t fromB = 0, top = 0;
    for (uint32_t f = 0; f < result->faceCount; ++f) {
        const Vec3& n = result->faceNormals[f];
        const Vec3& p = result->positions[result->faces[f].corner[0]];
        if (n.y > 0.99f && p.y == 100.0f) ++top;
        if (p.y < 100.0f && p.x > 30 && p.x < 56 && p.z > 40 && p.z < 71) ++fromB;
    }
    EXPECT_GT(top, 2u);
    EXPECT_GT(fromB, 0u);
}

TEST_F(BooleanFixture, SubtractingABoxThroughACornerRegion) {
    const Vec3 alo{-50, -50, -50}, ahi{50, 50, 50};
    const Vec3 blo{20.25f, 10.5f, -70.125f}, bhi{80.75f, 90.5f, 30.375f};
    FillBox(*a, alo, ahi);
    FillBox(*b, blo, bhi);
    MeshBoolean(*result, *a, *b, 2);
    ASSERT_EQ(result->errorCode, 0);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), BoxVolume(alo, ahi) - OverlapVolume(alo, ahi, blo, bhi), 1.0);
}

TEST_F(BooleanFixture, DisjointMeshesMergeInModeFour) {
    FillBox(*a, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    FillBox(*b, Vec3{5, 5, 5}, Vec3{6, 6, 6});
    MeshBoolean(*result, *a, *b, 4);
    ASSERT_EQ(result->errorCode, 0);
    ASSERT_EQ(result->vertexCount, 16u);
    ASSERT_EQ(result->faceCount, 24u);
    ASSERT_EQ(result->edgeCount, 36u);
    for (uint32_t f = 0; f < 12; ++f) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(result->faces[f].corner[k], a->faces[f].corner[k]);
            EXPECT_EQ(result->faces[12 + f].corner[k], b->faces[f].corner[k] + 8);
        }
    }
    EXPECT_EQ(result->edges[18].face1, b->edges[0].face1 + 12);
    EXPECT_EQ(result->faceSides[12 * 8], b->faceSides[0] + 18);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), 2.0, 1e-5);
}

TEST_F(BooleanFixture, RadiusTooSmallKeepsAWhole) {
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100}, false, 1.0f);
    FillBox(*b, Vec3{40.5f, 40.5f, 40.5f}, Vec3{60.5f, 160.5f, 60.5f}, false, 1.0f);
    MeshBoolean(*result, *a, *b, 2);
    ASSERT_EQ(result->errorCode, 0);
    EXPECT_EQ(a->pointCount, 0u);
    EXPECT_EQ(result->vertexCount, 8u);
    EXPECT_EQ(result->faceCount, 12u);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), 1e6, 1.0);
}

} // namespace
