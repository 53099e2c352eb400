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

// A prism around the y axis with `sides` side walls (two triangles each) and fanned caps.
void FillPrism(BoolMesh& m, const Vec3& centre, float radius, float y0, float y1, uint32_t sides,
               float radiusSq = 1e9f) {
    MeshClearCounts(m);
    for (uint32_t level = 0; level < 2; ++level) {
        for (uint32_t i = 0; i < sides; ++i) {
            const float t = 6.2831853f * float(i) / float(sides);
            MeshAddVertex(m, Vec3{centre.x + radius * std::cos(t), level ? y1 : y0,
                                  centre.z + radius * std::sin(t)});
        }
    }
    for (uint32_t i = 0; i < sides; ++i) {
        const uint32_t j = (i + 1) % sides;
        MeshAddFace(m, i, sides + j, sides + i, sides + i);
        MeshAddFace(m, i, j, sides + j, sides + j);
    }
    for (uint32_t i = 1; i + 1 < sides; ++i) {
        MeshAddFace(m, 0, i + 1, i, i);
        MeshAddFace(m, sides, sides + i, sides + i + 1, sides + i + 1);
    }
    for (uint32_t f = 0; f < m.faceCount; ++f) m.faceFlags[f] = 0;
    for (uint32_t v = 0; v < m.vertexCount; ++v) m.vertexGroups[v] = 2;
    FinishMesh(m, Vec3{centre.x, (y0 + y1) * 0.5f, centre.z}, radiusSq);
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

// Random box placements: every operation either fails with a code or yields a closed
// surface with the volume of A minus the overlap.
TEST_F(BooleanFixture, RandomBoxPlacementsGiveClosedResultsOfTheRightVolume) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coord(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(5.0f, 70.0f);
    int succeeded = 0, cut = 0;
    const int iterations = 400;
    for (int i = 0; i < iterations; ++i) {
        const Vec3 alo{-50, -40, -30}, ahi{50, 40, 30};
        const Vec3 blo{coord(random), coord(random), coord(random)};
        const Vec3 bhi{blo.x + size(random), blo.y + size(random), blo.z + size(random)};
        FillBox(*a, alo, ahi, i % 5 == 4);
        FillBox(*b, blo, bhi, i % 7 == 6);
        MeshBoolean(*result, *a, *b, 2);
        if (result->errorCode != 0) continue;
        ++succeeded;
        if (a->pointCount > 0) ++cut;
        ASSERT_TRUE(IsClosed(*result)) << "iteration " << i;
        const double overlap = OverlapVolume(alo, ahi, blo, bhi);
        // Without intersections (B wholly inside or outside A) nothing is cut.
        const double expected = BoxVolume(alo, ahi) - (a->pointCount > 0 ? overlap : 0.0);
        ASSERT_NEAR(Volume(*result), expected, 2.0) << "iteration " << i;
    }
    EXPECT_GT(succeeded, iterations * 9 / 10);
    EXPECT_GT(cut, iterations / 4);
}

// Turned knives: the volume lies between A's and A's minus the knife's.
TEST_F(BooleanFixture, RandomTurnedKnivesGiveClosedResults) {
    std::mt19937 random(777);
    std::uniform_real_distribution<float> coord(-45.0f, 45.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    int succeeded = 0;
    const int iterations = 300;
    for (int i = 0; i < iterations; ++i) {
        const Vec3 alo{-50, -40, -30}, ahi{50, 40, 30};
        const Vec3 c{coord(random), coord(random), coord(random)};
        FillBox(*a, alo, ahi);
        FillBox(*b, Vec3{c.x - 12, c.y - 20, c.z - 9}, Vec3{c.x + 12, c.y + 20, c.z + 9});
        const float yaw = angle(random), pitch = angle(random);
        for (uint32_t v = 0; v < b->vertexCount; ++v) {
            Vec3 p = Minus(b->positions[v], c);
            const float x = p.x * std::cos(yaw) - p.z * std::sin(yaw);
            const float z = p.x * std::sin(yaw) + p.z * std::cos(yaw);
            const float y = p.y * std::cos(pitch) - z * std::sin(pitch);
            p = Vec3{x, y, p.y * std::sin(pitch) + z * std::cos(pitch)};
            b->positions[v] = Vec3{p.x + c.x, p.y + c.y, p.z + c.z};
        }
        FinishMesh(*b, c, 1e9f);
        MeshBoolean(*result, *a, *b, 2);
        if (result->errorCode != 0) continue;
        ++succeeded;
        ASSERT_TRUE(IsClosed(*result)) << "iteration " << i;
        const double volume = Volume(*result);
        EXPECT_LE(volume, BoxVolume(alo, ahi) + 1.0) << "iteration " << i;
        if (a->pointCount > 0) {
            EXPECT_GE(volume, BoxVolume(alo, ahi) - 24.0 * 40 * 18 - 1.0) << "iteration " << i;
        }
    }
    EXPECT_GT(succeeded, iterations * 9 / 10);
}

TEST_F(BooleanFixture, PrismPiercingABoxClosesTheHole) {
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
    FillPrism(*b, Vec3{50.3f, 0, 49.7f}, 20.0f, 60.5f, 150.5f, 40);
    const double prism = Volume(*b);
    ASSERT_GT(prism, 0.0);
    MeshBoolean(*result, *a, *b, 2);
    ASSERT_EQ(result->errorCode, 0);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), 1e6 - prism * (39.5 / 90.0), 5.0);
}

// Shots landing on or a hair beside the diagonal of a triangulated side of a crate: the knife
// (a box of half size 32 scaled by 0.6 around the hit, as the damage code places it) has an
// upright edge on the diagonal, where one pass can round its crossing to just outside both
// faces and the other finds it in one triangle only. Along the other diagonal line of the
// top, knife corners stand in line with a corner of the crate's triangle, so a joining
// segment from that corner runs through a knife corner.
TEST_F(BooleanFixture, KnivesOnASidesDiagonalCutClosedPits) {
    enum Line { TopDiagonal, SideDiagonal, TopCrossLine };
    struct Case {
        Line line;
        float along, across;
    };
    const Case cases[] = {
        {TopDiagonal, 0.0f, 0.0f},           {TopDiagonal, 39.7747879f, 1e-6f},
        {TopDiagonal, -6.46443939f, 0.0f},   {TopDiagonal, -8.9671402f, 1e-6f},
        {TopDiagonal, -6.46443939f, 1e-4f},  {SideDiagonal, -8.9671402f, 1e-6f},
        {SideDiagonal, -14.938118f, 1e-6f},  {SideDiagonal, -23.6438198f, 0.0f},
        {TopCrossLine, 24.0595703f, 0.0f},   {TopCrossLine, 30.1111298f, 0.0f},
    };
    const float scale = 0.6f, h = 32.0f * scale;
    for (const Case& c : cases) {
        const Vec3 hit = c.line == TopDiagonal    ? Vec3{c.along + c.across, 64.0f, c.along}
                         : c.line == SideDiagonal ? Vec3{64.0f, c.along + c.across, c.along}
                                                  : Vec3{c.along + c.across, 64.0f, -c.along};
        FillBox(*a, Vec3{-64, -64, -64}, Vec3{64, 64, 64});
        FillBox(*b, Vec3{-32, -32, -32}, Vec3{32, 32, 32});
        for (uint32_t v = 0; v < b->vertexCount; ++v) {
            const Vec3 p = b->positions[v];
            b->positions[v] = Vec3{hit.x + p.x * scale, hit.y + p.y * scale, hit.z + p.z * scale};
        }
        FinishMesh(*b, hit, 1e9f);
        MeshBoolean(*result, *a, *b, 2);
        const auto where = ::testing::Message() << "line " << c.line << " at " << c.along << " + " << c.across;
        ASSERT_EQ(result->errorCode, 0) << where;
        EXPECT_TRUE(IsClosed(*result)) << where;
        EXPECT_NEAR(Volume(*result), 128.0 * 128.0 * 128.0 - 4.0 * h * h * h, 1.0) << where;
    }
}

TEST_F(BooleanFixture, OtherModesKeepEveryPieceOfBoth) {
    const Vec3 alo{0, 0, 0}, ahi{100, 100, 100};
    const Vec3 blo{30.5f, 60.25f, 40.75f}, bhi{55.5f, 140, 70.25f};
    FillBox(*a, alo, ahi);
    FillBox(*b, blo, bhi);
    MeshBoolean(*result, *a, *b, 1);
    ASSERT_EQ(result->errorCode, 0);
    EXPECT_GT(a->pointCount, 0u);
    EXPECT_TRUE(IsClosed(*result));
    EXPECT_NEAR(Volume(*result), BoxVolume(alo, ahi) + BoxVolume(blo, bhi), 1.0);
}

TEST_F(BooleanFixture, HitPointsWithinTheWeldDistanceReuseAPoint) {
    a->pointCount = 2;
    a->pointPosition[0] = Vec3{5, 5, 5};
    a->pointPosition[1] = Vec3{1, 2, 3};
    EXPECT_EQ(FindIntersectionPoint(*a, Vec3{1.005f, 2, 3}), 2u);
    EXPECT_EQ(FindIntersectionPoint(*a, Vec3{1.02f, 2, 3}), 0u);
    a->pointCount = 1;
    EXPECT_EQ(FindIntersectionPoint(*a, Vec3{1, 2, 3}), 0u);
}

// Boxes at whole-number coordinates meet in each other's face planes: edge ends lie exactly in
// a plane of the other mesh. The cut still closes (the knife is moved off the contact by a few
// hundredths of a unit), and takes out what overlaps.
TEST_F(BooleanFixture, ContactsInTheOtherMeshsFacePlanesStillCut) {
    const struct {
        const char* what;
        Vec3 lo, hi;
        double removed;
    } cases[] = {
        {"standing on the top face", {10.5f, 100, 60.5f}, {30.5f, 150, 90.5f}, 0.0},
        {"under the top face, inside", {20, 80, 20}, {40, 100, 40}, 20.0 * 20.0 * 20.0},
        {"through the top face, sides in the corner's planes", {0, 90, 0}, {20, 120, 20}, 20.0 * 20.0 * 10.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
        FillBox(*b, k.lo, k.hi);
        MeshBoolean(*result, *a, *b, 2);
        ASSERT_EQ(result->errorCode, 0);
        EXPECT_TRUE(IsClosed(*result));
        EXPECT_NEAR(Volume(*result), 100.0 * 100.0 * 100.0 - k.removed, 40.0);
    }
}

TEST_F(BooleanFixture, DegenerateQuadFailsValidation) {
    FillBox(*a, Vec3{0, 0, 0}, Vec3{1, 1, 1}, true);
    FillBox(*b, Vec3{5, 5, 5}, Vec3{6, 6, 6}, true);
    MeshBoolean(*result, *a, *b, 4);
    ASSERT_EQ(result->errorCode, 0);
    ValidateBooleanResult(*result);
    EXPECT_EQ(result->errorCode, 0);
    result->faces[3].corner[3] = result->faces[3].corner[1];
    ValidateBooleanResult(*result);
    EXPECT_EQ(result->errorCode, BoolErrorInvalidResult);
}

TEST_F(BooleanFixture, TooManyPointsStopsWithTheLimitCode) {
    // 150 walls cross A's top: 300 crossing points, past the 256 a mesh may hold.
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
    FillPrism(*b, Vec3{50.3f, 0, 49.7f}, 20.0f, 60.5f, 150.5f, 150);
    MeshBoolean(*result, *a, *b, 2);
    EXPECT_EQ(result->errorCode, BoolErrorLimit);
    EXPECT_LE(a->pointCount, BoolMaxPoints);
    EXPECT_LE(b->pointCount, BoolMaxPoints);
}

TEST(BooleanLimits, FullMeshesStopWithTheLimitCode) {
    BoolMeshHolder a{1024}, b{1024};
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
    FillPrism(*b, Vec3{50.3f, 0, 49.7f}, 20.0f, 60.5f, 150.5f, 40);
    {
        BoolMeshHolder small{8};  // room for a few dozen elements
        MeshBoolean(*small, *a, *b, 2);
        EXPECT_EQ(small->errorCode, BoolErrorLimit);
        EXPECT_LE(small->faceCount, MeshFaceRoom(*small));
        EXPECT_LE(small->vertexCount, MeshVertexRoom(*small));
        EXPECT_LE(small->edgeCount, MeshEdgeRoom(*small));
    }
    // A knife whose arrays are full cannot take the intersection vertices.
    BoolMeshHolder result{4096};
    BoolMeshHolder tight{8};
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
    FillBox(*tight, Vec3{30.5f, 60.25f, 40.75f}, Vec3{55.5f, 140, 70.25f});
    for (uint32_t i = tight->vertexCount; i < MeshVertexRoom(*tight); ++i) {
        MeshAddVertex(*tight, Vec3{1000, 1000, 1000});
    }
    MeshBoolean(*result, *a, *tight, 2);
    EXPECT_EQ(result->errorCode, BoolErrorLimit);
}

TEST(BooleanLimits, TooManyCandidatesStopWithTheLimitCode) {
    BoolMeshHolder a{4096}, b{4096}, result{8192};
    FillBox(*a, Vec3{0, 0, 0}, Vec3{100, 100, 100});
    FillPrism(*b, Vec3{50.3f, 0, 49.7f}, 20.0f, 60.5f, 150.5f, 700);  // 2796 faces
    MeshBoolean(*result, *a, *b, 2);
    EXPECT_EQ(result->errorCode, BoolErrorLimit);
    EXPECT_LE(b->candidateFaceCount, BoolMaxCandidates + 1);
}

} // namespace
