// Hard sun shadows through the stencil buffer: a silhouette volume per caster (sector groups
// with the shadow flag, placed objects, characters) built on the processor in camera space,
// drawn into the stencil only, then one translucent black quad over every pixel the volumes
// left above the clear value. The rest: render/stencil_shadows.h. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/stencil_shadows.h"

struct Model;
struct Sector;

constexpr uint32_t kShadowMeshFaces = 0x18000;     // 98,304
constexpr uint32_t kShadowMeshVertices = 0x30000;  // 196,608
constexpr int32_t kShadowEdgeSlots = 80000;
constexpr uint16_t kShadowEdgeFree = 0xFFFF;
constexpr float kSectorExtrusion = 16384.0f;
constexpr float kModelExtrusion = 1024.0f;
constexpr uint32_t kShadowDarkening = 0x90000000u;  // black at alpha 0x90
constexpr uint32_t kGroupCastsShadow = 64;
constexpr uint32_t kShadowFrontCap = 4, kShadowBackCap = 8;
// TestShadowVolumeVisible: depth pass safe, depth fail needed, front and back cap wanted.
constexpr uint32_t kVolumeDepthPass = 1, kVolumeDepthFail = 2;

// The one reusable volume.
struct ShadowVolume {
    int32_t depthFailCount;
    int32_t depthPassCount;
    int32_t method;     // 0 depth pass, 1 depth fail
    float extrusion;    // 16384 at the start of every pass
    Mesh side, frontCap, backCap;
    // Per caster edge: the face that claimed it last (kShadowEdgeFree: none or cancelled)
    // and its two vertices in that face's corner order.
    uint16_t edgeOwner[kShadowEdgeSlots];
    uint16_t edgeFirst[kShadowEdgeSlots];
    uint16_t edgeSecond[kShadowEdgeSlots];
};
extern ShadowVolume StencilShadowVolume;

struct ShadowLightRecord {
    Vec3 travel;      // where the light goes, normalised (world space)
    Vec3 travelView;  // the same in camera space
    Vec3 raw;         // the direction as given (towards the light)
    uint32_t set;
};
extern ShadowLightRecord ShadowLight;

// The shadow pass of the frame (with "r.realshadows").
void DrawStencilShadows();
// The shadows of the placed objects in the 3 x 3 map cells around the camera.
void DrawObjectShadowVolumes();
void SetShadowLight(ShadowLightRecord& light, float x, float y, float z);
// Allocates the three meshes on first use (until ReleaseShadowVolume); counts stay as they were.
void AllocShadowVolume(ShadowVolume& volume);
void ClearShadowVolume(ShadowVolume& volume);  // the six counts to 0
// Side quads of a model whose working vertices are in camera space (faces sharing a bit with
// ModelFaceMask left out). False when nothing was built: a null model or a full side mesh.
bool BuildModelShadowVolume(ShadowVolume& volume, const Model* model);
// Claims the edges of the sun-facing faces of group `group` and adds the caps `caps` asks
// for (kShadowFrontCap, kShadowBackCap); `view` holds the piece's camera-space vertices.
void BuildSectorShadowVolume(ShadowVolume& volume, const Sector& sector, int32_t group, uint32_t caps,
                             const Vec3* view, int32_t viewCount);
// Every claimed edge of the piece as a side quad.
void ExtrudeSectorSilhouette(ShadowVolume& volume, const Sector& sector, const Vec3* view, int32_t viewCount);
// 0 when the volume of a caster within the world sphere cannot be seen, else the flags above.
uint32_t TestShadowVolumeVisible(float x, float y, float z, float radius);
// Counts and draws the volume into the stencil; `visible` outlines its side faces too.
void DrawShadowVolume(ShadowVolume& volume, bool visible);
void DrawShadowMeshPasses(const Mesh& mesh, int32_t method);
// The pieces of the pass: the stencil-only state, and the darkening with the state reset.
void BeginShadowStencil();
void EndShadowStencil();
// A model standing at world `position` whose working vertices are posed around it (not yet
// in camera space): moved into camera space, built and drawn with the current method.
void CastModelShadow(Model* model, const Vec3& position, bool visible);
