// Value-returning vector helpers for code that composes small expressions; the out-parameter
// forms in vector_math.h and matrix_math.h stay the engine's named operations. Used by .cpp
// files through `using namespace vec3;`.
#pragma once

#include <cmath>

#include "core/matrix_math.h"
#include "core/vector_math.h"

namespace vec3 {

// The engine's usual normalise guard: v / (|v| + kLengthEpsilon), so a zero vector stays zero.
constexpr float kLengthEpsilon = 1.1920929e-7f;

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalised(const Vec3& a) { return Scale(a, 1.0f / (Length(a) + kLengthEpsilon)); }
inline bool SamePosition(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Row r (0..2) of a row-major matrix.
inline Vec3 Row(const Mat3& m, int r) { return {m.m[r * 3], m.m[r * 3 + 1], m.m[r * 3 + 2]}; }
inline void SetRow(Mat3& m, int r, const Vec3& v) {
    m.m[r * 3] = v.x;
    m.m[r * 3 + 1] = v.y;
    m.m[r * 3 + 2] = v.z;
}
// M·v and Mᵀ·v.
inline Vec3 Mul(const Mat3& m, const Vec3& v) {
    Vec3 out;
    return Mat3Transform(m, out, v);
}
inline Vec3 MulT(const Mat3& m, const Vec3& v) {
    Vec3 out;
    return Mat3TransformTransposed(m, out, v);
}

}  // namespace vec3
