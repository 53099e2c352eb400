/*
 * Checks two integer helpers. TruncToInt truncates float and double inputs toward zero and returns
 * kIntIndefinite for NaN, infinities and anything outside the int32 range. ShiftLeft and
 * ShiftRight use only the low five bits of their count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/integer_math.h"

namespace {

TEST(TruncToInt, TruncatesTowardZeroAndFlagsUnrepresentableValues) {
    // Each case lists an input and its expected result; values just inside and just outside both
    // ends of the int32 range pin down the exact limits.
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int32_t out;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {-0.5f, 0},
        {2147483520.0f, 2147483520},  // largest float below 2^31
        {-2147483648.0f, INT32_MIN},  // exactly representable
        {2147483648.0f, kIntIndefinite},
        {-2147483904.0f, kIntIndefinite},  // next float below -2^31
        {1e30f, kIntIndefinite},
        {inf, kIntIndefinite},
        {-inf, kIntIndefinite},
        {std::nanf(""), kIntIndefinite},
    };
    // The input goes into the failure message, so a failing case can be told apart from the
    // others.
    for (const Case& c : cases) EXPECT_EQ(TruncToInt(c.in), c.out) << c.in;

    // The double overload truncates before the range check: -2147483648.9 still lands on INT32_MIN
    // and 2147483647.9 on INT32_MAX, but exactly 2^31 is out of range.
    EXPECT_EQ(TruncToInt(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncToInt(2147483647.9), INT32_MAX);
    EXPECT_EQ(TruncToInt(2147483648.0), kIntIndefinite);
    EXPECT_EQ(TruncToInt(std::nan("")), kIntIndefinite);
}

TEST(Shifts, CountsUseTheirLowFiveBits) {
    struct Case {
        int32_t value, count, left, right;
    } cases[] = {
        {1, 3, 8, 0},
        {1, 32, 1, 1},   // 32 & 31 = 0
        {1, 33, 2, 0},
        {1, -1, INT32_MIN, 0},  // -1 & 31 = 31
        {-16, 2, -64, -4},      // the right shift keeps the sign
        {0x40000000, 1, INT32_MIN, 0x20000000},  // the left shift wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShiftLeft(c.value, c.count), c.left) << c.value << " << " << c.count;
        EXPECT_EQ(ShiftRight(c.value, c.count), c.right) << c.value << " >> " << c.count;
    }
    // The unsigned overloads shift in zeros, so the top bit moves down to 1 rather than spreading
    // a sign; 63 & 31 = 31 moves 1u up to the top bit.
    EXPECT_EQ(ShiftRight(0x80000000u, 31), 1u);
    EXPECT_EQ(ShiftLeft(1u, 63), 0x80000000u);
}

} // namespace
