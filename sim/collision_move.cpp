// Moving an upright volume through the surfaces a gather collected: a position correction
// (columns, walls, floors and ceilings), not a sweep; callers move in small steps.
#include "sim/clip_surfaces.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/core.h"
#include "script/script.h"
#include "sim/physics_world.h"
#include "world/world.h"

namespace {

// The bounds MoveWithCollision clamps x and z to before any collision work; y is not clamped.
constexpr float kWorldMin = 8192.0f;
constexpr float kWorldMax = 256000.0f;
constexpr float kNormalEpsilon = 1.1920929e-7f;
// A column pushes the mover sideways only when its bottom is below the feet plus this band and its
// top is more than 32 above the feet.
constexpr float kColumnBand = 240.0f;  // columns block this high whatever the mover's height
// A mover whose feet are less than this far below a column's top is lifted onto the top instead of
// being pushed.
constexpr float kColumnClimb = 34.0f;
// Caps the sideways push from one column in one call, so a deep overlap takes several moves to
// clear.
constexpr float kMaxColumnPush = 24.0f;
constexpr float kNoUnderflowAxis = 1e-18f;  // its square is still a normal float
// Only the sign of a split plane's distance and a ratio of two distances are used, so the length
// of this normal does not change where a split lands.
constexpr float kSplitAxis = 0.708f;

// How far above the feet ResolveFloorOnly looks for a floor to rise onto.
constexpr float kFloorOnlyReach = 128.0f;

// Indices into ClipContext::planes; the loops walk the ranges kLeft..kFront and kLeft..kHead, so
// this order matters.
enum Plane { kLeft, kRight, kBack, kFront, kStep, kHead, kSplitX, kSplitZ, kSplitXZ, kSplitXmZ };

// The ten planes around `p` for the volume (r, h, s).
void BuildPlanes(ClipContext& c, const Vec3& p, float r, float h, float s) {
    // The four side planes sit 0.2 inside the square of half-width r around p, with normals
    // pointing inward, so the kept side (distance 0 or more) is the footprint. The step plane
    // keeps what lies above y + s, the head plane what lies below y + h - 2, and the last four are
    // split planes through p.
    ClipPlane* q = c.planes;
    q[kLeft] = {{p.x - r + 0.2f, p.y, p.z}, {1.0f, 0.0f, 0.0f}};
    q[kRight] = {{p.x + r - 0.2f, p.y, p.z}, {-1.0f, 0.0f, 0.0f}};
    q[kBack] = {{p.x, p.y, p.z - r + 0.2f}, {0.0f, 0.0f, 1.0f}};
    q[kFront] = {{p.x, p.y, p.z + r - 0.2f}, {0.0f, 0.0f, -1.0f}};
    q[kStep] = {{p.x, p.y + s, p.z}, {0.0f, 1.0f, 0.0f}};
    q[kHead] = {{p.x, p.y + h - 2.0f, p.z}, {0.0f, -1.0f, 0.0f}};
    q[kSplitX] = {p, {1.0f, 0.0f, 0.0f}};
    q[kSplitZ] = {p, {0.0f, 0.0f, 1.0f}};
    q[kSplitXZ] = {p, {kSplitAxis, 0.0f, kSplitAxis}};
    q[kSplitXmZ] = {p, {kSplitAxis, 0.0f, -kSplitAxis}};
}

// Signed distance, positive on the side the normal points to; it is scaled by the normal's length
// when the normal is not a unit vector.
float PlaneDistance(const ClipPlane& plane, const Vec3& v) {
    return (v.x - plane.point.x) * plane.normal.x + (v.y - plane.point.y) * plane.normal.y +
           (v.z - plane.point.z) * plane.normal.z;
}

Vec3 Between(const Vec3& a, const Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Inserts `v` after index k; a full polygon keeps its points (the insertion is dropped).
bool InsertAfter(ClipContext& c, int32_t k, const Vec3& v) {
    // A full polygon gets no new point; the caller then does not advance its index.
    if (c.polygonCount >= kMaxClipPolygonPoints) return false;
    for (int32_t i = c.polygonCount; i > k + 1; --i) c.polygon[i] = c.polygon[i - 1];
    c.polygon[k + 1] = v;
    ++c.polygonCount;
    return true;
}

// Clips vertex k against the kept side of `plane`; adjusts the walking index with the count.
void ClipWorkPolygon(ClipContext& c, const ClipPlane& plane, int32_t& k) {
    // Only a vertex strictly outside is changed. If neither neighbour is more than 0.01 inside,
    // the vertex is removed and k steps back so the loop's ++k revisits the same index.
    const int32_t n = c.polygonCount;
    const float dk = PlaneDistance(plane, c.polygon[k]);
    if (dk >= 0.0f) return;
    const int32_t prev = (k + n - 1) % n;
    const int32_t next = (k + 1) % n;
    const float dp = PlaneDistance(plane, c.polygon[prev]);
    const float dn = PlaneDistance(plane, c.polygon[next]);
    const bool toPrev = dp > 0.01f;
    const bool toNext = dn > 0.01f;
    if (!toPrev && !toNext) {
        for (int32_t i = k; i + 1 < n; ++i) c.polygon[i] = c.polygon[i + 1];
        --c.polygonCount;
        --k;
        return;
    }
    // Example: distances -1 at k and 2 at both neighbours give crossings a third of the way toward
    // each neighbour; a replaces the vertex, b is inserted after it, and k moves past b.
    const Vec3 a = toPrev ? Between(c.polygon[k], c.polygon[prev], dk / (dk - dp)) : Vec3{};
    const Vec3 b = toNext ? Between(c.polygon[k], c.polygon[next], dk / (dk - dn)) : Vec3{};
    c.polygon[k] = toPrev ? a : b;
    if (toPrev && toNext && InsertAfter(c, k, b)) ++k;
}

void SplitWorkPolygon(ClipContext& c, const ClipPlane& plane, int32_t& k) {
    // The last vertex's edge wraps to vertex 0.
    const int32_t next = k + 1 < c.polygonCount ? k + 1 : 0;
    const float dk = PlaneDistance(plane, c.polygon[k]);
    const float dn = PlaneDistance(plane, c.polygon[next]);
    // A split happens only when the edge's ends lie strictly on opposite sides; a zero product (an
    // end on the plane) adds nothing.
    if (dk * dn >= 0.0f) return;
    // Example: dk = -3 and dn = 1 put the new point at t = 0.75 along the edge. k then moves past
    // it, so it is not split again.
    const float t = std::fabs(dk) / (std::fabs(dk) + std::fabs(dn));
    if (InsertAfter(c, k, Between(c.polygon[k], c.polygon[next], t))) ++k;
}

// Walks the polygon once through one plane's clip; false when fewer than `keep` points stay.
bool ClipBy(ClipContext& c, int plane, int32_t keep) {
    // The index is adjusted inside ClipWorkPolygon as points are removed or inserted, so the loop
    // sees the polygon's current count each step.
    for (int32_t k = 0; k < c.polygonCount; ++k) ClipWorkPolygon(c, c.planes[plane], k);
    return c.polygonCount >= keep;
}

void SplitByAxes(ClipContext& c) {
    // The four split planes run in order, each over the polygon the previous one left. Edges that
    // cross the x, z and two diagonal lines through the mover gain a vertex on those lines.
    for (int plane = kSplitX; plane <= kSplitXmZ; ++plane) {
        for (int32_t k = 0; k < c.polygonCount; ++k) SplitWorkPolygon(c, c.planes[plane], k);
    }
}

void LoadPolygon(ClipContext& c, int32_t surface) {
    // Points are stored four per surface; a triangle uses only its first three.
    const int32_t corners = (c.surfaces[surface].flags & kClipSurfaceTriangle) ? 3 : 4;
    for (int32_t i = 0; i < corners; ++i) c.polygon[i] = c.points[surface * kClipPointsPerSurface + i];
    c.polygonCount = corners;
}

// Whether the surface has a corner above `low` and one below `high` (both strict).
bool SpansBand(const ClipContext& c, int32_t surface, float low, float high) {
    const int32_t corners = (c.surfaces[surface].flags & kClipSurfaceTriangle) ? 3 : 4;
    bool above = false;
    bool below = false;
    for (int32_t i = 0; i < corners; ++i) {
        const float y = c.points[surface * kClipPointsPerSurface + i].y;
        above = above || y > low;
        below = below || y < high;
    }
    return above && below;
}

void TouchSurfaceTrigger(const ClipContext& c, const ClipSurface& surface) {
    // Group 0 means no group. Numbers outside the group table are ignored, and volume triggers are
    // not set by touch.
    if (surface.group == 0 || surface.group >= kGGroupSlots) return;
    const int32_t trigger = GGroups.groups[surface.group].trigger;
    if (trigger != 0 && !IsVolumeTrigger(trigger)) SetTriggerState(trigger, static_cast<uint32_t>(c.touchMode));
}

int32_t SurfaceCount(const ClipContext& c) {
    // Clamped so a count beyond the arrays never indexes past the surfaces.
    return std::clamp(c.surfaceCount, 0, static_cast<int32_t>(kMaxClipSurfaces));
}

float HorizontalDistanceSq(const Vec3& a, const Vec3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

// Columns are handled in order against the position as earlier columns left it.
void PushOutColumns(ClipContext& c) {
    Vec3& p = c.position;
    const int32_t count = std::clamp(c.columnCount, 0, static_cast<int32_t>(kMaxClipColumns));
    for (int32_t i = 0; i < count; ++i) {
        const ClipColumn& column = c.columns[i];
        const float dx = column.x - p.x;
        const float dz = column.z - p.z;
        // Neither distance is below the larger axis distance (the rounded root of a sum of
        // squares is never below the root of one square, which gives the axis distance back
        // unless it underflows), so a column that far away is passed by before any root is
        // taken: in a crowd most of the columns are.
        const float axis = std::max(std::fabs(dx), std::fabs(dz));
        if (axis >= column.radius && axis > kNoUnderflowAxis) continue;
        const bool round = column.shape == kClipColumnRound;
        const float d = round ? std::sqrt(dx * dx + dz * dz) : std::max(std::fabs(dx), std::fabs(dz));
        if (!(d < column.radius)) continue;
        // Example: with feet at 100, a top at 125 fails the block test (93 is not above 100), and
        // because 100 lies between 91 and 125 the feet are set to 125.
        if (column.bottom < p.y + kColumnBand && column.top - 32.0f > p.y) {
            // Example: radius 40 at distance 5 gives a penetration of 35, capped to 24. A square
            // column pushes along its larger axis only.
            const float pen = std::min(column.radius - d, kMaxColumnPush);
            if (d == 0.0f) {
                p.x += pen;  // on the axis there is no direction away from it: use +x
            } else if (round) {
                p.x -= dx / d * pen;
                p.z -= dz / d * pen;
            } else if (std::fabs(dx) > std::fabs(dz)) {
                p.x -= dx > 0.0f ? pen : -pen;
            } else {
                p.z -= dz > 0.0f ? pen : -pen;
            }
        } else if (p.y < column.top && p.y > column.top - kColumnClimb) {
            p.y = column.top;
        }
    }
}

// A body the mover walks into is pushed away through its centre, unless an effect object
// made it. The change is queued for the physics step.
void PushWalkedIntoBody(int32_t body, float nx, float nz) {
    {
        // The lock covers only the check of the body table; PushBody runs after it is released.
        // The push is opposite the surface normal, away from the mover.
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        if (body < 0 || body >= PhysicsBodies.count || !PhysicsBodies.bodies) return;
        if (PhysicsBodies.bodies[body].flags & kBodyFromEffect) return;
    }
    PushBody(body, {-10.0f * nx, 0.0f, -10.0f * nz}, 0.0f, 0.0f);
}

void ResolveWalls(ClipContext& c) {
    Vec3& p = c.position;
    const float r = c.radius, h = c.height, s = c.stepHeight;
    BuildPlanes(c, p, r, h, s);
    const int32_t count = SurfaceCount(c);
    for (int32_t i = 0; i < count; ++i) {
        // Only surfaces with a corner above the step height and one below the head are considered.
        if (!SpansBand(c, i, p.y + s, p.y + h)) continue;
        LoadPolygon(c, i);
        // The polygon must keep at least three points between the step and head planes; it is not
        // clipped to the footprint, and the radius test below decides the hit.
        if (!ClipBy(c, kStep, 3) || !ClipBy(c, kHead, 3)) continue;
        SplitByAxes(c);
        int32_t nearest = -1;
        // Starting at r squared means only a vertex strictly inside the radius counts. Example: r
        // = 20 and a nearest vertex at 12 push the mover 8 along the surface's horizontal normal.
        float best = r * r;
        for (int32_t k = 0; k < c.polygonCount; ++k) {
            const float dsq = HorizontalDistanceSq(c.polygon[k], p);
            if (dsq < best) {
                best = dsq;
                nearest = k;
            }
        }
        if (nearest >= 0) {
            const ClipSurface& surface = c.surfaces[i];
            // The trigger is touched even for touch-only surfaces, which are never pushed out of.
            TouchSurfaceTrigger(c, surface);
            if (!(surface.flags & kClipSurfaceTouchOnly)) {
                const float length = std::sqrt(surface.normal.x * surface.normal.x +
                                                surface.normal.z * surface.normal.z) + kNormalEpsilon;
                const float push = r - std::sqrt(best);
                p.x += surface.normal.x / length * push;
                p.z += surface.normal.z / length * push;
                if (surface.body >= 0)
                    PushWalkedIntoBody(surface.body, surface.normal.x / length, surface.normal.z / length);
            }
            // The first surface touched in the pass supplies the contact group and normal.
            if (c.contactGroup == 0) {
                c.contactGroup = surface.group;
                c.contactNormal = surface.normal;
            }
        }
        // The planes are rebuilt because the push may have moved p, so later surfaces are tested
        // from the corrected position.
        BuildPlanes(c, p, r, h, s);
    }
}

void ResolveFloorAndCeiling(ClipContext& c) {
    Vec3& p = c.position;
    const float r = c.radius, h = c.height;
    BuildPlanes(c, p, r, h, c.stepHeight);
    float feet = p.y;
    const int32_t count = SurfaceCount(c);
    for (int32_t i = 0; i < count; ++i) {
        const ClipSurface& surface = c.surfaces[i];
        // Both floors and ceilings pass (|normal.y| at least 0.65). The band test uses the
        // position's y as it was on entry, since p.y is written only at the end.
        if (std::fabs(surface.normal.y) < 0.65f || !SpansBand(c, i, p.y, p.y + h)) continue;
        LoadPolygon(c, i);
        bool kept = true;
        for (int plane = kLeft; plane <= kFront && kept; ++plane) kept = ClipBy(c, plane, 2);
        if (!kept) continue;
        SplitByAxes(c);
        const bool touchOnly = (surface.flags & kClipSurfaceTouchOnly) != 0;
        for (int32_t k = 0; k < c.polygonCount; ++k) {
            const Vec3& q = c.polygon[k];
            // The vertex must lie strictly between the feet and the head and within r
            // horizontally; the side planes trimmed the polygon only to the square.
            if (!(q.y > p.y && q.y < p.y + h) || HorizontalDistanceSq(q, p) > r * r) continue;
            const bool ceiling = surface.normal.y < 0.0f;
            // Tests use the running feet value. Example, h = 100 and feet 0: a floor point at 30
            // sets feet to 30; a later floor point at 70 is tested against 30..80 and sets feet to
            // 70. A ceiling point at 90 with feet 0 sets feet to -11.
            const bool hit = ceiling ? (q.y > feet + h / 2.0f && q.y < feet + h + 1.0f)
                                     : (q.y > feet && q.y < feet + h / 2.0f);
            if (!hit) continue;
            if (!touchOnly) feet = ceiling ? q.y - h - 1.0f : q.y;
            TouchSurfaceTrigger(c, surface);
            // The last surface hit sets the floor group, touch-only ones included.
            c.floorGroup = surface.group;
        }
    }
    p.y = feet;
}

} // namespace

void MoveWithCollision(ClipContext& context, Vec3& position, float a, float b, float c) {
    // A non-finite position returns at once; neither the position nor the context changes.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    position.x = std::clamp(position.x, kWorldMin, kWorldMax);
    position.z = std::clamp(position.z, kWorldMin, kWorldMax);
    context.position = position;
    context.radius = a;
    context.height = b;
    context.stepHeight = c;
    // Results are reset before every move; the order columns, walls, then floor and ceiling sets
    // which correction the later passes see.
    context.floorGroup = 0;
    context.contactGroup = 0;
    PushOutColumns(context);
    // A zero radius or height skips the wall pass only.
    if (a != 0.0f && b != 0.0f) ResolveWalls(context);
    ResolveFloorAndCeiling(context);
    // Without a wall contact the floor group stands in, with a zero normal.
    if (context.contactGroup == 0) {
        context.contactGroup = context.floorGroup;
        context.contactNormal = {0.0f, 0.0f, 0.0f};
    }
    position = context.position;
}

void ResolveFloorOnly(ClipContext& c) {
    Vec3& p = c.position;
    BuildPlanes(c, p, c.radius, c.height, c.stepHeight);
    float feet = p.y;
    const int32_t count = SurfaceCount(c);
    for (int32_t i = 0; i < count; ++i) {
        const ClipSurface& surface = c.surfaces[i];
        // Only upward-facing surfaces count; feet only rise, each kept vertex being tested against
        // the feet found so far.
        if (surface.normal.y < 0.65f || !SpansBand(c, i, p.y, p.y + kFloorOnlyReach)) continue;
        LoadPolygon(c, i);
        bool kept = true;
        for (int plane = kLeft; plane <= kFront && kept; ++plane) kept = ClipBy(c, plane, 2);
        if (!kept) continue;
        const bool touchOnly = (surface.flags & kClipSurfaceTouchOnly) != 0;
        for (int32_t k = 0; k < c.polygonCount; ++k) {
            const float qy = c.polygon[k].y;
            if (!(qy > feet && qy < feet + kFloorOnlyReach)) continue;
            if (!touchOnly) feet = qy;
            TouchSurfaceTrigger(c, surface);
            c.floorGroup = surface.group;
        }
    }
    p.y = feet;
}

float FindFloorBelow(ClipContext& context, float x, float y, float z, float radius,
                     float height, float stepHeight) {
    BuildPlanes(context, {x, y, z}, radius, height, stepHeight);
    // -1 serves both as the answer for no floor and as the low bound of the band test, so surfaces
    // lying wholly at or below the best found so far are skipped. The context's planes and polygon
    // are overwritten as scratch.
    float best = -1.0f;
    const int32_t count = SurfaceCount(context);
    for (int32_t i = 0; i < count; ++i) {
        if (context.surfaces[i].normal.y < 0.5f || !SpansBand(context, i, best, y + stepHeight)) continue;
        LoadPolygon(context, i);
        bool kept = true;
        for (int plane = kLeft; plane <= kFront && kept; ++plane) kept = ClipBy(context, plane, 2);
        if (!kept) continue;
        for (int32_t k = 0; k < context.polygonCount; ++k) {
            const float qy = context.polygon[k].y;
            // The highest clipped vertex below y + stepHeight wins.
            if (qy < y + stepHeight && qy > best) best = qy;
        }
    }
    return best;
}

int32_t IsVolumeBlocked(ClipContext& context, float x, float y, float z, float a, float b,
                        float c) {
    BuildPlanes(context, {x, y, z}, a, b, c);
    const int32_t count = SurfaceCount(context);
    for (int32_t i = 0; i < count; ++i) {
        if (!SpansBand(context, i, y + c, y + a)) continue;
        LoadPolygon(context, i);
        bool kept = true;
        // The polygon is clipped to the footprint and between the step and head planes, keeping at
        // least two points.
        for (int plane = kLeft; plane <= kHead && kept; ++plane) kept = ClipBy(context, plane, 2);
        if (!kept) continue;
        for (int32_t k = 0; k < context.polygonCount; ++k) {
            const float qy = context.polygon[k].y;
            // The first vertex strictly between the step height and the full height returns 1.
            if (qy > y + c && qy < y + b) return 1;
        }
    }
    return 0;
}
