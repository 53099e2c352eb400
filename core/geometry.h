// Geometric predicates and measures shared by collision, tracing, the boolean mesh
// operation, portal visibility and culling: segment-against-face tests, point-in-polygon
// tests, distances, the screen rectangle with its outcodes and projection, and the
// camera-space side planes of the view frustum.
//
// Single precision, Y up, column vectors (core/vector_math.h). The only state here is
// ViewportRect, CameraProjection and FrustumNormals (main thread). The HitRecord tests
// touch nothing but the record passed in, so the worker's physics step may call them on
// its own records.
#pragma once

#include <cstdint>

#include "core/matrix_math.h"
#include "core/vector_math.h"

// A segment and what the last face test found out about it.
struct HitRecord {
    Vec3 start;
    Vec3 end;
    Vec3 hitPoint;     // where the segment crosses the plane of the face last tested
    uint32_t result;   // the caller's own word; the tests never touch it
    float startDist;   // signed distance of start from that plane (+ on the normal's side)
    float endDist;     // the same for end
};

// Zeroes start, end and result only; returns the record.
HitRecord& HitRecordInit(HitRecord& r);

// Segment against a face. Each returns 1 for a hit, 0 otherwise. The plane distances are
// stored whatever the answer; the hit point once the segment is known to reach the plane
// (also when the point then lies outside the face). A segment that merely touches the
// plane with one end hits; a segment lying in the plane misses; points on an edge or a
// corner of the face hit.
//
// With a computed normal, n = normalise((c - a) x (b - a)): the side that normal points
// to is the front. The Front variants return 0 without writing anything when start lies
// behind the face.
int HitRecordTestTriangleN(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                           const Vec3& n);
int HitRecordTestTriangle(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c);
int HitRecordTestQuadN(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                       const Vec3& d, const Vec3& n);
int HitRecordTestQuad(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                      const Vec3& d);
int HitRecordTestTriangleFront(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c);
int HitRecordTestQuadFront(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                           const Vec3& d);
// |start - hitPoint|
float HitRecordDistance(const HitRecord& r);

// 1 when p lies on the inner side of every edge: ((next - cur) x (p - cur)) . normal <= 0.
// count 4 is a quad, any other count a triangle (three corners are read).
int PointInPolygon(int count, const Vec3* corners, const Vec3& normal, const Vec3& p);
// 1 when p lies inside the convex outline of an unordered set of coplanar points with
// normal (nx, ny, nz), either sign. Fewer than 3 points give 0, more than 32 give 1.
int PointInCoplanarSet(const Vec3& p, const Vec3* points, float nx, float ny, float nz,
                       int count);
// Perpendicular distance of p from the line a-b when p projects strictly inside the
// segment, else -1. `length` is |b - a|, supplied by the caller; a length that is not
// above 0 gives -1.
float DistPointSegment(float px, float py, float pz, float ax, float ay, float az, float bx,
                       float by, float bz, float length);
// |(p - a) x d|: distance of p from the line through a with unit direction d.
float DistPointLine(float ax, float ay, float az, float dx, float dy, float dz, float px,
                    float py, float pz);
// 1 when (x, y, z) . n >= 0 for the four normals in order (a sector's clip normals).
int PointInsideFourPlanes(const Vec3* normals, float x, float y, float z);
// Area of a triangle, or of a quad as the triangles (p0, p1, p2) and (p2, p3, p0).
float PolygonArea(const Vec3* corners, int count);

// ---- Screen rectangle ---------------------------------------------------------------

struct ScreenRect {
    float centerX;  // width / 2 and height / 2, truncated to integers
    float centerY;
    float maxX;     // width - 1
    float maxY;     // height - 1
};
// The current screen; set by ApplyScreenSize.
extern ScreenRect ViewportRect;

// The camera's projection factors: a camera-space point (x, y, z), z > 0, is drawn at
// (centre x - x * x/z, centre y + y * y/z). Set with the screen size and by the camera
// update.
struct ProjectionFactors {
    float x;
    float y;
};
extern ProjectionFactors CameraProjection;

void ScreenRectSet(ScreenRect& rect, int32_t width, int32_t height);
// 1 right of maxX, else 2 left of 0; plus 4 above 0, else 8 below maxY; 0 inside (the
// edges are inside).
int ScreenRectPointOutcode(const ScreenRect& rect, float x, float y);
// The same codes for a camera-space sphere, projected with CameraProjection (the
// horizontal factor sizes the radius on both axes). 0 when any part may be on screen.
int ScreenRectSphereOutcode(const ScreenRect& rect, float x, float y, float z, float radius);
// Screen position of the camera-space point p.
void ScreenRectProject(const ScreenRect& rect, const Vec3& p, float& outX, float& outY);

// Camera-space planes through the eye just outside the right, left, bottom and top
// screen edges (1 and 2 pixels wider than ViewportRect), then the near normal (0, 0, -1).
// Every normal points out of the view volume.
extern Vec3 FrustumNormals[5];
// Recomputes FrustumNormals from ViewportRect and CameraProjection; the view set-up calls
// it each frame before the portal traversal.
void CalcFrustumSidePlanes();

// ---- Frames ------------------------------------------------------------------------

// Rebuilds the rows r0, r1, r2 of m as an orthonormal frame in which row 1 keeps its
// direction: when |r1 x r2|² >= 0.01, r0 = r1 x r2 then r2 = r0 x r1; otherwise
// r2 = r0 x r1 then r0 = r1 x r2; then r1 = r2 x r0; then rows 2, 1 and 0 are each scaled
// by 1 / (length + 1.1920929e-7).
void OrthonormalizeMatrix3(Mat3& m);

// ---- Seldom-used helpers -------------------------------------------------------------

// Where the segment p1-p2 crosses the plane through q with normal n. False when both ends
// lie strictly on one side, or when the segment lies in the plane.
bool SegmentPlaneIntersect(float p1x, float p1y, float p1z, float p2x, float p2y, float p2z,
                           float qx, float qy, float qz, float nx, float ny, float nz,
                           Vec3& out);
// 1 when s and e lie strictly on opposite sides of the line a-b and a and b strictly on
// opposite sides of the line s-e (all four points coplanar).
int SegmentsStraddle(const Vec3& s, const Vec3& e, const Vec3& a, const Vec3& b);
// d = normalise(b - a); out = a + d * |(n . a) / (n . d)|.
Vec3& RayPlaneOrigin(float nx, float ny, float nz, const Vec3& a, const Vec3& b, Vec3& out);
// out = p - ((p - q) . n) n for the unit normal n.
Vec3& ProjectPointOnPlane(const Vec3& p, Vec3& out, const Vec3& q, const Vec3& n);
float Det2(float a, float b, float c, float d);
