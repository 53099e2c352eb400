/*
 * Implements the vector helpers in single precision. Each producing function computes its
 * components, as Vec3Set's arguments or as locals, before it writes out, and that is what lets out
 * alias an input. Normalising adds kNormalizeEpsilon to the length. The lerps weight the first
 * point by t. The scalar helpers at the end work on single floats.
 */
#include "core/vector_math.h"

#include <cmath>

Vec2& Vec2Sub(const Vec2& v, Vec2& out, const Vec2& other) {
    out.x = v.x - other.x;
    out.y = v.y - other.y;
    return out;
}

float Vec2Cross(const Vec2& v, const Vec2& other) { return v.x * other.y - v.y * other.x; }

Vec3& Vec3Set(Vec3& v, float x, float y, float z) {
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

Vec3& Vec3Copy(Vec3& v, const Vec3& src) {
    v = src;
    return v;
}

Vec3& Vec3Assign(Vec3& v, const Vec3& src) {
    v = src;
    return v;
}

void Vec3Zero(Vec3& v) { v.x = v.y = v.z = 0.0f; }

float Vec3Dot(const Vec3& v, const Vec3& other) {
    return v.x * other.x + v.y * other.y + v.z * other.z;
}

Vec3& Vec3Cross(const Vec3& v, Vec3& out, const Vec3& other) {
    // The components go to locals first: out may be v or other, and writing out.x early would feed
    // the new value into y and z.
    const float x = v.y * other.z - v.z * other.y;
    const float y = v.z * other.x - v.x * other.z;
    const float z = v.x * other.y - v.y * other.x;
    return Vec3Set(out, x, y, z);
}

Vec3& Vec3Add(const Vec3& v, Vec3& out, const Vec3& other) {
    return Vec3Set(out, v.x + other.x, v.y + other.y, v.z + other.z);
}

Vec3& Vec3Sub(const Vec3& v, Vec3& out, const Vec3& other) {
    return Vec3Set(out, v.x - other.x, v.y - other.y, v.z - other.z);
}

Vec3& Vec3Scale(const Vec3& v, Vec3& out, float s) {
    return Vec3Set(out, v.x * s, v.y * s, v.z * s);
}

void Vec3ScaleInPlace(Vec3& v, float s) {
    v.x *= s;
    v.y *= s;
    v.z *= s;
}

Vec3& Vec3DivScalar(const Vec3& v, Vec3& out, float s) {
    // One reciprocal and three products, so a result can differ in the last bit from dividing each
    // component.
    const float r = 1.0f / s;
    return Vec3Set(out, v.x * r, v.y * r, v.z * r);
}

Vec3& Vec3Negate(const Vec3& v, Vec3& out) { return Vec3Set(out, -v.x, -v.y, -v.z); }

void Vec3NegateInPlace(Vec3& v) { Vec3Set(v, -v.x, -v.y, -v.z); }

float Vec3Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A length of 2 scales by 1/(2 + 1.19e-7), just under 0.5; a zero vector is multiplied by
// 1/epsilon and stays zero.
void Vec3Normalize(Vec3& v) { Vec3ScaleInPlace(v, 1.0f / (Vec3Length(v) + kNormalizeEpsilon)); }

Vec3& Vec3Normalized(const Vec3& v, Vec3& out) {
    return Vec3Scale(v, out, 1.0f / (Vec3Length(v) + kNormalizeEpsilon));
}

void Vec3ScaleToLength(Vec3& v, float length) { Vec3ScaleInPlace(v, length / Vec3Length(v)); }

Vec3& Vec3MulPerAxis(Vec3& out, float ax, float ay, float az, float bx, float by, float bz) {
    return Vec3Set(out, ax * bx, ay * by, az * bz);
}

Vec3& Vec3Lerp(Vec3& out, float ax, float ay, float az, float bx, float by, float bz, float t) {
    const float u = 1.0f - t;
    // u weights b: a = 4, b = 0, t = 0.25 gives 1.
    return Vec3Set(out, ax * t + bx * u, ay * t + by * u, az * t + bz * u);
}

Vec3& Vec3LerpPerAxis(Vec3& out, float ax, float ay, float az, float bx, float by, float bz,
                      float tx, float ty, float tz) {
    // On any axis, a weight of 1 gives a there and a weight of 0 gives b.
    return Vec3Set(out, bx + (ax - bx) * tx, by + (ay - by) * ty, bz + (az - bz) * tz);
}

Vec3& Vec3FromScaled(Vec3& out, float x, float y, float z, float s) {
    return Vec3Set(out, x * s, y * s, z * s);
}

float Vec3SetReturnZ(Vec3& v, float x, float y, float z) { return Vec3Set(v, x, y, z).z; }

float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

Vec3& RotateAboutX(Vec3& out, float x, float y, float z, float s, float c) {
    // With s = 1 and c = 0, the point (0, 1, 0) turns to (0, 0, 1).
    return Vec3Set(out, x, y * c - z * s, y * s + z * c);
}

Vec3& RotateAboutY(Vec3& out, float x, float y, float z, float s, float c) {
    // With s = 1 and c = 0, the point (1, 0, 0) turns to (0, 0, -1), and RotateAboutZ turns it to
    // (0, 1, 0).
    return Vec3Set(out, x * c + z * s, y, z * c - x * s);
}

Vec3& RotateAboutZ(Vec3& out, float x, float y, float z, float s, float c) {
    return Vec3Set(out, x * c - y * s, y * c + x * s, z);
}

static float ApproachZero(float value, float step) {
    if (value > 0.0f) {
        value -= step;
        // Clamped so the value stops at 0 rather than crossing it: 0.3 with step 0.5 gives 0, and
        // -1 with step 0.25 gives -0.75.
        return value < 0.0f ? 0.0f : value;
    }
    if (value < 0.0f) {
        value += step;
        return value > 0.0f ? 0.0f : value;
    }
    // Zero comes back unchanged, and so does NaN, which fails both tests.
    return value;
}

void Vec3ApproachZero(Vec3& v, float step) {
    v.x = ApproachZero(v.x, step);
    v.y = ApproachZero(v.y, step);
    v.z = ApproachZero(v.z, step);
}

// t = 1 gives a and t = 0 gives b.
float LerpFloat(float a, float b, float t) { return (1.0f - t) * b + a * t; }

float FloatModTrunc(float x, float m) {
    const float q = x / m;
    // trunc keeps the sign of x: x = 7, m = 3 gives about 1, while x = -7 gives about -1, unlike a
    // floored modulo.
    return (q - std::trunc(q)) * m;
}

float FloatAbs(float x) { return std::fabs(x); }
