// Two- and three-component vectors.
//
// All arithmetic is single precision, with the terms in the order written here; callers
// depend on bit-identical results from run to run. Functions that produce a vector write
// it into `out` and return `out`; unless a comment says otherwise `out` may be the same
// object as an input. "v" in a comment is the vector the function is called on.
#pragma once

// Added to a length before dividing by it, so that a zero vector normalises to zero.
constexpr float kNormalizeEpsilon = 1.1920929e-7f;

// Plain aggregates: a default-initialised vector is left uninitialised (they are the
// elements of large static tables); Vec3{x, y, z} sets all three.
struct Vec2 {
    float x, y;
};

// out = v - other
Vec2& Vec2Sub(const Vec2& v, Vec2& out, const Vec2& other);
// v.x * other.y - v.y * other.x
float Vec2Cross(const Vec2& v, const Vec2& other);

struct Vec3 {
    float x, y, z;
};

Vec3& Vec3Set(Vec3& v, float x, float y, float z);
Vec3& Vec3Copy(Vec3& v, const Vec3& src);
Vec3& Vec3Assign(Vec3& v, const Vec3& src);
void Vec3Zero(Vec3& v);
float Vec3Dot(const Vec3& v, const Vec3& other);
// out = v x other = (y*oz - z*oy, z*ox - x*oz, x*oy - y*ox)
Vec3& Vec3Cross(const Vec3& v, Vec3& out, const Vec3& other);
Vec3& Vec3Add(const Vec3& v, Vec3& out, const Vec3& other);
Vec3& Vec3Sub(const Vec3& v, Vec3& out, const Vec3& other);
Vec3& Vec3Scale(const Vec3& v, Vec3& out, float s);
void Vec3ScaleInPlace(Vec3& v, float s);
// out = v * (1/s): one reciprocal, then three products.
Vec3& Vec3DivScalar(const Vec3& v, Vec3& out, float s);
Vec3& Vec3Negate(const Vec3& v, Vec3& out);
void Vec3NegateInPlace(Vec3& v);
// sqrt(x*x + y*y + z*z), without the epsilon.
float Vec3Length(const Vec3& v);
// v *= 1/(length + kNormalizeEpsilon); a zero vector stays zero.
void Vec3Normalize(Vec3& v);
// out = v * 1/(length + kNormalizeEpsilon); v unchanged.
Vec3& Vec3Normalized(const Vec3& v, Vec3& out);
// v *= L/|v|, without the epsilon: v must not be zero.
void Vec3ScaleToLength(Vec3& v, float length);
// out = (ax*bx, ay*by, az*bz)
Vec3& Vec3MulPerAxis(Vec3& out, float ax, float ay, float az, float bx, float by, float bz);
// out = a*t + b*(1 - t): t weights the FIRST point.
Vec3& Vec3Lerp(Vec3& out, float ax, float ay, float az, float bx, float by, float bz, float t);
// out = b + (a - b)*t per axis: each axis has its own weight of the first point.
Vec3& Vec3LerpPerAxis(Vec3& out, float ax, float ay, float az, float bx, float by, float bz,
                      float tx, float ty, float tz);
Vec3& Vec3FromScaled(Vec3& out, float x, float y, float z, float s);
// Sets v and returns z.
float Vec3SetReturnZ(Vec3& v, float x, float y, float z);
float Length3(float x, float y, float z);

// Rotations of the point (x, y, z) by the angle whose sine and cosine are s and c.
Vec3& RotateAboutX(Vec3& out, float x, float y, float z, float s, float c);
Vec3& RotateAboutY(Vec3& out, float x, float y, float z, float s, float c);
Vec3& RotateAboutZ(Vec3& out, float x, float y, float z, float s, float c);

// Each component moves toward 0 by `step` and stops at 0.
void Vec3ApproachZero(Vec3& v, float step);

// (1 - t)*b + a*t: t weights the first value, as in Vec3Lerp.
float LerpFloat(float a, float b, float t);
// (x/m - trunc(x/m))*m
float FloatModTrunc(float x, float m);
float FloatAbs(float x);
