// 3x3 and 4x4 matrices, Euler-angle rotations and the engine-wide matrices of the camera,
// the view and the scripts.
//
// Matrices are row-major: element m[r*3+c] (m[r*4+c] for Mat4). A Mat3 transforms a
// column vector: M * v = (row0 . v, row1 . v, row2 . v). All arithmetic is single
// precision with the terms in the order written in the sources; results must be
// bit-identical from run to run.
//
// Elementary rotations (right-handed, column vectors), c = cos t, s = sin t:
//   Rx(t) = [1, 0, 0; 0, c, -s; 0, s, c]
//   Ry(t) = [c, 0, s; 0, 1, 0; -s, 0, c]
//   Rz(t) = [c, -s, 0; s, c, 0; 0, 0, 1]
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// Plain aggregates: default-initialised they are left uninitialised.
struct Mat3 {
    float m[9];
};
struct Mat4 {
    float m[16];
};

void Mat3Identity(Mat3& m);
void Mat3SetIdentity(Mat3& m);
void Mat3Transpose(Mat3& m);
// m = src element for element (no transposition).
Mat3& Mat3CopyFrom(Mat3& m, const Mat3& src);
// out = a * b. Any of the three may be the same matrix.
void Mat3Multiply(const Mat3& a, const Mat3& b, Mat3& out);
// out = b * transpose(a)
void Mat3MulBATransposed(Mat3& out, const Mat3& a, const Mat3& b);
// out = b * a
void Mat3MulBA(Mat3& out, const Mat3& a, const Mat3& b);
// a += b element-wise
void Mat3Add(Mat3& a, const Mat3& b);
void Mat3Scale(Mat3& m, float s);
// out = a*t + b*(1 - t) element-wise; no re-orthonormalisation.
void Mat3Lerp(Mat3& out, const Mat3& a, const Mat3& b, float t);
// det = m0(m4m8 - m7m5) - m1(m3m8 - m6m5) + m2(m7m3 - m6m4)
float Mat3Determinant(const Mat3& m);
// m = adjugate(m) * (1/det). Returns false and leaves m unchanged when the determinant
// is 0 or not finite.
bool Mat3Inverse(Mat3& m);
// Normalises each row as Vec3Normalize does; returns m.
Mat3& Mat3NormalizeRows(Mat3& m);

// out = m * (x, y, z); the two names are the same operation.
Vec3& Mat3MulXYZ(Vec3& out, const Mat3& m, float x, float y, float z);
Vec3& Mat3MulXYZAlt(Vec3& out, const Mat3& m, float x, float y, float z);
// out = transpose(m) * (x, y, z); the two names are the same operation.
Vec3& Mat3MulXYZTransposed(Vec3& out, const Mat3& m, float x, float y, float z);
Vec3& Mat3MulXYZTransposedAlt(Vec3& out, const Mat3& m, float x, float y, float z);
// out = m * v
Vec3& Mat3Transform(const Mat3& m, Vec3& out, const Vec3& v);
// out = transpose(m) * v (a child's offset back into its parent's frame)
Vec3& Mat3TransformTransposed(const Mat3& m, Vec3& out, const Vec3& v);

// Apply RotateAboutX / Y / Z with sine s and cosine c to each row of m.
void Mat3RotateRowsX(Mat3& m, float s, float c);
void Mat3RotateRowsY(Mat3& m, float s, float c);
void Mat3RotateRowsZ(Mat3& m, float s, float c);
// m = m * R, R the elementary rotation by `angle` about axis 0 (x), 1 (y) or 2 (z);
// any other axis leaves m unchanged.
void Mat3RotateAboutAxis(int axis, float angle, Mat3& m);

// Axis-angle builders for the unit axis (x, y, z) and angle t (c = cos t, s = sin t,
// k = 1 - c):
//   [(1 - x²)c + x², z s + x y k, x z k - y s;
//    x y k - z s, (1 - y²)c + y², x s + y z k;
//    y s + x z k, y z k - x s, (1 - z²)c + z²]
// This is the transpose of the usual right-handed matrix: a rotation by -t.
void Mat3FromAxisAngle(Mat3& m, float x, float y, float z, float t);
void Mat3SetAxisAngle(Mat3& m, float x, float y, float z, float t);
void Mat3SetAxisAngleSinCos(Mat3& m, float x, float y, float z, float s, float c);
// Turns m so that its row 1 points along the unit vector (x, y, z): every row is rotated
// about row1 x (x, y, z) by the angle between row 1 and (x, y, z). Nothing happens below
// 0.01 degree.
void Mat3AlignRow(Mat3& m, float x, float y, float z);

// Euler builders. Every builder takes the angles a, b, c (radians) in this order.
// Z-X-Y order: Rz(c) * Rx(b) * Ry(a) (sector group motion, camera, script matrix).
void Mat3FromEulerZXY(Mat3& m, float a, float b, float c);
// Y-X-Z order: Ry(b) * Rx(a) * Rz(c).
void Mat3FromEulerYXZ(Mat3& m, float a, float b, float c);
// The view order: Mat3FromEulerYXZ(m, -b, -a, c) = Ry(-a) * Rx(-b) * Rz(c).
void Mat3FromViewAngles(Mat3& m, float a, float b, float c);
// The track order of animation tracks: Rz(c) * Rx(a) * Ry(-b).
void Mat3FromEulerTrack(Mat3& m, float a, float b, float c);

// Angles of a sector group's orientation: for the matrix whose rows are
// (E0, -E2, E1) of E = Mat3FromEulerZXY(a, b, c), |b| < pi/2, it gives (a, b, -c).
// c is the signed angle between row 0 and the first column of
// Mat3FromEulerYXZ(-b, -a, 0).
void Mat3ToEuler(const Mat3& m, float& a, float& b, float& c);
// Mat3ToEuler of the matrix with rows (row0, -row2, row1) of m: for
// m = Mat3FromEulerZXY(a, b, c), |b| < pi/2, it gives (a, b, -c).
void Mat3ToEulerZXY(const Mat3& m, float& a, float& b, float& c);
// A second decomposition, by projections: for m = Mat3FromEulerYXZ(a, b, c) with
// |a| < pi/2 it gives (a, b, c). Each angle is the acos of a row's projection onto the
// rotation's plane, signed by the cross product with the plane's axis (scaled by 100);
// m is un-rotated about axis 2 (c) and then axis 0 (a) before the next angle is read.
// Angles below 0.001 in size are taken as 0; a projection of length 0 gives angle 0.
void Mat3ToAnglesByProjection(const Mat3& m, float& a, float& b, float& c);

void Mat4SetIdentity(Mat4& m);
void Mat4Transpose(Mat4& m);
// out[i][j] = sum over k of a[i][k]*b[k][j]; out may be a or b.
void Mat4Multiply(const Mat4& a, const Mat4& b, Mat4& out);
// (row0 . v + m12, row1 . v + m13, row2 . v + m14), rows from elements 0-2, 4-6, 8-10.
Vec3& Mat4TransformPoint(Vec3& out, const Mat4& m, float x, float y, float z);
// The same with columns (elements 0, 4, 8; 1, 5, 9; 2, 6, 10) and the same translation.
Vec3& Mat4TransformPointTransposed(Vec3& out, const Mat4& m, float x, float y, float z);

// d = p - centre; with m, d = m * d; d *= scale per axis; with m, d = transpose(m) * d;
// out = d + centre. Scales a point about a centre along the axes of the frame m (or of
// the world when m is null).
Vec3& ScalePointInFrame(Vec3& out, float px, float py, float pz, const Mat3* m, float cx,
                        float cy, float cz, float sx, float sy, float sz);

// ---- Engine-wide matrices -------------------------------------------------------------
// Main thread only, except lmatrix, which each thread has for itself (the worker's
// physics step builds and reads its own).

// Camera rotation (world directions into camera space); written by the view set-up.
extern Mat3 CameraMatrix;
// cos a, sin a, cos b, sin b, cos c, sin c of the camera angles of the last
// CalcCameraMatrix.
extern float CameraSinCos[6];
// Cofactor matrix of CameraMatrix: equal to it for a rotation.
extern Mat3 InvCameraMatrix;
// Rotation applied to models drawn by shader commands and to object shadows.
extern Mat3 ViewRotation;
// Orientation of the renderer's sector debug view.
extern Mat3 DebugViewMatrix;
// The scripts' working rotation; set right before the transforms that read it.
extern thread_local Mat3 lmatrix;

// CameraMatrix = Mat3FromEulerZXY(a, b, c); the six sines and cosines go to CameraSinCos.
void CalcCameraMatrix(float a, float b, float c);
// InvCameraMatrix[i][j] = cofactor of CameraMatrix[i][j] (no division by the determinant).
void CalcInvCameraMatrix();
// out = CameraMatrix * in: a direction, or a position relative to the camera, into
// camera space.
Vec3& transformtocamera(Vec3& out, const Vec3& in);
// out = transpose(InvCameraMatrix) * in: camera space back to world orientation.
Vec3& TransformFromCamera(Vec3& out, const Vec3& in);
// ViewRotation = Mat3FromEulerYXZ(-b, -a, c).
void SetViewRotation(float a, float b, float c);
// ViewRotation and DebugViewMatrix = identity; once, when the physics world is set up.
void ResetGlobalMatrices();

// lmatrix = Mat3FromEulerZXY(a, b, c)
void calclmatrix(float a, float b, float c);
// lmatrix = the track order Rz(c) * Rx(a) * Ry(-b)
void calctrackmatrix(float a, float b, float c);
// out = lmatrix * v
Vec3& RotateByLMatrix(Vec3& out, const Vec3& v);
// out = lmatrix * in + (x, y, z)
Vec3& TransformByLMatrix(Vec3& out, const Vec3& in, float x, float y, float z);

// ---- Model vertex helpers -------------------------------------------------------------
// They work on a model's working positions (`positions`, `vertexCount` entries) and its
// positions as loaded (`restPositions`). A null array or a count of 0 does nothing.

// Every working vertex v becomes lmatrix * v.
void transformmodel(Vec3* positions, uint32_t vertexCount);
// Copies the loaded positions over the working ones.
void restoremodel(Vec3* positions, const Vec3* restPositions, uint32_t vertexCount);
// Multiplies each working vertex per axis by the model scale (sx, sy, sz); nothing when
// |sx - 1| < 0.01, |sy - 1| < 0.01 and |sz - 1| <= 0.01.
void ScaleModelVertices(Vec3* positions, uint32_t vertexCount, float sx, float sy, float sz);
