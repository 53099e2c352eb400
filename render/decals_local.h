// The pieces of decal building the shadow passes and the tests reach: the gather of the world
// surfaces under a point, the six box planes, the in-place polygon clip and the slot forms of
// the builders. The rest: render/decals.h. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/decals.h"

struct Model;

constexpr int kDecalPolygonRoom = 34;
constexpr int kDecalSurfaceLimit = 256;     // gathered surfaces a decal uses
constexpr uint32_t kDecalTriangleLimit = 256;
constexpr uint32_t kDecalFanStart = 250;    // no polygon is added once this many triangles exist
constexpr uint32_t kDecalModelFlag = 0x10000;
constexpr float kDecalMinGatherRadius = 256.0f;

struct DecalPolygonRecord {
    int32_t count;
    Vec3 v[kDecalPolygonRoom];
};
extern DecalPolygonRecord DecalPolygon;
// Index of the vertex the clip loop visits; a clip step moves it when it adds or removes one.
extern int32_t ClipVertexIndex;
extern Vec3 DecalGatherPoint;

struct DecalPlanesRecord {
    Vec3 point[6];
    Vec3 normal[6];  // inwards
    Vec3 u, v;       // texture axes
};
extern DecalPlanesRecord DecalClipPlanes;

// Fills ClipContextMain with the upward (DecalNormal-facing) terrain triangles and sector faces
// within `radius` of (x, y + radius / 2, z). `groupFlag` leaves out the faces of moving groups.
void GatherDecalSurfaces(float x, float y, float z, float radius, int32_t groupFlag);
// Planes x >= -a, x <= a, z >= -b, z <= b, y >= -c, y <= c with inward normals.
void SetupBoxClipPlanes(float a, float b, float c);
// Turns the plane points, normals and the texture axes by lmatrix.
void RotateClipPlanes();
// One clip step of DecalPolygon at vertex k against the plane (p, n).
void ClipPolygonByPlane(const Vec3& p, const Vec3& n, int32_t k);
// A decal-room model (256 faces, 768 vertices and coordinate pairs), flag word 0.
Model* NewDecalModel();
// Builds or rebuilds the decal in `slot` around `centre` (half-sizes a along x, b along z, c
// along y). A slot model whose flag word is 0 is released (slot null) when nothing was made.
void BuildDecalModelInSlot(Model*& slot, const Vec3& centre, float a, float b, float c, float light, float angle,
                           int32_t groupFlag);
// A model of one body part (0..7) of a character, centred on its mean; `centre` gets that
// mean. The slot's previous model is released when its flag word is 0. Null when nothing.
Model* ExtractBodyPartModel(Model*& slot, int32_t character, int32_t part, Vec3& centre);
// Moves `position` by `motion` in sub-steps of collision with the radius.
void MoveObjectStepped(Vec3& position, const Vec3& motion, float radius);
// The sub-steps of a stepped move: trunc(|motion| / (radius / 4 + 4) + 1), at most 4096.
int32_t MoveObjectSteps(float length, float radius);
