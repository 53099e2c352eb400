/*
 * Tests the geometry helpers. These cover segment hit tests against triangles and quads recorded
 * in a HitRecord, point-in-polygon and point-in-set checks, point-to-segment and point-to-line
 * distances, and areas. They also cover screen rectangles with outcodes and projection, frustum
 * side planes, and matrix orthonormalisation. Most cases use a right triangle and a unit square in
 * the y = 0 plane, crossed by vertical segments. Segment fills every output field with -7 and the
 * result with a fixed marker, so each test can tell which fields a call wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/geometry.h"

namespace {

const Vec3 kTriA{0, 0, 0}, kTriB{1, 0, 0}, kTriC{0, 0, 1};  // normal (0, 1, 0)
// The unit square from the origin to (1, 0, 1), listed in order round its edge. Its first three
// corners, (0,0,0), (1,0,0) and (1,0,1), form a different triangle from kTriA, kTriB, kTriC.
const Vec3 kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};

HitRecord Segment(const Vec3& start, const Vec3& end) {
    HitRecord r;
    HitRecordInit(r);
    r.start = start;
    r.end = end;
    r.hitPoint = Vec3{-7, -7, -7};
    r.startDist = -7;
    r.endDist = -7;
    // No hit test may change result; every case checks the marker afterwards.
    r.result = 0xC0FFEE;
    return r;
}

void ExpectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(HitRecord, InitZeroesEndsAndResultOnly) {
    HitRecord r;
    r.hitPoint = Vec3{5, 5, 5};
    r.startDist = 3;
    r.start = Vec3{1, 1, 1};
    r.result = 9;
    // HitRecordInit returns its argument and zeroes only start, end and result; hitPoint and
    // startDist keep what they held.
    EXPECT_EQ(&HitRecordInit(r), &r);
    ExpectVec(r.start, 0, 0, 0);
    ExpectVec(r.end, 0, 0, 0);
    EXPECT_EQ(r.result, 0u);
    ExpectVec(r.hitPoint, 5, 5, 5);
    EXPECT_EQ(r.startDist, 3.0f);
}

TEST(HitRecord, SegmentAgainstTriangle) {
    // startDist and endDist are the signed heights of the ends above the plane, y here, and
    // hitPoint is where the segment crosses it.
    struct Case {
        Vec3 start, end;
        int hit;
        bool reachesPlane;  // hit point written
        Vec3 hitPoint;
        float startDist, endDist;
    } cases[] = {
        {{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, 1, true, {0.2f, 0, 0.2f}, 1, -1},
        {{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, 1, true, {0.2f, 0, 0.2f}, -1, 1},
        // Outside the triangle: a miss that still leaves the plane crossing.
        {{0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}, 0, true, {0.8f, 0, 0.8f}, 1, -1},
        // Ends on the plane.
        {{0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}, 1, true, {0.2f, 0, 0.2f}, 1, 0},
        // Both ends above.
        {{0.2f, 2, 0.2f}, {0.2f, 1, 0.2f}, 0, false, {}, 2, 1},
        // Lies in the plane.
        {{0.1f, 0, 0.1f}, {0.3f, 0, 0.3f}, 0, false, {}, 0, 0},
        // On an edge, on the hypotenuse and on a corner: edge functions of 0 pass.
        {{0.5f, 1, 0}, {0.5f, -1, 0}, 1, true, {0.5f, 0, 0}, 1, -1},
        {{0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, 1, true, {0.5f, 0, 0.5f}, 1, -1},
        {{1, 1, 0}, {1, -1, 0}, 1, true, {1, 0, 0}, 1, -1},
        {{-0.01f, 1, 0.5f}, {-0.01f, -1, 0.5f}, 0, true, {-0.01f, 0, 0.5f}, 1, -1},
    };
    // Without a front check a segment hits from either side. (0.8, 0.8) misses because 0.8 + 0.8
    // exceeds 1, which puts it past the hypotenuse x + z = 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << "," << c.start.z
                                        << " -> " << c.end.x << "," << c.end.y << "," << c.end.z);
        HitRecord r = Segment(c.start, c.end);
        EXPECT_EQ(HitRecordTestTriangle(r, kTriA, kTriB, kTriC), c.hit);
        EXPECT_NEAR(r.startDist, c.startDist, 1e-6f);
        EXPECT_NEAR(r.endDist, c.endDist, 1e-6f);
        // Only segments that cross the plane or end on it write hitPoint; the distances are
        // written in every case.
        if (c.reachesPlane) {
            ExpectVec(r.hitPoint, c.hitPoint.x, c.hitPoint.y, c.hitPoint.z);
        } else {
            ExpectVec(r.hitPoint, -7, -7, -7);
        }
        EXPECT_EQ(r.result, 0xC0FFEEu);
    }
}

TEST(HitRecord, SegmentAgainstQuad) {
    // Each case is a vertical segment from y = 1 to y = -3 through (x, z); points on the square's
    // edges and corners count as hits.
    struct Case {
        float x, z;
        int hit;
    } cases[] = {
        {0.5f, 0.5f, 1}, {1, 0.5f, 1}, {1, 1, 1}, {0, 0, 1}, {0.5f, 1, 1},
        {1.5f, 0.5f, 0}, {0.5f, -0.1f, 0}, {-0.001f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        HitRecord r = Segment(Vec3{c.x, 1, c.z}, Vec3{c.x, -3, c.z});
        EXPECT_EQ(HitRecordTestQuad(r, kSquare[0], kSquare[1], kSquare[2], kSquare[3]), c.hit);
        EXPECT_NEAR(r.endDist, -3.0f, 1e-6f);
        // HitRecordTestQuadN, given the normal (0, 1, 0), must give the same answers as
        // HitRecordTestQuad.
        HitRecord given = Segment(Vec3{c.x, 1, c.z}, Vec3{c.x, -3, c.z});
        EXPECT_EQ(HitRecordTestQuadN(given, kSquare[0], kSquare[1], kSquare[2], kSquare[3],
                                     Vec3{0, 1, 0}),
                  c.hit);
    }
    HitRecord r = Segment(Vec3{0.5f, 3, 0.5f}, Vec3{0.5f, -1, 0.5f});
    ASSERT_EQ(HitRecordTestQuad(r, kSquare[0], kSquare[1], kSquare[2], kSquare[3]), 1);
    // The segment starts 3 above the plane and hits at y = 0, so HitRecordDistance is 3.
    EXPECT_FLOAT_EQ(HitRecordDistance(r), 3.0f);
}

TEST(HitRecord, FrontOnlyTestsIgnoreSegmentsFromBehind) {
    // A segment travelling up meets the face from behind. The front tests return 0 before writing
    // the distances or the hit point, so the -7 markers remain.
    HitRecord up = Segment(Vec3{0.2f, -1, 0.2f}, Vec3{0.2f, 1, 0.2f});
    EXPECT_EQ(HitRecordTestTriangleFront(up, kTriA, kTriB, kTriC), 0);
    EXPECT_EQ(up.startDist, -7.0f);
    EXPECT_EQ(up.endDist, -7.0f);
    ExpectVec(up.hitPoint, -7, -7, -7);
    EXPECT_EQ(HitRecordTestQuadFront(up, kSquare[0], kSquare[1], kSquare[2], kSquare[3]), 0);
    EXPECT_EQ(up.startDist, -7.0f);

    // Downward segments still hit with both front tests.
    HitRecord down = Segment(Vec3{0.2f, 1, 0.2f}, Vec3{0.2f, -1, 0.2f});
    EXPECT_EQ(HitRecordTestTriangleFront(down, kTriA, kTriB, kTriC), 1);
    HitRecord downQuad = Segment(Vec3{0.7f, 1, 0.7f}, Vec3{0.7f, -1, 0.7f});
    EXPECT_EQ(HitRecordTestQuadFront(downQuad, kSquare[0], kSquare[1], kSquare[2], kSquare[3]), 1);
}

// With a given normal the face is projected on the plane its largest component picks; on
// a tie y wins over x and both win over z. Each face below projects to a line on the
// losing plane, so only the right choice can hit.
TEST(HitRecord, ProjectionTiesPreferYThenX) {
    // s is 1/√2 and t is 1/√3, so each normal is unit length with two or three equal components.
    const float s = 0.70710677f;
    const float t = 0.57735026f;
    const Vec3 floorTri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};  // spans x and z
    const Vec3 wallTri[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};   // spans y and z
    struct Case {
        const Vec3* face;
        Vec3 n, start, end;
    } cases[] = {
        {floorTri, {s, s, 0}, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}},   // |x| = |y|: (x, z)
        {floorTri, {0, s, s}, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}},   // |y| = |z|: (x, z)
        {floorTri, {t, t, t}, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}},   // all equal: (x, z)
        {wallTri, {s, 0, s}, {1, 0.2f, 0.2f}, {-1, 0.2f, 0.2f}},    // |x| = |z|: (y, z)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n.x << "," << c.n.y << "," << c.n.z);
        HitRecord r = Segment(c.start, c.end);
        EXPECT_EQ(HitRecordTestTriangleN(r, c.face[0], c.face[1], c.face[2], c.n), 1);
    }
}

TEST(PointInPolygon, SquareInBothWindings) {
    const Vec3 reversed[4] = {kSquare[3], kSquare[2], kSquare[1], kSquare[0]};
    const Vec3 up{0, 1, 0};
    struct Case {
        Vec3 p;
        int inside;
    } cases[] = {{{0.5f, 0, 0.5f}, 1}, {{0, 0, 0.5f}, 1}, {{1.5f, 0, 0.5f}, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(4, kSquare, up, c.p), c.inside);
        // Reversing the winding gives 0 for every point, even the centre, so the corner order must
        // match the normal.
        EXPECT_EQ(PointInPolygon(4, reversed, up, c.p), 0);
    }
    // Any other count is a triangle of the first three corners.
    EXPECT_EQ(PointInPolygon(3, kSquare, up, Vec3{0.9f, 0, 0.5f}), 1);
    EXPECT_EQ(PointInPolygon(5, kSquare, up, Vec3{0.1f, 0, 0.5f}), 0);
}

TEST(PointInCoplanarSet, AnyOrderAnyNormalSign) {
    // Runs all 24 orders of the square's corners, each with both normal signs, and expects the
    // same answers every time.
    int order[4] = {0, 1, 2, 3};
    do {
        const Vec3 points[4] = {kSquare[order[0]], kSquare[order[1]], kSquare[order[2]],
                                kSquare[order[3]]};
        for (const float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3]
                                            << " sign " << sign);
            EXPECT_EQ(PointInCoplanarSet(Vec3{0.5f, 0, 0.5f}, points, 0, sign, 0, 4), 1);
            EXPECT_EQ(PointInCoplanarSet(Vec3{2, 0, 0.5f}, points, 0, sign, 0, 4), 0);
            EXPECT_EQ(PointInCoplanarSet(Vec3{0.5f, 0, -1}, points, 0, sign, 0, 4), 0);
        }
    } while (std::next_permutation(order, order + 4));

    // With only two points even the centre is reported outside.
    EXPECT_EQ(PointInCoplanarSet(Vec3{0.5f, 0, 0.5f}, kSquare, 0, 1, 0, 2), 0);
    Vec3 many[33];
    for (int i = 0; i < 33; ++i) many[i] = Vec3{float(i), 0, 0};
    // With 33 points the answer is 1 even for a point far from the line they lie on.
    EXPECT_EQ(PointInCoplanarSet(Vec3{500, 0, 500}, many, 0, 1, 0, 33), 1);
}

// DistPointSegment gives the perpendicular distance when the point projects strictly between the
// ends. It gives -1 when the point projects onto an end or beyond, and for a segment of zero
// length.
TEST(Distances, PointToSegmentAndLine) {
    // a = (0, 0, 0), b = (2, 0, 0)
    struct Case {
        Vec3 p;
        float distance;
    } cases[] = {
        {{1, 3, 0}, 3}, {{0.5f, 0, -4}, 4}, {{1, 0, 0}, 0},
        {{0, 1, 0}, -1}, {{2, 1, 0}, -1},  // projects exactly onto an end
        {{-1, 1, 0}, -1}, {{3, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        EXPECT_NEAR(DistPointSegment(c.p.x, c.p.y, c.p.z, 0, 0, 0, 2, 0, 0, 2), c.distance, 1e-5f);
    }
    EXPECT_EQ(DistPointSegment(1, 1, 0, 0, 0, 0, 0, 0, 0, 0), -1.0f);
    // (7, 3, 4) is √(3² + 4²) = 5 from the x axis; (1, -50, 1) lies on the line through (1, 1, 1)
    // along y and gives 0.
    EXPECT_FLOAT_EQ(DistPointLine(0, 0, 0, 1, 0, 0, 7, 3, 4), 5.0f);
    EXPECT_FLOAT_EQ(DistPointLine(1, 1, 1, 0, 1, 0, 1, -50, 1), 0.0f);
}

TEST(Areas, TriangleQuadAndFourPlanes) {
    EXPECT_FLOAT_EQ(PolygonArea(kSquare, 4), 1.0f);
    // With a count of 3 only the first three corners are used, which is half the square.
    EXPECT_FLOAT_EQ(PolygonArea(kSquare, 3), 0.5f);

    const Vec3 normals[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // The points tested have non-negative dot products with all four normals, or a negative one:
    // the origin gives 0 against each and counts as inside, while z = -0.5 gives -0.5 against (0,
    // 0, 1) and is outside.
    EXPECT_EQ(PointInsideFourPlanes(normals, 1, 2, 3), 1);
    EXPECT_EQ(PointInsideFourPlanes(normals, 0, 0, 0), 1);
    EXPECT_EQ(PointInsideFourPlanes(normals, 1, 2, -0.5f), 0);
}

TEST(ScreenRect, SetAndPointOutcodes) {
    ScreenRect odd;
    // Odd sizes round the centre down: 641 × 481 gives centre (320, 240), and maxX and maxY are
    // one less than the size.
    ScreenRectSet(odd, 641, 481);
    EXPECT_EQ(odd.centerX, 320.0f);
    EXPECT_EQ(odd.centerY, 240.0f);
    EXPECT_EQ(odd.maxX, 640.0f);
    EXPECT_EQ(odd.maxY, 480.0f);

    ScreenRect rect;
    ScreenRectSet(rect, 640, 480);
    // The outcode adds 1 for x past maxX, 2 for x below 0, 4 for y below 0 and 8 for y past maxY.
    // With maxX 639, x = 640 gives 1, and (-0.5, 500) gives 2 + 8 = 10.
    struct Case {
        float x, y;
        int code;
    } cases[] = {
        {639, 479, 0}, {0, 0, 0}, {640, 100, 1}, {-1, -1, 6}, {100, 480, 8},
        {700, -5, 5}, {-0.5f, 500, 10}, {320, -0.001f, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenRectPointOutcode(rect, c.x, c.y), c.code) << c.x << "," << c.y;
    }
}

class ScreenProjection : public testing::Test {
protected:
    void SetUp() override {
        // ViewportRect and CameraProjection are globals, saved here and restored in TearDown so
        // later tests see them unchanged.
        savedRect_ = ViewportRect;
        savedFactors_ = CameraProjection;
        ScreenRectSet(ViewportRect, 640, 480);
        CameraProjection.x = 1.25f * ViewportRect.centerX;  // 400
        // 480 × 1.3333 / 640 × 400 comes to about 399.99.
        CameraProjection.y = 480 * 1.3333f / 640 * CameraProjection.x;
    }
    void TearDown() override {
        ViewportRect = savedRect_;
        CameraProjection = savedFactors_;
    }

private:
    ScreenRect savedRect_{};
    ProjectionFactors savedFactors_{};
};

TEST_F(ScreenProjection, ProjectAndSphereOutcodes) {
    float x, y;
    // x = 320 - (1 / 4) × 400 = 220, so positive x lands left of centre; y = 240 + (0.5 / 4) ×
    // CameraProjection.y.
    ScreenRectProject(ViewportRect, Vec3{1, 0.5f, 4}, x, y);
    EXPECT_FLOAT_EQ(x, 320 - 0.25f * 400);
    EXPECT_FLOAT_EQ(y, 0.125f * CameraProjection.y + 240);

    struct Case {
        Vec3 c;
        float r;
        int code;
    } cases[] = {
        {{0, 0, 10}, 1, 0},
        {{-20, 0, 10}, 1, 1},      // far to the right (x is mirrored)
        {{-20, 0, 10}, 100, 0},    // large enough to reach the screen
        {{20, 0, 10}, 1, 2},
        {{0, -20, 10}, 1, 4},
        {{0, 20, 10}, 1, 8},
        {{20, -20, 10}, 1, 6},
    };
    // Centre (-20, 0, 10) projects to x = 320 + 2 × 400 = 1120, past the right edge. Radius 1
    // gives code 1, while radius 100 reaches back onto the screen; the bits are those of the point
    // outcodes.
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenRectSphereOutcode(ViewportRect, c.c.x, c.c.y, c.c.z, c.r), c.code)
            << c.c.x << "," << c.c.y << " r " << c.r;
    }
}

TEST_F(ScreenProjection, FrustumPlanesSitJustOutsideTheScreen) {
    // Computes five unit normals. The fifth faces along -z, and the pairs 0 and 1, and 2 and 3,
    // mirror each other in x and in y.
    CalcFrustumSidePlanes();
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(Vec3Length(FrustumNormals[i]), 1.0f, 1e-6f) << i;
    ExpectVec(FrustumNormals[4], 0, 0, -1);
    EXPECT_EQ(FrustumNormals[0].x, -FrustumNormals[1].x);
    EXPECT_EQ(FrustumNormals[2].y, -FrustumNormals[3].y);

    // A camera-space direction through screen point (sx, sy) at depth 1.
    auto through = [](float sx, float sy) {
        // The lambda inverts ScreenRectProject at depth 1, mirrored x included.
        return Vec3{(ViewportRect.centerX - sx) / CameraProjection.x,
                    (sy - ViewportRect.centerY) / CameraProjection.y, 1};
    };
    // Every on-screen point, corners included, is inside all four side planes.
    for (const Vec3 p : {through(320, 240), through(0, 0), through(639, 479), through(0, 479)}) {
        // Inside a side plane means a negative dot product; a point past the right edge gives a
        // positive one.
        for (int i = 0; i < 4; ++i) EXPECT_LT(Vec3Dot(p, FrustumNormals[i]), 0.0f) << i;
    }
    // One side plane lies 1 pixel past the right edge of the centre row (640 + 1), the
    // other past the left; vertically 2 pixels (480 + 2, and -2).
    EXPECT_NEAR(Vec3Dot(through(641, 240), FrustumNormals[0]), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(through(-1, 240), FrustumNormals[1]), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(through(320, 482), FrustumNormals[2]), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(through(320, -2), FrustumNormals[3]), 0.0f, 1e-6f);
    EXPECT_GT(Vec3Dot(through(700, 240), FrustumNormals[0]), 0.0f);
}

void ExpectOrthonormal(const Mat3& m) {
    // Rows of length 1, pairwise at right angles, with a determinant of 1 make a rotation rather
    // than a reflection.
    const Vec3 r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[3], m.m[4], m.m[5]}, r2{m.m[6], m.m[7], m.m[8]};
    EXPECT_NEAR(Vec3Length(r0), 1.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(r1), 1.0f, 1e-5f);
    EXPECT_NEAR(Vec3Length(r2), 1.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(r0, r1), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(r1, r2), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(r0, r2), 0.0f, 1e-5f);
    EXPECT_NEAR(Mat3Determinant(m), 1.0f, 1e-5f);
}

TEST(OrthonormalizeMatrix3, KeepsRow1Direction) {
    struct Case {
        Mat3 m;
    } cases[] = {
        {{{2, 0, 0, 0, 3, 0, 0, 0, 4}}},
        {{{1, 0.2f, 0, 0.1f, 1, 0, 0, 0.3f, 1}}},
        // Row 2 parallel to row 1: the frame is built from row 0 instead.
        {{{1, 0, 0.5f, 0, 2, 0, 0, 5, 0}}},
        {{{0, 0, 0, 0.6f, 0.8f, 0, 0, 0, 1}}},  // row 0 empty
    };
    for (Case& c : cases) {
        // Row 1 is normalised before the call so its direction can be compared with the result.
        Vec3 row1{c.m.m[3], c.m.m[4], c.m.m[5]};
        Vec3Normalize(row1);
        OrthonormalizeMatrix3(c.m);
        ExpectOrthonormal(c.m);
        ExpectVec(Vec3{c.m.m[3], c.m.m[4], c.m.m[5]}, row1.x, row1.y, row1.z);
    }
    Mat3 m{{2, 0, 0, 0, 3, 0, 0, 0, 4}};
    OrthonormalizeMatrix3(m);
    // i % 4 == 0 picks indexes 0, 4 and 8, the diagonal, so a diagonal matrix must become the
    // identity.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], (i % 4 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
}

TEST(GeometryHelpers, PlaneCrossingStraddleAndProjection) {
    Vec3 out{};
    // The segment from y = -1 to y = 3 crosses the plane y = 1 at (0, 1, 0); the plane point (5,
    // 1, 5) only fixes the plane's height.
    ASSERT_TRUE(SegmentPlaneIntersect(0, -1, 0, 0, 3, 0, 5, 1, 5, 0, 1, 0, out));
    ExpectVec(out, 0, 1, 0);
    // Both ends above the plane, or both in it, give no crossing.
    EXPECT_FALSE(SegmentPlaneIntersect(0, 2, 0, 0, 3, 0, 0, 1, 0, 0, 1, 0, out));
    EXPECT_FALSE(SegmentPlaneIntersect(0, 1, 0, 4, 1, 0, 0, 1, 0, 0, 1, 0, out));  // in plane

    // Segments that cross in their middles straddle. One that only touches with an end, or lies
    // past the other's end, does not.
    EXPECT_EQ(SegmentsStraddle(Vec3{0, 0, -1}, Vec3{0, 0, 1}, Vec3{-1, 0, 0}, Vec3{1, 0, 0}), 1);
    EXPECT_EQ(SegmentsStraddle(Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{-1, 0, 0}, Vec3{1, 0, 0}), 0);
    EXPECT_EQ(SegmentsStraddle(Vec3{2, 0, -1}, Vec3{2, 0, 1}, Vec3{-1, 0, 0}, Vec3{1, 0, 0}), 0);

    // (3, 7, 2) is dropped onto the plane y = 1 at (3, 1, 2).
    ProjectPointOnPlane(Vec3{3, 7, 2}, out, Vec3{0, 1, 0}, Vec3{0, 1, 0});
    ExpectVec(out, 3, 1, 2);
    RayPlaneOrigin(0, 1, 0, Vec3{0, 4, 0}, Vec3{0, 0, 0}, out);
    ExpectVec(out, 0, 0, 0);
    // 1 × 4 - 2 × 3 = -2.
    EXPECT_EQ(Det2(1, 2, 3, 4), -2.0f);
}

} // namespace
