/*
 * Turns debug geometry into vertices and indices appended to the device's open batch, flushing
 * when it fills or when a view ends. World points go through ToCamera before reaching the batch;
 * DrawLine3D, DrawAxes and DrawBox build on that, while the polygon, mesh and 2D helpers pass
 * positions as given. Each view sets the vertex mode, texture and depth test it needs, draws,
 * flushes and turns the depth test back on. The clip view reads ClipContextMain, the physics view
 * reads bodies under the physics world lock, and the waypoint view hands each visible waypoint to
 * a script procedure. The triangle buffer only collects segments and markers.
 */
#include "render/debug_drawing_local.h"

#include <cmath>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/sky_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

// A global, so both counts start at 0; ClearDebugTriangles resets them.
DebugTriangleRecord DebugTriangleBuffer;

namespace {

// Subtracts the camera position, then lets transformtocamera turn the offset into the camera-space
// point that DrawLineSegment expects.
Vec3 ToCamera(const Vec3& p) {
    const Vec3 relative{p.x - Camera.position.x, p.y - Camera.position.y, p.z - Camera.position.z};
    Vec3 c;
    transformtocamera(c, relative);
    return c;
}

// The fifth field and the texture coordinates are 0; only position and colour vary.
BatchVertex Vertex(const Vec3& p, uint32_t colour) { return BatchVertex{p.x, p.y, p.z, colour, 0, 0.0f, 0.0f}; }

// Appends `count` vertices and their `indexCount` indices (relative to the first new vertex).
void Append(const BatchVertex* vertices, int32_t count, const uint16_t* indices, int32_t indexCount) {
    VertexBatch& b = DeviceState.batch;
    // Indices are offset by the vertex count before the append, so index 0 names the first new
    // vertex; the sum must fit in 16 bits. No room check happens here: every caller flushes with
    // d3dFlushIfFull or d3dFlushBatch right after.
    const int32_t first = b.vertexCount;
    for (int32_t i = 0; i < count; ++i) *b.writeVertex++ = vertices[i];
    for (int32_t i = 0; i < indexCount; ++i) b.indices[b.indexCount + i] = uint16_t(first + indices[i]);
    b.vertexCount += count;
    b.indexCount += indexCount;
}

// The corners of face f: four when its flag bit 0 is set, else three.
int32_t FaceCorners(const Mesh& mesh, uint32_t f, Vec3 corners[4]) {
    const int32_t n = mesh.faceFlags && (mesh.faceFlags[f] & 1u) ? 4 : 3;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t v = mesh.faces[f].corner[k];
        // A corner index past the vertex count reads as the origin instead of outside the
        // positions.
        corners[k] = v < mesh.vertexCount ? mesh.positions[v] : Vec3{0.0f, 0.0f, 0.0f};
    }
    return n;
}

} // namespace

// Writes the two points unchanged, so callers hand in camera-space points; the flush check after
// each segment keeps the batch within its room.
void DrawLineSegment(const Vec3 points[2], uint32_t c0, uint32_t c1) {
    const BatchVertex vertices[2] = {Vertex(points[0], c0), Vertex(points[1], c1)};
    const uint16_t indices[2] = {0, 1};
    Append(vertices, 2, indices, 2);
    d3dFlushIfFull();
}

void DrawLine3D(const Vec3& a, const Vec3& b, uint32_t ca, uint32_t cb) {
    // Both ends go through the shared ViewVertexBuffer, so its first two entries are overwritten
    // on each call.
    ViewVertexBuffer[0] = ToCamera(a);
    ViewVertexBuffer[1] = ToCamera(b);
    DrawLineSegment(ViewVertexBuffer, ca, cb);
}

void DrawAxes(float x, float y, float z, const Mat3& m) {
    const uint32_t colours[3] = {kDebugRed, kDebugGreen, kDebugBlue};
    const Vec3 origin{x, y, z};
    for (int i = 0; i < 3; ++i) {
        // Axis i takes row i of m (elements 3i to 3i+2) scaled by 128: with the identity, axis 0
        // ends at (x + 128, y, z).
        const Vec3 tip{x + 128.0f * m.m[i * 3], y + 128.0f * m.m[i * 3 + 1], z + 128.0f * m.m[i * 3 + 2]};
        DrawLine3D(origin, tip, colours[i], kDebugWhite);
    }
}

void DrawBox(float x, float y, float z, const float b[6]) {
    // The corner order (min x, min z), (max x, min z), (max x, max z), (min x, max z) walks round
    // the rectangle, so i and (i + 1) % 4 are always neighbours.
    const float xs[4] = {b[0], b[1], b[1], b[0]}, zs[4] = {b[4], b[4], b[5], b[5]};
    Vec3 upper[4], lower[4];
    for (int i = 0; i < 4; ++i) {
        upper[i] = {x + xs[i], y + b[3], z + zs[i]};
        lower[i] = {x + xs[i], y + b[2], z + zs[i]};
    }
    // Per corner: one top edge, one bottom edge and the upright between them, twelve lines in all.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        DrawLine3D(upper[i], upper[j], kDebugWhite, kDebugWhite);
        DrawLine3D(lower[i], lower[j], kDebugWhite, kDebugWhite);
        DrawLine3D(lower[i], upper[i], kDebugWhite, kDebugWhite);
    }
}

void DrawPolygonFan(const Vec3* points, int32_t count) {
    // Any other count draws nothing; FaceCorners only returns 3 or 4.
    if (count != 3 && count != 4) return;
    BatchVertex vertices[4];
    for (int32_t i = 0; i < count; ++i)
        vertices[i] = Vertex(points[i], (kDebugRed | uint32_t(96 * i)) & RenderPresets.drawColor);
    // Triangles 0,1,2 and 0,2,3; a triangle uses only the first three indices.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Append(vertices, count, indices, count == 4 ? 6 : 3);
    d3dFlushIfFull();
}

void DrawMeshFaces(const Mesh& mesh) {
    d3dSetVertexMode(kBatchIndexed);
    d3dSetTexture(0, nullptr);
    Vec3 corners[4];
    // FaceCorners fills corners as an argument, so the array is ready before DrawPolygonFan reads
    // it.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) DrawPolygonFan(corners, FaceCorners(mesh, f, corners));
    d3dFlushBatch();
}

void DrawConvexShape(const Mesh& mesh) {
    d3dSetVertexMode(kBatchIndexedLines);
    d3dSetTexture(0, nullptr);
    Vec3 corners[4];
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const int32_t n = FaceCorners(mesh, f, corners);
        for (int32_t k = 0; k < n; ++k) {
            // Each face closes its outline with the edge from the last corner back to corner 0; an
            // edge shared by two faces is drawn twice.
            const Vec3 edge[2] = {corners[k], corners[(k + 1) % n]};
            DrawLineSegment(edge, kDebugRed, kDebugRed);
        }
    }
    d3dFlushBatch();
}

void Draw2DQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
    // The flush comes before the depth test is turned back on, so the quad is drawn without it;
    // the test is left on afterwards whatever it was before.
    d3dBegin2D();
    d3dSetZTest(false);
    d3dSetVertexMode(kBatchIndexed);
    const BatchVertex vertices[4] = {Vertex({x0, y0, 0.0f}, colour), Vertex({x1, y0, 0.0f}, colour),
                                     Vertex({x1, y1, 0.0f}, colour), Vertex({x0, y1, 0.0f}, colour)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Append(vertices, 4, indices, 6);
    d3dFlushBatch();
    d3dSetZTest(true);
    d3dEnd2D();
}

void DrawSectorDebug(int32_t sector) {
    // A bad index or a cleared showclips draws nothing.
    if (!DebugVars.showclips || sector < 0 || sector >= SectorCount) return;
    const Sector& s = Sectors[sector];
    // The box lines keep the depth test; it goes off only for the axes drawn next.
    d3dSetVertexMode(kBatchIndexedLines);
    const float bounds[6] = {s.box.minX, s.box.maxX, s.box.minY, s.box.maxY, s.box.minZ, s.box.maxZ};
    DrawBox(s.origin.x, s.origin.y, s.origin.z, bounds);
    d3dSetVertexMode(kBatchIndexedLines);
    d3dSetZTest(false);
    // Group slot 0 is skipped, and the loop stops at the slot array's size even when groupCount is
    // larger.
    for (int32_t g = 1; g <= s.groupCount && g < kSectorGroupSlots; ++g) {
        const SectorGroup& group = s.groups[g];
        Mat3 t;
        // Transposes the group matrix, so its columns become the rows DrawAxes draws.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.m[r * 3 + c] = group.matrix.m[c * 3 + r];
        // Group positions are relative to the sector origin; the path node positions below are
        // used as they are.
        DrawAxes(group.position.x + s.origin.x, group.position.y + s.origin.y, group.position.z + s.origin.z, t);
    }
    const Mat3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // Each path node gets world-aligned axes.
    for (int32_t n = 0; s.aiNodes && n < s.aiNodeCount; ++n)
        DrawAxes(s.aiNodes[n].position.x, s.aiNodes[n].position.y, s.aiNodes[n].position.z, identity);
    d3dFlushBatch();
    d3dSetZTest(true);
}

void DrawClipDebug(uint8_t gather) {
    // A nonzero gather calls CollectClipSurfaces for each used player slot, radius 256; a zero
    // gather draws the context as it stands.
    if (gather != 0) {
        for (int32_t slot = 0; slot < PlayerSlotCount; ++slot) {
            const Player& p = ServerPlayers[slot];
            if (!p.used) continue;
            CollectClipSurfaces(ClipContextMain, p.position[0], p.position[1], p.position[2], 0, 256.0f, 0x40000004u);
        }
    }
    d3dSetTexture(0, nullptr);
    d3dSetZTest(false);
    d3dSetVertexMode(kBatchIndexedLines);
    // The work array holds fewer points than the context: the surfaces beyond it stay unseen.
    int32_t points = ClipContextMain.pointCount;
    // Three caps: the work array's size, the points the surfaces account for, and zero from below.
    if (points > kWorkVertexCapacity) points = kWorkVertexCapacity;
    if (points > ClipContextMain.surfaceCount * kClipPointsPerSurface)
        points = ClipContextMain.surfaceCount * kClipPointsPerSurface;
    if (points < 0) points = 0;
    for (int32_t i = 0; i < points; ++i) ViewVertexBuffer[i] = ToCamera(ClipContextMain.points[i]);
    // Four lines per surface: 0-1, 1-2, 2-3, 3-0. A surface that StoreSurface wrote as a triangle
    // repeats its third point, giving one zero-length line.
    const uint16_t outline[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    // Only whole groups of four points are drawn; a trailing partial group is left out.
    for (int32_t s = 0; s + 4 <= points; s += 4) {
        const BatchVertex vertices[4] = {Vertex(ViewVertexBuffer[s], kDebugRed), Vertex(ViewVertexBuffer[s + 1], kDebugRed),
                                         Vertex(ViewVertexBuffer[s + 2], kDebugRed),
                                         Vertex(ViewVertexBuffer[s + 3], kDebugRed)};
        Append(vertices, 4, outline, 8);
        d3dFlushIfFull();
    }
    d3dFlushBatch();
    d3dSetZTest(true);
}

void DrawPhysicsDebug() {
    if (!DebugVars.physics || !DebugVars.showclips) return;
    // Kept between calls and refilled by GetPhysicsDebugView each time.
    static PhysicsDebugView view;
    GetPhysicsDebugView(view);
    d3dSetTexture(0, nullptr);
    d3dSetVertexMode(kBatchIndexedLines);
    // Each face is outlined as a closed loop of cornerCounts[f] points; a count of 0 draws
    // nothing.
    for (int32_t f = 0; f < view.faceCount; ++f) {
        const int32_t n = view.cornerCounts[f];
        for (int32_t k = 0; k < n; ++k)
            DrawLine3D(view.corners[f][k], view.corners[f][(k + 1) % n], 0xFF00FFFFu, 0xFF00FFFFu);
    }
    for (int32_t e = 0; e < view.edgeCount; ++e) {
        const Vec3& m = view.edgeMiddles[e];
        const Vec3& n = view.edgeNormals[e];
        // Each edge normal is drawn 64 units long from the edge middle.
        DrawLine3D(m, {m.x + n.x * 64.0f, m.y + n.y * 64.0f, m.z + n.z * 64.0f}, kDebugGreen, 0xFFFF5500u);
    }
    // Every awake active body: its edges in its published pose, each with its normal tick.
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    // The lock lasts to the end of the function, so PhysicsBodies is read and the final flush runs
    // under it.
    for (int32_t b = 0; b < PhysicsBodies.count; ++b) {
        const PhysicsBodyState& p = PhysicsBodies.bodies[b];
        const Mesh* mesh = BodyShapeMesh(b);
        if (p.inactive || (p.flags & kBodyAsleep) || !mesh || !mesh->edges) continue;
        // Maps a body-local point to world: v.x, v.y and v.z scale orientation elements 0..2, 3..5
        // and 6..8 before the position is added.
        auto world = [&](const Vec3& v) {
            const Mat3& r = p.orientation;
            return Vec3{p.position.x + r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z,
                        p.position.y + r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
                        p.position.z + r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
        };
        for (uint32_t e = 0; e < mesh->edgeCount; ++e) {
            const MeshEdge& edge = mesh->edges[e];
            // Edges naming vertices past the mesh are skipped.
            if (edge.a >= mesh->vertexCount || edge.b >= mesh->vertexCount) continue;
            const Vec3 a = world(mesh->positions[edge.a]), c = world(mesh->positions[edge.b]);
            DrawLine3D(a, c, kDebugGreen, kDebugGreen);
            const Vec3 middle{(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, (a.z + c.z) * 0.5f};
            // Passing the scaled normal through world and taking the position back off leaves only
            // its rotated direction, which is then drawn from the edge middle.
            const Vec3 tip = world({edge.normal.x * 64.0f, edge.normal.y * 64.0f, edge.normal.z * 64.0f});
            DrawLine3D(middle, {middle.x + tip.x - p.position.x, middle.y + tip.y - p.position.y,
                                middle.z + tip.z - p.position.z}, kDebugGreen, kDebugGreen);
        }
    }
    d3dFlushBatch();
}

void DrawWaypointsDebug() {
    // Looked up once per area load: a missing procedure is reported once, not every frame.
    const int32_t procedure = WaypointDrawProcedure;
    if (procedure <= 0) return;
    // Worked example: a view value of 4 allows waypoints up to 2048 units away.
    const float limit = float(RenderVars.view) * 512.0f;
    float view[kWaypointViewSize];
    // GetWaypointView fills view for index i until it returns false; entries 1 to 3 hold the
    // position.
    for (int32_t i = 0; GetWaypointView(i, view); ++i) {
        const Vec3 c = ToCamera({view[1], view[2], view[3]});
        const float d = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        // Written as negations, so a NaN distance or depth also skips the waypoint.
        if (!(d <= limit) || !(c.z < 512.0f)) continue;
        // The allowed sideways offset is (512 - c.z) / projRatio: at c.z = 0 a waypoint may sit up
        // to 512 / projRatioX across, and none pass at 512.
        if (std::fabs(Camera.projRatioX * c.x) > 512.0f - c.z || std::fabs(Camera.projRatioY * c.y) > 512.0f - c.z)
            continue;
        // The procedure reads the index and the camera-space position through these engine
        // variables before each run.
        SetEngineFloat(EngineVarIndexes.index, float(i));
        SetEngineFloat(EngineVarIndexes.vector, c.x);
        SetEngineFloat(EngineVarIndexes.vector + 1, c.y);
        SetEngineFloat(EngineVarIndexes.vector + 2, c.z);
        RunProcedure(procedure);
    }
}

void ClearDebugTriangles() {
    // Marker slots are left as they are and are overwritten later.
    DebugTriangleBuffer.triangleCount = 0;
    DebugTriangleBuffer.endCount = 0;
}

bool AddDebugTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    DebugTriangleRecord& d = DebugTriangleBuffer;
    // Needs six free end slots: at endCount 191994 the triangle still fits. At six ends each, the
    // end array fills at 32000 triangles, before triangleCount reaches its own limit.
    if (d.triangleCount >= kMaxDebugTriangles || d.endCount > kDebugEndPoints - 6) return false;
    const Vec3 ends[6] = {a, b, b, c, c, a};
    for (const Vec3& e : ends) d.ends[d.endCount++] = e;
    ++d.triangleCount;
    return true;
}

bool AddDebugPoint(const Vec3& p, uint32_t value) {
    DebugTriangleRecord& d = DebugTriangleBuffer;
    if (d.triangleCount >= kMaxDebugTriangles || d.triangleCount < 0) return false;
    // Neither count changes, so points added before the next triangle share one slot and the last
    // one stays.
    d.markers[d.triangleCount] = p;
    d.markerValues[d.triangleCount] = value;
    return true;
}
