/*
 * Segment-versus-face tests and small geometry helpers for collision, culling and screen
 * projection. The face tests find where a HitRecord's segment crosses the face's plane. They then
 * flatten that point and the corners onto the two axes the normal leans on least, and accept the
 * point when all edge functions agree in sign. The screen helpers read ViewportRect and
 * CameraProjection, which CalcFrustumSidePlanes also needs before it fills FrustumNormals.
 */
#include "core/geometry.h"

#include <cmath>

#include "core/vec3_values.h"

ScreenRect ViewportRect = {0.0f, 0.0f, 0.0f, 0.0f};
ProjectionFactors CameraProjection = {0.0f, 0.0f};
Vec3 FrustumNormals[5] = {};

namespace {

using namespace vec3;

// The face normal of the corner order a, b, c: normalise((c - a) x (b - a)).
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Example: a=(0,0,0), b=(1,0,0), c=(0,1,0) gives (0,1,0)x(1,0,0) = (0,0,-1).
    Vec3 n = Cross(Sub(c, a), Sub(b, a));
    Vec3Normalize(n);
    return n;
}

// The unnormalised face normal, for the front-side check.
Vec3 FaceNormalRaw(const Vec3& a, const Vec3& b, const Vec3& c) {
    return Cross(Sub(c, a), Sub(b, a));
}

struct Uv {
    float u, v;
};

// Which two coordinates the face is projected on: the pair that drops the axis the normal
// leans on most. The maximum is taken pairwise and then compared for equality with y
// first, x second, z third, so ties go y before x before z.
enum class Projection { XZ, YZ, XY };

Projection ChooseProjection(const Vec3& n) {
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // Example: n=(0.6,0.6,0.5) has maximum 0.6, which first equals |y|, so the face is flattened
    // onto x and z.
    float m = ax > ay ? ax : ay;
    m = m > az ? m : az;
    if (m == ay) return Projection::XZ;
    if (m == ax) return Projection::YZ;
    return Projection::XY;
}

Uv Project(const Vec3& p, Projection projection) {
    switch (projection) {
    case Projection::XZ: return Uv{p.x, p.z};
    case Projection::YZ: return Uv{p.y, p.z};
    case Projection::XY: break;
    }
    return Uv{p.x, p.y};
}

float EdgeFunction(const Uv& a, const Uv& b, const Uv& p) {
    // Twice the signed area of a, b, p: the sign tells which side of the edge p lies on, and 0
    // means on the line.
    return (b.u - a.u) * (p.v - a.v) - (b.v - a.v) * (p.u - a.u);
}

// Shared by triangles and quads: stores both plane distances and, when the segment
// reaches the plane, the crossing. Returns false when it cannot cross the face's plane.
bool CrossPlane(HitRecord& r, const Vec3& c0, const Vec3& n) {
    r.startDist = Vec3Dot(Sub(r.start, c0), n);
    r.endDist = Vec3Dot(Sub(r.end, c0), n);
    // Both ends strictly on one side means no crossing; an end exactly on the plane still passes,
    // and a segment lying in the plane is rejected next.
    if (r.startDist * r.endDist > 0.0f) return false;
    if (r.startDist == 0.0f && r.endDist == 0.0f) return false;
    // The crossing's fraction along the segment, e.g. distances 3 and -1 give t = 0.75.
    const float t = r.startDist / (r.startDist - r.endDist);
    const Vec3 d = Sub(r.end, r.start);
    r.hitPoint = Vec3{r.start.x + d.x * t, r.start.y + d.y * t, r.start.z + d.z * t};
    return true;
}

} // namespace

HitRecord& HitRecordInit(HitRecord& r) {
    r.start = Vec3{0.0f, 0.0f, 0.0f};
    r.end = Vec3{0.0f, 0.0f, 0.0f};
    r.result = 0;
    return r;
}

int HitRecordTestTriangleN(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                           const Vec3& n) {
    if (!CrossPlane(r, a, n)) return 0;
    const Projection projection = ChooseProjection(n);
    const Uv p = Project(r.hitPoint, projection);
    const Uv pa = Project(a, projection);
    const Uv pb = Project(b, projection);
    const Uv pc = Project(c, projection);
    const float s1 = EdgeFunction(pa, pb, p);
    const float s2 = EdgeFunction(pb, pc, p);
    const float s3 = EdgeFunction(pc, pa, p);
    // Either winding passes because only agreement in sign matters; a zero edge value, a point on
    // an edge, does not reject.
    if (s1 * s2 < 0.0f) return 0;
    if (s2 * s3 < 0.0f) return 0;
    if (s1 * s3 < 0.0f) return 0;
    return 1;
}

int HitRecordTestTriangle(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c) {
    return HitRecordTestTriangleN(r, a, b, c, FaceNormal(a, b, c));
}

int HitRecordTestQuadN(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                       const Vec3& d, const Vec3& n) {
    if (!CrossPlane(r, a, n)) return 0;
    const Projection projection = ChooseProjection(n);
    const Uv p = Project(r.hitPoint, projection);
    const Uv pa = Project(a, projection);
    const Uv pb = Project(b, projection);
    const Uv pc = Project(c, projection);
    const Uv pd = Project(d, projection);
    const float s1 = EdgeFunction(pa, pb, p);
    const float s2 = EdgeFunction(pb, pc, p);
    const float s3 = EdgeFunction(pc, pd, p);
    const float s4 = EdgeFunction(pd, pa, p);
    if (s1 * s2 < 0.0f) return 0;
    if (s2 * s3 < 0.0f) return 0;
    if (s3 * s4 < 0.0f) return 0;
    if (s1 * s4 < 0.0f) return 0;
    return 1;
}

int HitRecordTestQuad(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                      const Vec3& d) {
    // The plane and normal come from a, b and c only; d enters just the edge tests.
    return HitRecordTestQuadN(r, a, b, c, d, FaceNormal(a, b, c));
}

int HitRecordTestTriangleFront(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3 n = FaceNormalRaw(a, b, c);
    // The raw normal is enough since only the sign matters: a start behind the face is rejected,
    // so only segments from the side the normal points to can hit.
    if (Vec3Dot(Sub(r.start, a), n) < 0.0f) return 0;
    Vec3Normalize(n);
    return HitRecordTestTriangleN(r, a, b, c, n);
}

int HitRecordTestQuadFront(HitRecord& r, const Vec3& a, const Vec3& b, const Vec3& c,
                           const Vec3& d) {
    Vec3 n = FaceNormalRaw(a, b, c);
    if (Vec3Dot(Sub(r.start, a), n) < 0.0f) return 0;
    Vec3Normalize(n);
    return HitRecordTestQuadN(r, a, b, c, d, n);
}

float HitRecordDistance(const HitRecord& r) { return Vec3Length(Sub(r.start, r.hitPoint)); }

// A point is inside when no edge's cross product points along normal, so points on edges count;
// for a=(0,0,0), b=(1,0,0), c=(0,1,0), normal (0,0,-1), p=(0.2,0.2,0) gives -0.2 on the first
// edge. Any count but 4 means a triangle.
int PointInPolygon(int count, const Vec3* corners, const Vec3& normal, const Vec3& p) {
    const int n = count == 4 ? 4 : 3;
    for (int i = 0; i < n; ++i) {
        const Vec3& cur = corners[i];
        const Vec3& next = corners[(i + 1) % n];
        if (Dot(Cross(Sub(next, cur), Sub(p, cur)), normal) > 0.0f) return 0;
    }
    return 1;
}

int PointInCoplanarSet(const Vec3& p, const Vec3* points, float nx, float ny, float nz,
                       int count) {
    constexpr int kMaxPoints = 32;
    // Fewer than three points enclose nothing; more than 32 exceed the visited table and are
    // reported inside without a walk.
    if (count < 3) return 0;
    if (count > kMaxPoints) return 1;
    const Vec3 n{nx, ny, nz};
    bool visited[kMaxPoints] = {};
    int current = 0;
    // Walks the outline, each time to the farthest point that lies ahead of p and on its
    // inner side; coming back to a visited point closes a loop around p.
    for (int steps = 0; steps < count;) {
        const Vec3 d = Sub(p, points[current]);
        float best = -1.0f;
        int candidate = -1;
        for (int j = 0; j < count; ++j) {
            if (j == current) continue;
            const Vec3 e = Sub(points[j], points[current]);
            if (!(Dot(e, d) >= 0.0f && Dot(n, Cross(d, e)) >= 0.0f)) continue;
            if (visited[j]) return 1;
            const float lengthSq = Dot(e, e);
            if (lengthSq > best) {
                best = lengthSq;
                candidate = j;
            }
        }
        // No point lies ahead of p on the inner side, so the walk cannot turn around p.
        if (candidate < 0) return 0;
        ++steps;
        current = candidate;
        visited[current] = true;
    }
    return 1;
}

float DistPointSegment(float px, float py, float pz, float ax, float ay, float az, float bx,
                       float by, float bz, float length) {
    // length must be |b-a|; -1 comes back when it is not positive or when p's foot on the line
    // falls outside the segment, ends included.
    if (!(length > 0.0f)) return -1.0f;
    const float inv = 1.0f / length;
    const Vec3 dir{(bx - ax) * inv, (by - ay) * inv, (bz - az) * inv};
    const Vec3 w{px - ax, py - ay, pz - az};
    const Vec3 fromEnd{px - bx, py - by, pz - bz};
    if (!(Vec3Dot(dir, w) > 0.0f && Vec3Dot(dir, fromEnd) < 0.0f)) return -1.0f;
    Vec3 m = Cross(dir, w);
    Vec3Normalize(m);
    Vec3 k = Cross(dir, m);
    Vec3Normalize(k);
    return std::fabs(Vec3Dot(w, k));
}

float DistPointLine(float ax, float ay, float az, float dx, float dy, float dz, float px,
                    float py, float pz) {
    // |(p-a) x d| is the distance times |d|: a at the origin, d=(2,0,0), p=(0,1,0) gives 2 for a
    // distance of 1.
    return Vec3Length(Cross(Vec3{px - ax, py - ay, pz - az}, Vec3{dx, dy, dz}));
}

int PointInsideFourPlanes(const Vec3* normals, float x, float y, float z) {
    const Vec3 p{x, y, z};
    for (int i = 0; i < 4; ++i) {
        if (Vec3Dot(p, normals[i]) < 0.0f) return 0;
    }
    return 1;
}

float PolygonArea(const Vec3* corners, int count) {
    // Half the cross product's length is a triangle's area; a quad adds triangle c, d, a, so the
    // unit square gives 0.5 + 0.5 = 1.
    float area = 0.5f * Vec3Length(Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[1])));
    if (count == 4) {
        area += 0.5f * Vec3Length(Cross(Sub(corners[2], corners[3]), Sub(corners[0], corners[3])));
    }
    return area;
}

void ScreenRectSet(ScreenRect& rect, int32_t width, int32_t height) {
    rect.centerX = static_cast<float>(width / 2);
    rect.centerY = static_cast<float>(height / 2);
    rect.maxX = static_cast<float>(width - 1);
    rect.maxY = static_cast<float>(height - 1);
}

int ScreenRectPointOutcode(const ScreenRect& rect, float x, float y) {
    // Bits: 1 right of maxX, 2 left of 0, 4 above 0, 8 below maxY; x=-5, y=700 with maxY 599 gives
    // 10.
    int code = 0;
    if (x > rect.maxX) {
        code = 1;
    } else if (x < 0.0f) {
        code = 2;
    }
    if (y < 0.0f) {
        code += 4;
    } else if (y > rect.maxY) {
        code += 8;
    }
    return code;
}

int ScreenRectSphereOutcode(const ScreenRect& rect, float x, float y, float z, float radius) {
    // Projects the centre as ScreenRectProject does and scales the radius by the x factor on both
    // axes; a bit is set only when the whole disc lies past that side.
    const float sx = rect.centerX - CameraProjection.x * x / z;
    const float sy = rect.centerY + CameraProjection.y * y / z;
    const float rr = std::fabs(CameraProjection.x * radius / z);
    int code = 0;
    if (sx - rr > rect.maxX) {
        code = 1;
    } else if (sx + rr < 0.0f) {
        code = 2;
    }
    if (sy + rr < 0.0f) return code + 4;
    if (sy - rr > rect.maxY) return code + 8;
    return code;
}

void ScreenRectProject(const ScreenRect& rect, const Vec3& p, float& outX, float& outY) {
    outX = rect.centerX - p.x / p.z * CameraProjection.x;
    outY = p.y / p.z * CameraProjection.y + rect.centerY;
}

void CalcFrustumSidePlanes() {
    // Slopes of the half viewport with one pixel of margin across and two down; p and q normalise
    // (1, a), e.g. centerX 319 with factor 320 gives a = 1 and p = q ≈ 0.707.
    const float a = (ViewportRect.centerX + 1.0f) / CameraProjection.x;
    const float b = (ViewportRect.centerY + 2.0f) / CameraProjection.y;
    const float p = 1.0f / std::sqrt(a * a + 1.0f);
    const float q = a * p;
    const float r = 1.0f / std::sqrt(b * b + 1.0f);
    const float s = b * r;
    FrustumNormals[0] = Vec3{-p, 0.0f, -q};
    FrustumNormals[1] = Vec3{p, 0.0f, -q};
    FrustumNormals[2] = Vec3{0.0f, r, -s};
    FrustumNormals[3] = Vec3{0.0f, -r, -s};
    FrustumNormals[4] = Vec3{0.0f, 0.0f, -1.0f};
}

void OrthonormalizeMatrix3(Mat3& m) {
    Vec3 r0{m.m[0], m.m[1], m.m[2]};
    Vec3 r1{m.m[3], m.m[4], m.m[5]};
    Vec3 r2{m.m[6], m.m[7], m.m[8]};
    const Vec3 c = Cross(r1, r2);
    // Rebuilds r0 from r1 x r2 unless that is nearly zero (squared length below 0.01), else r2
    // from r0 x r1; either way row 1 keeps its direction.
    if (Vec3Dot(c, c) >= 0.01f) {
        r0 = c;
        r2 = Cross(r0, r1);
    } else {
        r2 = Cross(r0, r1);
        r0 = Cross(r1, r2);
    }
    r1 = Cross(r2, r0);
    // Normalising last undoes the lengths the cross products build up.
    Vec3Normalize(r2);
    Vec3Normalize(r1);
    Vec3Normalize(r0);
    m.m[0] = r0.x, m.m[1] = r0.y, m.m[2] = r0.z;
    m.m[3] = r1.x, m.m[4] = r1.y, m.m[5] = r1.z;
    m.m[6] = r2.x, m.m[7] = r2.y, m.m[8] = r2.z;
}

bool SegmentPlaneIntersect(float p1x, float p1y, float p1z, float p2x, float p2y, float p2z,
                           float qx, float qy, float qz, float nx, float ny, float nz,
                           Vec3& out) {
    const Vec3 n{nx, ny, nz};
    const float d1 = Vec3Dot(n, Vec3{p1x - qx, p1y - qy, p1z - qz});
    const float d2 = Vec3Dot(n, Vec3{p2x - qx, p2y - qy, p2z - qz});
    // As in CrossPlane, both ends on one side means no hit, an end on the plane hits with t 0 or
    // 1, and a segment in the plane returns false; n need not be unit since t is a ratio.
    if (d1 * d2 > 0.0f) return false;
    if (d1 == d2) return false;
    const float t = d1 / (d1 - d2);
    out = Vec3{p1x + (p2x - p1x) * t, p1y + (p2y - p1y) * t, p1z + (p2z - p1z) * t};
    return true;
}

int SegmentsStraddle(const Vec3& s, const Vec3& e, const Vec3& a, const Vec3& b) {
    const Vec3 ab = Sub(b, a);
    // Strict: each segment's ends must lie on opposite sides of the other, so touching or
    // collinear segments give 0.
    if (!(Vec3Dot(Cross(ab, Sub(s, a)), Cross(ab, Sub(e, a))) < 0.0f)) return 0;
    const Vec3 se = Sub(e, s);
    if (!(Vec3Dot(Cross(se, Sub(a, s)), Cross(se, Sub(b, s))) < 0.0f)) return 0;
    return 1;
}

Vec3& RayPlaneOrigin(float nx, float ny, float nz, const Vec3& a, const Vec3& b, Vec3& out) {
    const Vec3 n{nx, ny, nz};
    Vec3 d = Sub(b, a);
    Vec3Normalize(d);
    // The plane passes through the origin and t is taken as an absolute value: n=(0,0,1),
    // a=(0,0,5), b at the origin gives d=(0,0,-1), t 5 and out at the origin.
    const float t = std::fabs(Vec3Dot(n, a) / Vec3Dot(n, d));
    out = Vec3{a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
    return out;
}

Vec3& ProjectPointOnPlane(const Vec3& p, Vec3& out, const Vec3& q, const Vec3& n) {
    // n must be unit length: p=(1,2,3), q at the origin, n=(0,0,1) gives k 3 and (1,2,0).
    const float k = Vec3Dot(Sub(p, q), n);
    out = Vec3{p.x - n.x * k, p.y - n.y * k, p.z - n.z * k};
    return out;
}

float Det2(float a, float b, float c, float d) { return a * d - b * c; }
