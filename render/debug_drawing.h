// The debug lines other subsystems draw (the physics view), and the debug triangle buffer
// that anything may fill. The views built on them: render/debug_drawing_local.h.
// Main thread only, inside the scene render.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr uint32_t kDebugRed = 0xFFFF0000u;
constexpr uint32_t kDebugGreen = 0xFF00FF00u;
constexpr uint32_t kDebugBlue = 0xFF0000FFu;
constexpr uint32_t kDebugWhite = 0xFFFFFFFFu;

// World-space line from a (colour ca) to b (colour cb), into the open line batch (mode 8).
void DrawLine3D(const Vec3& a, const Vec3& b, uint32_t ca, uint32_t cb);
// Three 128-unit axes from (x, y, z) along the rows of m: red, green, blue, each fading to
// white at its tip.
void DrawAxes(float x, float y, float z, const Mat3& m);
// The white outline of the box (min x, max x, min y, max y, min z, max z) around (x, y, z).
void DrawBox(float x, float y, float z, const float bounds[6]);

constexpr int32_t kMaxDebugTriangles = 64000;
constexpr int32_t kDebugEndPoints = 192000;
// Segments and markers collected during a frame; nothing draws them.
struct DebugTriangleRecord {
    Vec3 ends[kDebugEndPoints];
    Vec3 markers[kMaxDebugTriangles];
    uint32_t markerValues[kMaxDebugTriangles];
    int32_t triangleCount;
    int32_t endCount;
};
extern DebugTriangleRecord DebugTriangleBuffer;

// Runs the area's "render_waypoint" for every waypoint in view (within r.view cells, in front
// of the camera's near 512 units and inside the view cone), with "index" and the camera-space
// "vector.x/y/z" set. The waypoints and the procedure are the script's.
void DrawWaypointsDebug();

// Both counts to 0; the scene does it every frame.
void ClearDebugTriangles();
// The three edges of the triangle as six end points; false when the buffer is full.
bool AddDebugTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
// Stores the point and value in the marker slot of the current triangle count; false when
// the triangles are full.
bool AddDebugPoint(const Vec3& p, uint32_t value);
