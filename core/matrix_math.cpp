/*
 * Implements the matrix operations declared in core/matrix_math.h and keeps the engine-wide
 * matrices. Every product computes into a local temporary and copies it out at the end, so the
 * output may be one of the inputs. The camera path runs CalcCameraMatrix, which fills CameraSinCos
 * and CameraMatrix, then CalcInvCameraMatrix, which derives InvCameraMatrix from it;
 * TransformFromCamera reads whatever the last of these calls left. The script path sets lmatrix
 * with calclmatrix or calctrackmatrix, then reads it in RotateByLMatrix, TransformByLMatrix and
 * transformmodel.
 */
#include "core/matrix_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

Mat3 CameraMatrix;
float CameraSinCos[6];
Mat3 InvCameraMatrix;
Mat3 ViewRotation;
Mat3 DebugViewMatrix;
// Each thread gets its own copy, so one thread's calclmatrix never changes the rotation another
// thread's transforms read.
thread_local Mat3 lmatrix;

void Mat3Identity(Mat3& m) { m = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

void Mat3SetIdentity(Mat3& m) { Mat3Identity(m); }

void Mat3Transpose(Mat3& m) {
    std::swap(m.m[1], m.m[3]);
    std::swap(m.m[2], m.m[6]);
    std::swap(m.m[5], m.m[7]);
}

Mat3& Mat3CopyFrom(Mat3& m, const Mat3& src) {
    m = src;
    return m;
}

void Mat3Multiply(const Mat3& a, const Mat3& b, Mat3& out) {
    // Writing straight into out would overwrite elements of a or b that later sums still read when
    // out aliases an input.
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] =
                a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    out = r;
}

void Mat3MulBATransposed(Mat3& out, const Mat3& a, const Mat3& b) {
    // Transposing a copy leaves a untouched and lets out be a or b.
    Mat3 at = a;
    Mat3Transpose(at);
    Mat3Multiply(b, at, out);
}

void Mat3MulBA(Mat3& out, const Mat3& a, const Mat3& b) { Mat3Multiply(b, a, out); }

void Mat3Add(Mat3& a, const Mat3& b) {
    for (int i = 0; i < 9; ++i) a.m[i] += b.m[i];
}

void Mat3Scale(Mat3& m, float s) {
    for (float& e : m.m) e *= s;
}

void Mat3Lerp(Mat3& out, const Mat3& a, const Mat3& b, float t) {
    const float u = 1.0f - t;
    Mat3 r;
    // t weights a, not b: t = 0.25 gives 0.25*a + 0.75*b, and t = 1 gives a.
    for (int i = 0; i < 9; ++i) r.m[i] = a.m[i] * t + b.m[i] * u;
    out = r;
}

float Mat3Determinant(const Mat3& m) {
    const float* e = m.m;
    return e[0] * (e[4] * e[8] - e[7] * e[5]) - e[1] * (e[3] * e[8] - e[6] * e[5]) +
           e[2] * (e[7] * e[3] - e[6] * e[4]);
}

// c[i*3+j] = cofactor of element [i][j].
static void Mat3Cofactors(const Mat3& m, Mat3& c) {
    const float* e = m.m;
    c.m[0] = e[4] * e[8] - e[7] * e[5];
    c.m[1] = -(e[3] * e[8] - e[6] * e[5]);
    c.m[2] = e[7] * e[3] - e[6] * e[4];
    c.m[3] = -(e[1] * e[8] - e[7] * e[2]);
    c.m[4] = e[0] * e[8] - e[6] * e[2];
    c.m[5] = -(e[0] * e[7] - e[6] * e[1]);
    c.m[6] = e[1] * e[5] - e[4] * e[2];
    c.m[7] = -(e[0] * e[5] - e[3] * e[2]);
    c.m[8] = e[0] * e[4] - e[3] * e[1];
}

bool Mat3Inverse(Mat3& m) {
    Mat3 c;
    Mat3Cofactors(m, c);
    // Expansion along row 0 with the cofactors already at hand, the same three terms as
    // Mat3Determinant.
    const float det = m.m[0] * c.m[0] + m.m[1] * c.m[1] + m.m[2] * c.m[2];
    // isfinite also rejects NaN; m is written only after this test passes.
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float r = 1.0f / det;
    // The transposed cofactor matrix is the adjugate; each element is then multiplied by the
    // reciprocal rather than divided.
    Mat3Transpose(c);
    for (int i = 0; i < 9; ++i) m.m[i] = c.m[i] * r;
    return true;
}

Mat3& Mat3NormalizeRows(Mat3& m) {
    for (int r = 0; r < 3; ++r) {
        Vec3 row{m.m[r * 3], m.m[r * 3 + 1], m.m[r * 3 + 2]};
        Vec3Normalize(row);
        m.m[r * 3] = row.x;
        m.m[r * 3 + 1] = row.y;
        m.m[r * 3 + 2] = row.z;
    }
    return m;
}

Vec3& Mat3MulXYZ(Vec3& out, const Mat3& m, float x, float y, float z) {
    const float* e = m.m;
    return Vec3Set(out, e[0] * x + e[1] * y + e[2] * z, e[3] * x + e[4] * y + e[5] * z,
                   e[6] * x + e[7] * y + e[8] * z);
}

Vec3& Mat3MulXYZAlt(Vec3& out, const Mat3& m, float x, float y, float z) {
    return Mat3MulXYZ(out, m, x, y, z);
}

Vec3& Mat3MulXYZTransposed(Vec3& out, const Mat3& m, float x, float y, float z) {
    const float* e = m.m;
    return Vec3Set(out, e[0] * x + e[3] * y + e[6] * z, e[1] * x + e[4] * y + e[7] * z,
                   e[2] * x + e[5] * y + e[8] * z);
}

Vec3& Mat3MulXYZTransposedAlt(Vec3& out, const Mat3& m, float x, float y, float z) {
    return Mat3MulXYZTransposed(out, m, x, y, z);
}

Vec3& Mat3Transform(const Mat3& m, Vec3& out, const Vec3& v) {
    return Mat3MulXYZ(out, m, v.x, v.y, v.z);
}

Vec3& Mat3TransformTransposed(const Mat3& m, Vec3& out, const Vec3& v) {
    return Mat3MulXYZTransposed(out, m, v.x, v.y, v.z);
}

using RowRotation = Vec3& (*)(Vec3&, float, float, float, float, float);

// Each row is handed to the rotation function as a vector (x, y, z) with the same s and c, and the
// rotated vector replaces the row.
static void RotateRows(Mat3& m, RowRotation rotate, float s, float c) {
    for (int r = 0; r < 3; ++r) {
        float* row = m.m + r * 3;
        Vec3 out;
        rotate(out, row[0], row[1], row[2], s, c);
        row[0] = out.x;
        row[1] = out.y;
        row[2] = out.z;
    }
}

void Mat3RotateRowsX(Mat3& m, float s, float c) { RotateRows(m, RotateAboutX, s, c); }
void Mat3RotateRowsY(Mat3& m, float s, float c) { RotateRows(m, RotateAboutY, s, c); }
void Mat3RotateRowsZ(Mat3& m, float s, float c) { RotateRows(m, RotateAboutZ, s, c); }

void Mat3RotateAboutAxis(int axis, float angle, Mat3& m) {
    // The sine and cosine are computed before the axis is checked; an unknown axis returns with m
    // untouched.
    const float c = std::cos(angle), s = std::sin(angle);
    Mat3 r;
    switch (axis) {
    case 0: r = Mat3{{1, 0, 0, 0, c, -s, 0, s, c}}; break;
    case 1: r = Mat3{{c, 0, s, 0, 1, 0, -s, 0, c}}; break;
    case 2: r = Mat3{{c, -s, 0, s, c, 0, 0, 0, 1}}; break;
    default: return;
    }
    // Multiplying on the right turns m in its own frame; e.g. axis 2 and angle pi/2 make R = [0,
    // -1, 0; 1, 0, 0; 0, 0, 1], so m's new column 0 is its old column 1.
    Mat3Multiply(m, r, m);
}

void Mat3SetAxisAngleSinCos(Mat3& m, float x, float y, float z, float s, float c) {
    // The diagonal (1 - x²)c + x² equals c + x²k; at t = 0 (s = 0, c = 1) the whole matrix is the
    // identity for any axis.
    const float k = 1.0f - c;
    float* e = m.m;
    e[0] = (1.0f - x * x) * c + x * x;
    e[1] = z * s + x * y * k;
    e[2] = x * z * k - y * s;
    e[3] = x * y * k - z * s;
    e[4] = (1.0f - y * y) * c + y * y;
    e[5] = x * s + y * z * k;
    e[6] = y * s + x * z * k;
    e[7] = y * z * k - x * s;
    e[8] = (1.0f - z * z) * c + z * z;
}

void Mat3SetAxisAngle(Mat3& m, float x, float y, float z, float t) {
    Mat3SetAxisAngleSinCos(m, x, y, z, std::sin(t), std::cos(t));
}

void Mat3FromAxisAngle(Mat3& m, float x, float y, float z, float t) {
    Mat3SetAxisAngle(m, x, y, z, t);
}

void Mat3AlignRow(Mat3& m, float x, float y, float z) {
    const Vec3 target{x, y, z};
    const Vec3 row1{m.m[3], m.m[4], m.m[5]};
    // Rounding can push the dot product of two unit vectors just past 1.
    float d = Vec3Dot(target, row1);
    d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
    const float t = std::acos(d);
    // The negated test also returns when t is NaN, since the clamp above leaves a NaN dot product
    // as it is.
    if (!(t >= 0.0001745329f)) return;
    Vec3 axis;
    Vec3Cross(row1, axis, target);
    Vec3Normalize(axis);
    // The builder turns by -t about the axis, so the axis is reversed to turn row 1 toward
    // the target.
    Mat3 r;
    Mat3FromAxisAngle(r, -axis.x, -axis.y, -axis.z, t);
    // Each row is treated as a column vector and replaced by r * row; all three rows get the same
    // rotation, so the angles between them are kept.
    for (int i = 0; i < 3; ++i) {
        float* row = m.m + i * 3;
        Vec3 out;
        Mat3MulXYZ(out, r, row[0], row[1], row[2]);
        row[0] = out.x;
        row[1] = out.y;
        row[2] = out.z;
    }
}

// Z-X-Y order from the cosines and sines of a, b and c.
static void BuildEulerZXY(Mat3& m, float c1, float s1, float c2, float s2, float c3, float s3) {
    float* e = m.m;
    e[0] = c3 * c1 - s3 * s2 * s1;
    e[1] = -s3 * c2;
    e[2] = s3 * s2 * c1 + c3 * s1;
    e[3] = c3 * s2 * s1 + s3 * c1;
    e[4] = c3 * c2;
    e[5] = s3 * s1 - c3 * s2 * c1;
    e[6] = -c2 * s1;
    // Element [2][1] is sin b alone, and row 2 is (-cos b sin a, sin b, cos b cos a); a = b = c =
    // 0 gives the identity.
    e[7] = s2;
    e[8] = c2 * c1;
}

// CalcCameraMatrix feeds this builder the same std::cos and std::sin values, so both give the same
// matrix for the same angles.
void Mat3FromEulerZXY(Mat3& m, float a, float b, float c) {
    BuildEulerZXY(m, std::cos(a), std::sin(a), std::cos(b), std::sin(b), std::cos(c),
                  std::sin(c));
}

void Mat3FromEulerYXZ(Mat3& m, float a, float b, float c) {
    const float c1 = std::cos(a), s1 = std::sin(a);
    const float c2 = std::cos(b), s2 = std::sin(b);
    const float c3 = std::cos(c), s3 = std::sin(c);
    float* e = m.m;
    e[0] = s3 * s2 * s1 + c3 * c2;
    e[1] = c3 * s2 * s1 - c2 * s3;
    e[2] = s2 * c1;
    e[3] = s3 * c1;
    e[4] = c3 * c1;
    // Element [1][2] is -sin a alone; row 1 is (cos a sin c, cos a cos c, -sin a), which
    // Mat3ToAnglesByProjection reads.
    e[5] = -s1;
    e[6] = c2 * s3 * s1 - c3 * s2;
    e[7] = c3 * c2 * s1 + s3 * s2;
    e[8] = c2 * c1;
}

void Mat3FromViewAngles(Mat3& m, float a, float b, float c) { Mat3FromEulerYXZ(m, -b, -a, c); }

void Mat3FromEulerTrack(Mat3& m, float a, float b, float c) {
    const float c1 = std::cos(a), s1 = std::sin(a);
    const float c2 = std::cos(b), s2 = std::sin(b);
    const float c3 = std::cos(c), s3 = std::sin(c);
    float* e = m.m;
    e[0] = s3 * s2 * s1 + c3 * c2;
    e[1] = -s3 * c1;
    e[2] = s3 * c2 * s1 - c3 * s2;
    e[3] = s3 * c2 - c3 * s2 * s1;
    e[4] = c3 * c1;
    e[5] = -s3 * s2 - c3 * c2 * s1;
    e[6] = s2 * c1;
    // In the track order, element [2][1] is sin a alone.
    e[7] = s1;
    e[8] = c2 * c1;
}

void Mat3ToEuler(const Mat3& m, float& a, float& b, float& c) {
    const float* e = m.m;
    // ra comes from elements [1][0] and [1][2]; rb from element [1][1] against the length of the
    // other two, so rb stays within [-pi/2, pi/2].
    const float ra = std::atan2(e[3], -e[5]);
    const float rb = -std::atan2(e[4], std::sqrt(e[3] * e[3] + e[5] * e[5]));
    Mat3 t;
    Mat3FromEulerYXZ(t, -rb, -ra, 0.0f);
    // r is column 0 and q column 2 of the rotation rebuilt from ra and rb with no third angle.
    const Vec3 r{t.m[0], t.m[3], t.m[6]};
    const Vec3 q{t.m[2], t.m[5], t.m[8]};
    const Vec3 row0{e[0], e[1], e[2]};
    float d = Vec3Dot(r, row0);
    // The same clamp as in Mat3AlignRow: rounding can push the dot product of two unit vectors
    // just past 1.
    d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
    float rc = std::acos(d);
    Vec3 w;
    Vec3Cross(row0, w, r);
    // The sign comes from whether row0 x r points along q; a cross product of zero (row 0 parallel
    // to r) also negates rc.
    if (Vec3Dot(q, w) >= 0.0f) rc = -rc;
    a = ra;
    b = rb;
    c = rc;
}

void Mat3ToEulerZXY(const Mat3& m, float& a, float& b, float& c) {
    const float* e = m.m;
    const Mat3 g{{e[0], e[1], e[2], -e[6], -e[7], -e[8], e[3], e[4], e[5]}};
    Mat3ToEuler(g, a, b, c);
}

namespace {

// The signed angle of the plane vector (u, v) from the axis (1, 0) of its plane: acos of
// the normalised projection u, negative when the cross product (1, 0) x (u, v), scaled by
// 100, is. Tiny angles count as none.
float ProjectedAngle(float u, float v) {
    constexpr float kSmallestAngle = 0.001f;
    const float length = std::sqrt(u * u + v * v);
    // A zero-length projection returns before the division.
    if (length == 0.0f) return 0.0f;
    // u / length can round just past 1 in size, outside the domain of acos.
    const float cosine = std::clamp(u / length, -1.0f, 1.0f);
    float angle = std::acos(cosine);
    // Example: (u, v) = (0, -1) gives length 1, cosine 0, angle pi/2, negated to -pi/2.
    if (v * 100.0f < 0.0f) angle = -angle;
    return std::fabs(angle) < kSmallestAngle ? 0.0f : angle;
}

} // namespace

void Mat3ToAnglesByProjection(const Mat3& m, float& a, float& b, float& c) {
    // m = Ry(b) Rx(a) Rz(c). Row 1 is (cos a sin c, cos a cos c, -sin a): its projection
    // on the x-y plane gives c.
    Mat3 w = m;
    // (m4, m3) = cos a * (cos c, sin c), which gives c only while cos a > 0, hence |a| < pi/2.
    c = ProjectedAngle(w.m[4], w.m[3]);
    Mat3RotateAboutAxis(2, -c, w);  // w = Ry(b) Rx(a): row 1 = (0, cos a, -sin a)
    // (m4, -m5) is now (cos a, sin a).
    a = ProjectedAngle(w.m[4], -w.m[5]);
    Mat3RotateAboutAxis(0, -a, w);  // w = Ry(b): row 0 = (cos b, 0, sin b)
    // Row 0 (m0, m2) is now (cos b, sin b).
    b = ProjectedAngle(w.m[0], w.m[2]);
}

void Mat4SetIdentity(Mat4& m) {
    // IEEE zero floats are all-zero bits, so memset clears every element to 0.0f.
    std::memset(m.m, 0, sizeof m.m);
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

void Mat4Transpose(Mat4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(m.m[i * 4 + j], m.m[j * 4 + i]);
}

void Mat4Multiply(const Mat4& a, const Mat4& b, Mat4& out) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] +
                             a.m[i * 4 + 2] * b.m[8 + j] + a.m[i * 4 + 3] * b.m[12 + j];
    // Copying out last lets out alias a or b, as in Mat3Multiply.
    out = r;
}

Vec3& Mat4TransformPoint(Vec3& out, const Mat4& m, float x, float y, float z) {
    const float* e = m.m;
    // Example: identity rotation elements with m12..m14 = (1, 2, 3) map the point (0, 0, 0) to (1,
    // 2, 3).
    return Vec3Set(out, e[0] * x + e[1] * y + e[2] * z + e[12],
                   e[4] * x + e[5] * y + e[6] * z + e[13], e[8] * x + e[9] * y + e[10] * z + e[14]);
}

Vec3& Mat4TransformPointTransposed(Vec3& out, const Mat4& m, float x, float y, float z) {
    const float* e = m.m;
    return Vec3Set(out, e[0] * x + e[4] * y + e[8] * z + e[12],
                   e[1] * x + e[5] * y + e[9] * z + e[13], e[2] * x + e[6] * y + e[10] * z + e[14]);
}

Vec3& ScalePointInFrame(Vec3& out, float px, float py, float pz, const Mat3* m, float cx,
                        float cy, float cz, float sx, float sy, float sz) {
    Vec3 d{px - cx, py - cy, pz - cz};
    // The components of d are passed by value, so writing the result back into d is fine.
    if (m) Mat3MulXYZ(d, *m, d.x, d.y, d.z);
    Vec3Set(d, d.x * sx, d.y * sy, d.z * sz);
    // For a rotation m, the transpose undoes the first product and brings the scaled offset back
    // to world axes.
    if (m) Mat3MulXYZTransposed(d, *m, d.x, d.y, d.z);
    return Vec3Set(out, d.x + cx, d.y + cy, d.z + cz);
}

void CalcCameraMatrix(float a, float b, float c) {
    CameraSinCos[0] = std::cos(a);
    CameraSinCos[1] = std::sin(a);
    CameraSinCos[2] = std::cos(b);
    CameraSinCos[3] = std::sin(b);
    CameraSinCos[4] = std::cos(c);
    CameraSinCos[5] = std::sin(c);
    // The cached values are the same as those Mat3FromEulerZXY would compute, so the result
    // matches that builder.
    BuildEulerZXY(CameraMatrix, CameraSinCos[0], CameraSinCos[1], CameraSinCos[2],
                  CameraSinCos[3], CameraSinCos[4], CameraSinCos[5]);
}

// For a rotation the cofactor matrix equals the matrix itself, so TransformFromCamera then applies
// the transpose, which is its inverse. It reads CameraMatrix as it is now, so it must follow the
// CalcCameraMatrix it belongs to.
void CalcInvCameraMatrix() { Mat3Cofactors(CameraMatrix, InvCameraMatrix); }

Vec3& transformtocamera(Vec3& out, const Vec3& in) {
    return Mat3Transform(CameraMatrix, out, in);
}

Vec3& TransformFromCamera(Vec3& out, const Vec3& in) {
    return Mat3TransformTransposed(InvCameraMatrix, out, in);
}

// The same mapping as Mat3FromViewAngles.
void SetViewRotation(float a, float b, float c) { Mat3FromEulerYXZ(ViewRotation, -b, -a, c); }

void ResetGlobalMatrices() {
    Mat3Identity(ViewRotation);
    Mat3Identity(DebugViewMatrix);
}

void calclmatrix(float a, float b, float c) { Mat3FromEulerZXY(lmatrix, a, b, c); }

void calctrackmatrix(float a, float b, float c) { Mat3FromEulerTrack(lmatrix, a, b, c); }

Vec3& RotateByLMatrix(Vec3& out, const Vec3& v) { return Mat3Transform(lmatrix, out, v); }

Vec3& TransformByLMatrix(Vec3& out, const Vec3& in, float x, float y, float z) {
    // Rotation first, then the offset (x, y, z) is added.
    Mat3Transform(lmatrix, out, in);
    return Vec3Set(out, out.x + x, out.y + y, out.z + z);
}

void transformmodel(Vec3* positions, uint32_t vertexCount) {
    if (!positions) return;
    // Each vertex is both input and output; Mat3MulXYZ takes the components by value before
    // writing, so the in-place product is right.
    for (uint32_t i = 0; i < vertexCount; ++i) Mat3Transform(lmatrix, positions[i], positions[i]);
}

void restoremodel(Vec3* positions, const Vec3* restPositions, uint32_t vertexCount) {
    if (!positions || !restPositions || vertexCount == 0) return;
    // memmove tolerates overlapping arrays.
    std::memmove(positions, restPositions, vertexCount * sizeof(Vec3));
}

void ScaleModelVertices(Vec3* positions, uint32_t vertexCount, float sx, float sy, float sz) {
    if (!positions) return;
    // Scaling is skipped only when all three factors are near 1: (1.005, 1, 1) leaves the vertices
    // alone, (1.02, 1, 1) scales every vertex.
    if (std::fabs(sx - 1.0f) < 0.01f && std::fabs(sy - 1.0f) < 0.01f &&
        std::fabs(sz - 1.0f) <= 0.01f)
        return;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        positions[i].x *= sx;
        positions[i].y *= sy;
        positions[i].z *= sz;
    }
}
