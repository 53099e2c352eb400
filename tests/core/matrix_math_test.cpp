/*
 * Tests the 3x3 and 4x4 matrix helpers, whose elements are stored row by row in m. The Euler
 * builders are checked against products of the elementary rotations defined here. Their inverses,
 * Mat3ToEuler and Mat3ToAnglesByProjection, are checked by rebuilding the matrix. The tests also
 * cover the global camera state (CameraMatrix, CameraSinCos, InvCameraMatrix, ViewRotation,
 * DebugViewMatrix) and the per-thread lmatrix used by the model transforms. Because these globals
 * are shared, each test sets them before it reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "core/matrix_math.h"

namespace {

// Rx, Ry and Rz are the usual rotation matrices, each written row by row into m[row * 3 + col].
Mat3 Rx(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return Mat3{{1, 0, 0, 0, c, -s, 0, s, c}};
}
Mat3 Ry(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return Mat3{{c, 0, s, 0, 1, 0, -s, 0, c}};
}
Mat3 Rz(float t) {
    const float c = std::cos(t), s = std::sin(t);
    return Mat3{{c, -s, 0, s, c, 0, 0, 0, 1}};
}
// Returns a * b * c, built with two Mat3Multiply calls.
Mat3 Product(const Mat3& a, const Mat3& b, const Mat3& c) {
    Mat3 ab, abc;
    Mat3Multiply(a, b, ab);
    Mat3Multiply(ab, c, abc);
    return abc;
}
Mat3 Identity() { return Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

// Reports the index of each element that fails.
void ExpectNear(const Mat3& got, const Mat3& want, float tolerance, const char* what) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tolerance) << what << " element " << i;
}
void ExpectExact(const Mat3& got, const Mat3& want, const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got.m[i], want.m[i]) << what << " element " << i;
}

// A sector group's orientation: rows (E0, -E2, E1) of E = Mat3FromEulerZXY(a, b, c).
Mat3 GroupMatrix(float a, float b, float c) {
    Mat3 e;
    Mat3FromEulerZXY(e, a, b, c);
    const float* m = e.m;
    return Mat3{{m[0], m[1], m[2], -m[6], -m[7], -m[8], m[3], m[4], m[5]}};
}

// The angles include zero, values near +-pi and a pitch of 1.4, which stays below the gimbal point
// at pi/2.
const float kAngles[][3] = {
    {0.3f, 0.5f, -0.2f}, {2.5f, -1.2f, 3.0f}, {-3.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},  {1.0f, 1.4f, -2.2f}, {-0.7f, -0.3f, 0.9f},
};

TEST(EulerOrders, BuildersEqualTheProductsOfElementaryRotations) {
    for (const auto& k : kAngles) {
        // Each builder multiplies its elementary turns in its own order. ZXY is Rz(c) Rx(b) Ry(a),
        // and YXZ turns by b about y and by a about x. The track builder negates b, and the view
        // builder negates a and b.
        const float a = k[0], b = k[1], c = k[2];
        Mat3 m;
        Mat3FromEulerZXY(m, a, b, c);
        ExpectNear(m, Product(Rz(c), Rx(b), Ry(a)), 1e-6f, "ZXY");
        Mat3FromEulerYXZ(m, a, b, c);
        ExpectNear(m, Product(Ry(b), Rx(a), Rz(c)), 1e-6f, "YXZ");
        Mat3FromEulerTrack(m, a, b, c);
        ExpectNear(m, Product(Rz(c), Rx(a), Ry(-b)), 1e-6f, "track");
        Mat3FromViewAngles(m, a, b, c);
        ExpectNear(m, Product(Ry(-a), Rx(-b), Rz(c)), 1e-6f, "view");

        // calclmatrix and calctrackmatrix must match the builders bit for bit (ExpectExact), so
        // they have to carry out the same float operations.
        calclmatrix(a, b, c);
        Mat3FromEulerZXY(m, a, b, c);
        ExpectExact(lmatrix, m, "calclmatrix");
        calctrackmatrix(a, b, c);
        Mat3FromEulerTrack(m, a, b, c);
        ExpectExact(lmatrix, m, "calctrackmatrix");
    }
}

TEST(EulerOrders, ZeroAnglesGiveTheIdentityAndTheTrackOrderTurnsYBackwards) {
    Mat3 m;
    Mat3FromEulerZXY(m, 0, 0, 0);
    ExpectExact(m, Identity(), "ZXY");
    Mat3FromEulerYXZ(m, 0, 0, 0);
    ExpectExact(m, Identity(), "YXZ");
    Mat3FromEulerTrack(m, 0, 0, 0);
    ExpectExact(m, Identity(), "track");
    // With only b nonzero, the track builder is a plain backward turn about y.
    for (float t : {0.4f, -1.3f, 2.9f}) {
        Mat3FromEulerTrack(m, 0, t, 0);
        ExpectNear(m, Ry(-t), 1e-7f, "track b");
    }
}

// At b = 1.5707964f, the float nearest pi/2, only the rebuilt matrix is compared; the angles
// themselves are compared only when |b| < 1.5.
TEST(MatrixToAngles, GroupMatricesRoundTrip) {
    struct Case {
        float a, b, c, tolerance;
    } cases[] = {
        {0.3f, 0.5f, -0.2f, 1e-6f},
        {2.5f, -1.2f, 3.0f, 1e-6f},
        {-3.0f, 0.0f, 0.0f, 1e-6f},
        // Gimbal: with b at +-pi/2 only a - c (or a + c) is defined; the angles differ
        // from the input but must rebuild the same matrix.
        {0.0f, 1.5707964f, 0.4f, 1e-6f},
        {0.7f, 1.5707964f, 0.4f, 1e-6f},
        {0.7f, -1.5707964f, 0.4f, 1e-6f},
        {-2.0f, -1.5707964f, -1.1f, 1e-6f},
        // c comes from an acos, which is steep at +-1: near 0 and pi it keeps only about
        // 3.5e-4 radians.
        {1.0f, 0.2f, 0.0f, 1e-3f},
        {1.0f, 0.2f, 3.1415927f, 1e-3f},
    };
    for (const Case& k : cases) {
        const Mat3 g = GroupMatrix(k.a, k.b, k.c);
        float a, b, c;
        Mat3ToEuler(g, a, b, c);
        // The decomposition returns the roll with its sign flipped, so it is rebuilt from -c.
        ExpectNear(GroupMatrix(a, b, -c), g, k.tolerance, "rebuilt");
        if (std::fabs(k.b) < 1.5f) {
            EXPECT_NEAR(a, k.a, 1e-5f);
            EXPECT_NEAR(b, k.b, 1e-5f);
            // Only the two acos-limited cases, with roll near 0 or pi, have the loose 1e-3
            // tolerance.
            if (k.tolerance < 1e-5f)
                EXPECT_NEAR(c, -k.c, 1e-5f);
            else  // the sign of a roll near 0 or pi is not defined
                EXPECT_NEAR(std::fabs(c), std::fabs(k.c), k.tolerance);
        }
    }
}

TEST(MatrixToAngles, ZXYOrderReturnsTheRollNegated) {
    Mat3 m;
    Mat3FromEulerZXY(m, 0.3f, 0.5f, -0.2f);
    float a, b, c;
    // For example, a roll of -0.2 comes back as 0.2, while a and b come back unchanged.
    Mat3ToEulerZXY(m, a, b, c);
    EXPECT_NEAR(a, 0.3f, 1e-6f);
    EXPECT_NEAR(b, 0.5f, 1e-6f);
    EXPECT_NEAR(c, 0.2f, 1e-6f);
}

TEST(MatrixToAngles, ProjectionDecompositionInvertsTheYXZOrder) {
    struct Case {
        float a, b, c;  // expected back; tiny angles come back as 0
        float inA, inB, inC;
    } cases[] = {
        {0.3f, 0.5f, -0.2f, 0.3f, 0.5f, -0.2f},
        {-1.2f, 2.9f, 3.0f, -1.2f, 2.9f, 3.0f},
        {0.7f, -2.5f, -3.1f, 0.7f, -2.5f, -3.1f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0005f, 1.0f, -0.0009f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.inA << " " << k.inB << " " << k.inC);
        Mat3 m;
        Mat3FromEulerYXZ(m, k.inA, k.inB, k.inC);
        const Mat3 kept = m;
        // 9 lies beyond +-pi, so any output that is not written fails the check.
        float a = 9, b = 9, c = 9;
        Mat3ToAnglesByProjection(m, a, b, c);
        EXPECT_NEAR(a, k.a, 2e-3f);
        EXPECT_NEAR(b, k.b, 2e-3f);
        EXPECT_NEAR(c, k.c, 2e-3f);
        // A byte comparison, so even a write of an identical float value would be allowed, but any
        // changed bit would not.
        EXPECT_EQ(std::memcmp(&m, &kept, sizeof m), 0);  // the input is not touched
    }
}

TEST(CameraMatrices, CameraAndInverseMapBothWays) {
    // The camera matrix is the ZXY build. CameraSinCos caches cos and sin of each angle in the
    // order a, b, c, and must equal the library values exactly.
    CalcCameraMatrix(0.8f, -0.3f, 0.1f);
    Mat3 m;
    Mat3FromEulerZXY(m, 0.8f, -0.3f, 0.1f);
    ExpectExact(CameraMatrix, m, "camera");
    const float cached[6] = {std::cos(0.8f), std::sin(0.8f), std::cos(-0.3f),
                             std::sin(-0.3f), std::cos(0.1f), std::sin(0.1f)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(CameraSinCos[i], cached[i]) << i;

    CalcInvCameraMatrix();
    // The cofactor matrix equals det(M) times the inverse transpose of M; for a rotation that is M
    // itself.
    ExpectNear(InvCameraMatrix, CameraMatrix, 1e-6f, "cofactors of a rotation");
    const Vec3 world{100.0f, -20.0f, 7.0f};
    Vec3 camera, back;
    // Mapping a point into camera space and back must return it within 1e-4.
    transformtocamera(camera, world);
    TransformFromCamera(back, camera);
    EXPECT_NEAR(back.x, world.x, 1e-4f);
    EXPECT_NEAR(back.y, world.y, 1e-4f);
    EXPECT_NEAR(back.z, world.z, 1e-4f);
}

TEST(CameraMatrices, InverseIsTheCofactorMatrixWithoutDivision) {
    // For any matrix, transpose(cofactors) * M = det * I; no division by det.
    CameraMatrix = Mat3{{2, 0, 1, 1, 3, 0, 0, 1, 4}};
    CalcInvCameraMatrix();
    const float det = Mat3Determinant(CameraMatrix);
    EXPECT_EQ(det, 25.0f);
    Mat3 adj = InvCameraMatrix, product;
    Mat3Transpose(adj);
    Mat3Multiply(adj, CameraMatrix, product);
    Mat3 want = Identity();
    Mat3Scale(want, det);
    ExpectExact(product, want, "adj * M");
}

TEST(CameraMatrices, ViewRotationAndReset) {
    // SetViewRotation(x, y, z) equals Mat3FromEulerYXZ(-y, -x, z): here (0.4, -0.2, 1.1) becomes
    // (0.2, -0.4, 1.1).
    SetViewRotation(0.4f, -0.2f, 1.1f);
    Mat3 m;
    Mat3FromEulerYXZ(m, 0.2f, -0.4f, 1.1f);
    ExpectExact(ViewRotation, m, "view");
    ResetGlobalMatrices();
    ExpectExact(ViewRotation, Identity(), "reset view");
    ExpectExact(DebugViewMatrix, Identity(), "reset debug view");
}

// lmatrix is per thread. A new thread's copy starts with a zero diagonal, and the worker's 1000
// track builds must never show up in the main thread's copy.
TEST(LMatrix, EachThreadHasItsOwn) {
    calclmatrix(0.5f, 0.25f, -1.0f);
    const Mat3 mine = lmatrix;
    Mat3 seenByWorker{};
    bool startedZero = false;
    std::thread worker([&] {
        startedZero = lmatrix.m[0] == 0.0f && lmatrix.m[4] == 0.0f && lmatrix.m[8] == 0.0f;
        for (int i = 0; i < 1000; ++i) calctrackmatrix(0.001f * i, 1.0f, 2.0f);
        seenByWorker = lmatrix;
    });
    // The main thread keeps checking its own lmatrix while the worker is writing its copy.
    for (int i = 0; i < 1000; ++i) {
        Vec3 out;
        RotateByLMatrix(out, Vec3{1, 2, 3});
        Mat3 want;
        Mat3FromEulerZXY(want, 0.5f, 0.25f, -1.0f);
        ASSERT_EQ(lmatrix.m[0], want.m[0]);
    }
    worker.join();
    EXPECT_TRUE(startedZero);
    ExpectExact(lmatrix, mine, "main thread");
    Mat3 want;
    Mat3FromEulerTrack(want, 0.001f * 999, 1.0f, 2.0f);
    ExpectExact(seenByWorker, want, "worker");
}

TEST(LMatrix, TransformsAndModelVertices) {
    // With c = pi/2, (1, 0, 0) turns to (0, 1, 0), and the offset (10, 20, 30) is added after the
    // rotation.
    calclmatrix(0.0f, 0.0f, 1.5707964f);  // a quarter turn about z
    Vec3 out;
    TransformByLMatrix(out, Vec3{1, 0, 0}, 10, 20, 30);
    EXPECT_NEAR(out.x, 10.0f, 1e-6f);
    EXPECT_NEAR(out.y, 21.0f, 1e-6f);
    EXPECT_NEAR(out.z, 30.0f, 1e-6f);

    const Vec3 rest[2] = {{1, 0, 0}, {0, 2, 0}};
    Vec3 working[2] = {rest[0], rest[1]};
    // Vertices are rotated in place: (1, 0, 0) becomes (0, 1, 0) and (0, 2, 0) becomes (-2, 0, 0).
    transformmodel(working, 2);
    EXPECT_NEAR(working[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(working[1].x, -2.0f, 1e-6f);
    // A null vertex array must be tolerated.
    transformmodel(nullptr, 2);
    // Copies the rest positions back over the working ones.
    restoremodel(working, rest, 2);
    EXPECT_EQ(working[1].y, 2.0f);
    EXPECT_EQ(working[0].x, 1.0f);
}

TEST(LMatrix, ModelScaleSkipsFactorsNearOne) {
    struct Case {
        float sx, sy, sz;
        bool scaled;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, false},
        {1.009f, 0.991f, 1.0f, false},
        {1.0f, 1.0f, 1.01f, false},  // the third factor's bound is inclusive
        {1.0f, 1.0f, 1.02f, true},
        {1.011f, 1.0f, 1.0f, true},
        {2.0f, 3.0f, 4.0f, true},
    };
    for (const Case& c : cases) {
        Vec3 v[1] = {{1, 1, 1}};
        ScaleModelVertices(v, 1, c.sx, c.sy, c.sz);
        EXPECT_EQ(v[0].x != 1.0f || v[0].y != 1.0f || v[0].z != 1.0f, c.scaled)
            << c.sx << " " << c.sy << " " << c.sz;
        if (c.scaled) {
            EXPECT_EQ(v[0].z, c.sz);
        }
    }
}

TEST(Mat3Ops, InverseMultiplyAndAliasing) {
    Mat3 m{{2, 0, 1, 1, 3, 0, 0, 1, 4}};
    const Mat3 original = m;
    // Mat3Inverse returns true and inverts in place; the product with the saved original must be
    // near the identity.
    ASSERT_TRUE(Mat3Inverse(m));
    Mat3 product;
    Mat3Multiply(original, m, product);
    ExpectNear(product, Identity(), 1e-6f, "M * inverse");

    // The second row is twice the first, so det = 0: the call returns false and leaves the matrix
    // as it was.
    Mat3 singular{{1, 2, 3, 2, 4, 6, 0, 1, 0}};
    const Mat3 before = singular;
    EXPECT_FALSE(Mat3Inverse(singular));
    ExpectExact(singular, before, "singular left unchanged");

    Mat3 a = Rz(0.3f);
    Mat3Multiply(a, Rz(0.2f), a);  // the output may be an input
    ExpectNear(a, Rz(0.5f), 1e-6f, "aliased multiply");
    Mat3 b = Rx(0.4f);
    // Mat3MulBA writes the second source times the first, here Ry(0.1) * Rx(0.4).
    Mat3MulBA(b, b, Ry(0.1f));
    ExpectNear(b, Product(Ry(0.1f), Rx(0.4f), Identity()), 1e-6f, "B * A");
    Mat3 c = Rx(0.4f);
    // A rotation times its own transpose is the identity.
    Mat3MulBATransposed(c, c, Rx(0.4f));
    ExpectNear(c, Identity(), 1e-6f, "B * transpose(A)");
    // t weights the first source: 0.25 * 1 + 0.75 * 0 = 0.25.
    Mat3Lerp(c, Identity(), Mat3{}, 0.25f);
    EXPECT_EQ(c.m[0], 0.25f);
}

TEST(Mat3Ops, AxisAngleTurnsBackwardsAndAlignRowAligns) {
    Mat3 m;
    // The axis-angle builder turns the opposite way to Rz and Rx: +0.7 about z gives Rz(-0.7).
    Mat3FromAxisAngle(m, 0, 0, 1, 0.7f);
    ExpectNear(m, Rz(-0.7f), 1e-6f, "axis-angle about z");
    Mat3FromAxisAngle(m, 1, 0, 0, -0.3f);
    ExpectNear(m, Rx(0.3f), 1e-6f, "axis-angle about x");

    Mat3FromEulerZXY(m, 0.2f, 0.3f, 0.4f);
    // Row 1 (m[3..5]) is turned onto the given unit direction while the matrix stays a rotation
    // with determinant 1.
    Mat3AlignRow(m, 0.6f, 0.0f, 0.8f);
    EXPECT_NEAR(m.m[3], 0.6f, 1e-5f);
    EXPECT_NEAR(m.m[4], 0.0f, 1e-5f);
    EXPECT_NEAR(m.m[5], 0.8f, 1e-5f);
    EXPECT_NEAR(Mat3Determinant(m), 1.0f, 1e-5f);

    Mat3 id = Identity();
    Mat3AlignRow(id, 0.0f, 1.0f, 0.0f);  // already aligned
    ExpectExact(id, Identity(), "aligned");
    Mat3AlignRow(id, 0.0f, 1.0000001f, 0.0f);  // a dot product just past 1 stays harmless
    ExpectExact(id, Identity(), "aligned, rounding");
}

TEST(Mat3Ops, RowRotationsAndAxisRotation) {
    Mat3 m = Identity();
    // The sine comes before the cosine.
    Mat3RotateRowsZ(m, std::sin(0.5f), std::cos(0.5f));
    ExpectNear(m, Rz(-0.5f), 1e-6f, "rows about z");  // each row turned = M * Rz^T
    m = Rx(0.2f);
    // Axis 1 is y, so the matrix is multiplied on the right by Ry(0.3); axis 5 names no axis, and
    // the matrix is left unchanged.
    Mat3RotateAboutAxis(1, 0.3f, m);
    ExpectNear(m, Product(Rx(0.2f), Ry(0.3f), Identity()), 1e-6f, "about axis 1");
    Mat3RotateAboutAxis(5, 1.0f, m);
    ExpectNear(m, Product(Rx(0.2f), Ry(0.3f), Identity()), 1e-6f, "bad axis");
}

TEST(Mat4Ops, IdentityMultiplyAndPointTransforms) {
    Mat4 m;
    for (float& e : m.m) e = 7.0f;
    Mat4SetIdentity(m);
    // The diagonal elements are at 0, 5, 10 and 15, the indices divisible by 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    Mat4 a;
    for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(i);
    Mat4 r;
    Mat4Multiply(a, m, r);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.m[i], a.m[i]);
    Mat4Multiply(a, a, a);  // out may be an input
    // Row 0 of a times column 0 of a: 0 + 4 + 16 + 36 = 56. The aliased output must not spoil the
    // inputs while they are still being read.
    EXPECT_EQ(a.m[0], 0 * 0 + 1 * 4 + 2 * 8 + 3 * 12);
    EXPECT_EQ(a.m[7], 4 * 3 + 5 * 7 + 6 * 11 + 7 * 15);

    Mat4 t;
    for (int i = 0; i < 16; ++i) t.m[i] = static_cast<float>(i);
    Vec3 p;
    // Each output takes a row of the 3x3 part plus the translation in m[12..14]: x = 0 + 1 + 2 +
    // 12 = 15.
    Mat4TransformPoint(p, t, 1, 1, 1);
    EXPECT_EQ(p.x, 0 + 1 + 2 + 12.0f);
    EXPECT_EQ(p.z, 8 + 9 + 10 + 14.0f);
    // The transposed form reads columns instead: x = 0 + 4 + 8 + 12 = 24.
    Mat4TransformPointTransposed(p, t, 1, 1, 1);
    EXPECT_EQ(p.x, 0 + 4 + 8 + 12.0f);
    Mat4Transpose(t);
    EXPECT_EQ(t.m[1], 4.0f);
    EXPECT_EQ(t.m[12], 3.0f);
}

TEST(Mat3Ops, ScalePointInFrame) {
    Vec3 out;
    // With no frame, each coordinate is scaled about the centre (1, 1, 1): x = 1 + (3 - 1) * 2 =
    // 5, while y sits on the centre and stays 1.
    ScalePointInFrame(out, 3, 1, 1, nullptr, 1, 1, 1, 2, 5, 5);
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.y, 1.0f);
    // The frame's x axis (its row 0) is the world's y axis.
    const Mat3 frame = Rz(-1.5707964f);
    // The factor 3 applies along the frame's x axis, which is world y, so y = 2 * 3 = 6.
    ScalePointInFrame(out, 0, 2, 0, &frame, 0, 0, 0, 3, 1, 1);
    EXPECT_NEAR(out.y, 6.0f, 1e-5f);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
}

} // namespace
