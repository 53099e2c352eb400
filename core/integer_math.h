// Float-to-integer conversion and shifts with one defined result for every input.
//
// The engine's data and scripts rely on the x86 behaviour: a float converts to an integer
// by truncation toward zero, NaN and values outside the 32-bit range become 0x80000000,
// and a shift count uses only its low five bits. C++ leaves those cases undefined, so
// every conversion of a computed float and every computed shift goes through these.
#pragma once

#include <cstdint>

constexpr int32_t kIntIndefinite = INT32_MIN;  // 0x80000000

// Truncates toward zero; NaN, infinities and values outside [-2^31, 2^31) give
// kIntIndefinite.
constexpr int32_t TruncToInt(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return kIntIndefinite;
    return static_cast<int32_t>(x);
}
constexpr int32_t TruncToInt(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return kIntIndefinite;
    return static_cast<int32_t>(x);
}

// Shifts by count & 31; the left shift wraps, the right shift is arithmetic.
constexpr int32_t ShiftLeft(int32_t value, int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << (count & 31));
}
constexpr int32_t ShiftRight(int32_t value, int32_t count) { return value >> (count & 31); }
constexpr uint32_t ShiftLeft(uint32_t value, int32_t count) { return value << (count & 31); }
constexpr uint32_t ShiftRight(uint32_t value, int32_t count) { return value >> (count & 31); }
