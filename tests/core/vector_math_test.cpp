/*
 * Tests the vector helpers of core/vector_math.h and the angle helpers of core/angles.h. Most
 * expectations are exact float equalities, so they pin the formulas as well as the results.
 * Normalising divides by the length plus 1.1920929e-7. Angle differences are corrected by at most
 * one 2π step each way, and the wrappers keep their upper bound and must end in range even for
 * huge or non-finite input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/angles.h"
#include "core/vector_math.h"

namespace {

// The zero vector stays zero because the added epsilon keeps the divisor above zero. For {3,0,4}
// the length is 5, so each component is scaled by 1/(5 + 1.1920929e-7). Vec3Normalized writes to
// out and leaves its source alone, Vec3Normalize gives the same result in place, and Vec3Length
// adds no epsilon.
TEST(Vec3, NormaliseAddsTheEpsilonToTheLength) {
    Vec3 zero{0, 0, 0};
    Vec3Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    Vec3 v{3, 0, 4};
    Vec3 out;
    Vec3Normalized(v, out);
    const float k = 1.0f / (5.0f + 1.1920929e-7f);
    EXPECT_EQ(out.x, 3.0f * k);
    EXPECT_EQ(out.z, 4.0f * k);
    EXPECT_EQ(v.x, 3.0f);  // the source is untouched
    Vec3Normalize(v);
    EXPECT_EQ(v.x, out.x);
    EXPECT_EQ(v.z, out.z);
    EXPECT_EQ(Vec3Length(Vec3{3, 0, 4}), 5.0f);
}

// Vec3Cross may write into one of its own inputs: x × y gives z. In Vec3Lerp, t weights the first
// point: (10,20,30)·0.25 + (0,0,0)·0.75 gives (2.5,5,7.5). Vec3LerpPerAxis takes one t per axis: 0
// gives the second point's 0, 0.5 gives 5 and 1 gives the first point's 10.
TEST(Vec3, CrossAndLerpMayWriteOverTheirInputs) {
    Vec3 x{1, 0, 0};
    const Vec3 y{0, 1, 0};
    Vec3Cross(x, x, y);  // x = x cross y
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 1.0f);

    Vec3 p;
    Vec3Lerp(p, 10, 20, 30, 0, 0, 0, 0.25f);  // t weights the first point
    EXPECT_EQ(p.x, 2.5f);
    EXPECT_EQ(p.z, 7.5f);
    Vec3LerpPerAxis(p, 10, 10, 10, 0, 0, 0, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(p.z, 10.0f);
    EXPECT_EQ(LerpFloat(10.0f, 0.0f, 0.25f), 2.5f);
}

// Each component moves toward zero by the step and stops there: 0.5 becomes 0 rather than -0.5, -3
// becomes -2 and 0 stays 0.
TEST(Vec3, ApproachZeroStopsAtZero) {
    Vec3 v{0.5f, -3.0f, 0.0f};
    Vec3ApproachZero(v, 1.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// With the last two arguments 1 and 0, each rotation is a quarter turn: y goes to z about X, z to
// x about Y, and x to y about Z.
TEST(Vec3, ElementaryRotationsTurnAQuarter) {
    Vec3 out;
    RotateAboutX(out, 0, 1, 0, 1.0f, 0.0f);
    EXPECT_EQ(out.z, 1.0f);
    RotateAboutY(out, 0, 0, 1, 1.0f, 0.0f);
    EXPECT_EQ(out.x, 1.0f);
    RotateAboutZ(out, 1, 0, 0, 1.0f, 0.0f);
    EXPECT_EQ(out.y, 1.0f);
    // The remainder keeps the dividend's sign: -7.5 = -3·2 - 1.5.
    EXPECT_EQ(FloatModTrunc(-7.5f, 2.0f), -1.5f);
    EXPECT_EQ(Vec2Cross(Vec2{1, 0}, Vec2{0, 1}), 1.0f);
}

// Only one 2π correction is made. 3 - (-3) = 6 lies above π and becomes 6 - 2π; 13 - 0 becomes 13
// - 2π ≈ 6.717, which is still above π and is not corrected again.
TEST(Angles, DifferenceIsCorrectedOnceEachWay) {
    struct Case {
        float a, b, d;
    } cases[] = {
        {3.0f, -3.0f, 6.0f - 6.2831855f},
        {-3.0f, 3.0f, -6.0f + 6.2831855f},
        {13.0f, 0.0f, 13.0f - 6.2831855f},  // still above pi
        {1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(anglediff(c.a, c.b), c.d) << c.a << " - " << c.b;
    EXPECT_NEAR(anglediff(-3.0f, 3.0f), 0.2831855f, 1e-6f);
    EXPECT_NEAR(anglediff(13.0f, 0.0f), 6.7168145f, 1e-6f);
}

// WrapAngle2Pi keeps 2π itself, lifts -0.5 by one 2π and brings 20 down by three. WrapAnglePi
// keeps π, and WrapAngle2PiSigned leaves -6 as it is but lifts -7.
TEST(Angles, WrapKeepsTheUpperBound) {
    struct Case {
        // A function pointer lets one table cover all three wrappers, since they share the float*
        // signature.
        void (*wrap)(float*);
        float in, out;
    } cases[] = {
        {WrapAngle2Pi, 6.2831855f, 6.2831855f},
        {WrapAngle2Pi, -0.5f, -0.5f + 6.2831855f},
        {WrapAngle2Pi, 0.0f, 0.0f},
        {WrapAngle2Pi, 20.0f, 20.0f - 6.2831855f - 6.2831855f - 6.2831855f},
        {WrapAnglePi, 4.0f, 4.0f - 6.2831855f},
        {WrapAnglePi, 3.1415927f, 3.1415927f},
        {WrapAngle2PiSigned, -7.0f, -7.0f + 6.2831855f},
        {WrapAngle2PiSigned, -6.0f, -6.0f},
    };
    for (const Case& c : cases) {
        float a = c.in;
        c.wrap(&a);
        EXPECT_EQ(a, c.out) << c.in;
    }
    float a = -0.5f;
    WrapAngle2Pi(&a);
    EXPECT_NEAR(a, 5.7831855f, 1e-6f);
}

// At 1e30 the gap between neighbouring floats is far wider than 2π, so subtracting 2π leaves the
// value as it was, and infinity and NaN never reach the range by steps. A NaN result would fail
// every comparison, so each wrapper has to end and return a value inside its range.
TEST(Angles, WrapEndsForHugeAndNonFiniteAngles) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float in : {1e30f, -1e30f, 3e7f, inf, -inf, std::nanf("")}) {
        float a = in, b = in, c = in;
        WrapAngle2Pi(&a);
        WrapAnglePi(&b);
        WrapAngle2PiSigned(&c);
        EXPECT_TRUE(a >= 0.0f && a <= 6.2831855f) << in << " -> " << a;
        EXPECT_TRUE(b >= -3.1415927f && b <= 3.1415927f) << in << " -> " << b;
        EXPECT_TRUE(c >= -6.2831855f && c <= 6.2831855f) << in << " -> " << c;
    }
}

// 0.1 and 6.1831855 are 6.083 apart, which is above π, so the difference folds to 2π - 6.083 =
// 0.2. The difference between 1 and 3 is 2, which is below π and is returned exactly.
TEST(Angles, AbsoluteDifferenceFoldsAbovePi) {
    EXPECT_NEAR(AbsAngleDiff(0.1f, 6.1831855f), 0.2f, 1e-5f);
    EXPECT_NEAR(AbsAngleDiff(-0.1f, 0.1f), 0.2f, 1e-5f);
    EXPECT_EQ(AbsAngleDiff(1.0f, 3.0f), 2.0f);
}

// deltafunc moves the value toward the target by the step and clamps at the target: 5 toward 1
// with step 1.5 gives 3.5, and with step 10 it gives exactly 1.
TEST(Angles, DeltaStepsTowardTheTargetWithoutPassingIt) {
    struct Case {
        float value, target, step, out;
    } cases[] = {
        {1.0f, 1.0f, 0.5f, 1.0f},  // at the target: unchanged
        {0.0f, 1.0f, 0.25f, 0.25f},
        {0.0f, 1.0f, 2.0f, 1.0f},
        {5.0f, 1.0f, 1.5f, 3.5f},
        {5.0f, 1.0f, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float v = c.value;
        deltafunc(&v, c.target, c.step);
        EXPECT_EQ(v, c.out) << c.value << " -> " << c.target;
    }
    // Sign counts 0 as positive. SignWithDeadZone gives 0 inside the zone, but exactly -0.1 with
    // zone 0.1 already gives -1, so the boundary is outside the zone.
    EXPECT_EQ(Sign(0.0f), 1.0f);
    EXPECT_EQ(Sign(-0.1f), -1.0f);
    EXPECT_EQ(SignWithDeadZone(0.05f, 0.1f), 0.0f);
    EXPECT_EQ(SignWithDeadZone(-0.1f, 0.1f), -1.0f);
}

} // namespace
