// The collision step of moving volumes: gathering the surfaces around a point, and moving a
// volume through what was gathered.
//
// The collision work builds both; until then the gathering collects nothing and a move leaves
// the position as it is. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Kind mask bits the gathering reads (0 means 0x3ff); the others of the trace vocabulary
// have no effect here.
constexpr uint32_t kClipTerrain = 1;
constexpr uint32_t kClipDecorations = 4;
constexpr uint32_t kClipSectors = 8;
constexpr uint32_t kClipCharacters = 16;
constexpr uint32_t kClipGroupFaces = 64;
constexpr uint32_t kClipBodies = 256;

constexpr int kMaxClipColumns = 96;
constexpr int kMaxClipSurfaces = 12000;
constexpr int kClipPointsPerSurface = 4;
constexpr int kMaxClipPolygonPoints = 32;
constexpr int kClipPlanes = 10;

// A vertical column standing for a character or a decoration.
struct ClipColumn {
    float x, z;
    float bottom, top;
    float radius;
    uint32_t shape;  // kClipColumnRound: horizontal distance; 0 square: the larger axis distance
};
constexpr uint32_t kClipColumnRound = 8;

// Surface flags.
constexpr uint8_t kClipSurfaceTriangle = 1;   // the fourth point repeats the third
constexpr uint8_t kClipSurfaceTouchOnly = 2;  // touched (triggers, group) but never blocks

struct ClipSurface {
    uint8_t flags;
    uint16_t group;       // global group number of the owning sector group, 0 none
    uint16_t faceNumber;  // the decal builder's: sector face index + 1, 0 terrain
    int32_t body;         // physics body the triangle belongs to, -1 static geometry
    Vec3 normal;          // unit; the front side is the side it points to
};

struct ClipPlane {
    Vec3 point;
    Vec3 normal;
};

// The collision geometry gathered around one mover, the mover's volume and the results of its
// last move. Counts start from 0 at every gather; points are four per surface.
struct ClipContext {
    int32_t pointCount;
    int32_t columnCount;
    int32_t surfaceCount;
    int32_t sectorFaceCount;  // statistics: sector faces that passed the face-flag filter
    ClipColumn columns[kMaxClipColumns];
    Vec3 points[kMaxClipSurfaces * kClipPointsPerSurface];
    ClipSurface surfaces[kMaxClipSurfaces];
    uint32_t surfaceColours[kMaxClipSurfaces];  // 0xRRGGBB, the decal builder's alone
    // The character not gathered as a column (-1 none): callers set their own around a gather.
    int32_t excludedCharacter = -1;
    // Results of the last move.
    uint32_t floorGroup;
    uint32_t contactGroup;
    Vec3 contactNormal;
    // The physics body whose own triangles are left out (-1 none); set before every gather.
    int32_t ownBody = -1;
    // Activation bits a touched trigger receives: 4 for a characters' gather, else 1.
    int32_t touchMode;
    // The mover's volume.
    float radius, height, stepHeight;
    Vec3 position;  // the gather point; during a move the mover's position
    // Scratch of the move.
    int32_t polygonCount;
    Vec3 polygon[kMaxClipPolygonPoints];
    Vec3 scratch;
    ClipPlane planes[kClipPlanes];
};
// The main thread's context (characters, the player, game actions, scripts, effect objects)
// and the physics step's own, which may run on the worker; never shared.
extern ClipContext ClipContextMain;
extern ClipContext ClipContextPhysics;

// Gathers the surfaces of the kinds in `kindMask` within `radius` of the point (the gather
// point lies 168 units above y). Surfaces and columns beyond the context's room are dropped;
// a non-finite point gathers nothing.
void CollectClipSurfaces(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                         float radius, uint32_t faceFlags);
// Appends one physics-body face (a triangle repeats its third corner); false when full.
bool AddBodyClipSurface(ClipContext& context, const Vec3 corners[4], const Vec3& normal, bool triangle,
                        int32_t body);
// The two triangles of terrain cell (i, j) as collision and traces take them (the cell's
// diagonal flag picks the split). The cell and its far corners must lie in the grid.
void TerrainCellTriangles(int32_t i, int32_t j, Vec3 tris[2][3]);
// Sets the four counts to 0.
void ClearClipContext(ClipContext& context);
// Appends face `face` of sector `sector` (false when out of range or the context is full).
bool AddSectorFaceSurface(ClipContext& context, int32_t sector, int32_t face);
// Empties the context and gathers every face of one sector group.
void CollectGroupSurfaces(ClipContext& context, int32_t sector, int32_t group);
// The segment against every gathered surface in order; the last crossing's point and the
// surface normal go to the outputs. True when there was one.
bool TraceClipSurfaces(const ClipContext& context, float sx, float sy, float sz, float ex,
                       float ey, float ez, Vec3& point, Vec3& normal);
// True at the first gathered surface the segment crosses.
bool SegmentHitsClipSurfaces(const ClipContext& context, const Vec3& start, const Vec3& end);
// Walks the surfaces in order; a crossed surface moves both ends along its normal by the
// distance of the end from its plane.
void PushSegmentOutOfSurfaces(const ClipContext& context, Vec3& end, Vec3& start);

// Moves a character volume through the gathered surfaces (push-out, slide, vertical move):
// radius `a`, height `b`, step height `c`. A non-finite position is left as it is.
void MoveWithCollision(ClipContext& context, Vec3& position, float a, float b, float c);
// The floor pass alone on the context's own position and volume: the feet rise onto the
// highest floor less than 128 units above them (no split, no radius test, no ceiling).
void ResolveFloorOnly(ClipContext& context);
// The highest floor point below y + stepHeight within the volume at (x, y, z), -1 when none.
float FindFloorBelow(ClipContext& context, float x, float y, float z, float radius,
                     float height, float stepHeight);
// 1 when a gathered surface reaches into the volume (radius a, height b, step height c)
// above its step height, else 0.
int32_t IsVolumeBlocked(ClipContext& context, float x, float y, float z, float a, float b,
                        float c);
