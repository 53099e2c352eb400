// What only the renderer uses of the scene: the frame's visibility state (the sector render
// lists, the portal planes and marks of each piece, the terrain portal, the portal toward
// another sound environment), the sector drawer's lists and the passes of the scene.
//
// Everything here is rebuilt every frame by RenderScene; main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/blob_shadows_local.h"
#include "render/debug_drawing_local.h"
#include "render/effect_drawing_local.h"
#include "render/mirrors_local.h"
#include "render/model_drawing_local.h"
#include "render/scene.h"
#include "render/sky_local.h"
#include "render/software_models_local.h"
#include "sim/sim.h"
#include "render/stencil_shadows_local.h"
#include "render/terrain_local.h"
#include "render/texture_table_local.h"
#include "render/tnl_drawing_local.h"
#include "render/water_local.h"
#include "render/visibility.h"
#include "world/world.h"

// Sector flags the walk reads.
constexpr uint32_t kSectorNotInRenderList = 0x1;  // never reached through the cell walk
constexpr uint32_t kSectorExtendsPortals = 0x2;   // the portal walk may go on through it
constexpr uint32_t kSectorSeesSky = 0x4;
constexpr uint32_t kSectorCameraFlag = 0x100;     // copied into CameraLocation.inPortalSector
constexpr uint32_t kSectorProcessorOnly = 0x1000;

// Face flags the walk and the drawer read (the portal bit: world/sector.h).
constexpr uint32_t kFaceClosedPortal = 0x1;
constexpr uint32_t kFaceTwoSided = 0x1;
constexpr uint32_t kFaceHidden = 0x2;
constexpr uint32_t kFaceViewBits = 0xC0;
constexpr uint32_t kFaceInLockedGroup = 0x40000000;
constexpr uint32_t kFaceVisible = 0x8000;
constexpr uint16_t kNoMaterialFace = 65535;

// Outcode bits of a vertex.
constexpr uint32_t kOutRight = 1, kOutLeft = 2, kOutBottom = 4, kOutTop = 8;
constexpr uint32_t kOutBehind = 0x10, kOutFaded = 0x20;
constexpr uint32_t kOutPortal0 = 0x100, kOutTerrainPortal0 = 0x1000;
constexpr uint32_t kFaceRejectMask = 0xFF3F;

constexpr int kMaxListedSectors = 61;
constexpr int kClipStackLevels = 8;
constexpr int kPortalPolygonRoom = 40;
constexpr int kMaxDrawnSectors = 256;
constexpr int kMaxVisibleSectors = 255;
constexpr int kMaxSectorVertices = 40960;
constexpr int32_t kLightmapIdBase = 1024;  // BindTextureById: ids from here are light maps

// A list of sectors: the SRL holds pieces of the camera's sector file, RenderList absolute
// sector indices.
struct SectorListRecord {
    int32_t count = 0;
    int32_t entries[kMaxListedSectors] = {};
};
extern SectorListRecord SRL;
extern SectorListRecord RenderList;

// What the walk writes per sector piece: the four camera-space planes through the eye and
// the edges of the portal it was last reached through, the r.portalclip value it was listed
// with (0 for a starting sector or one reached twice), and its distance.
struct SectorViewRecord {
    Vec3 portalPlanes[4];
    int32_t portalMark;
    float viewDistance;                // from the camera to the centre minus the radius
    uint8_t materialUsed[256];         // per material, set by the last draw
    uint8_t lightmapped;               // the last draw had light-mapped faces
};
extern SectorViewRecord SectorViews[kMaxSectors];

// The portal polygon being clipped, in camera space.
struct PortalPolygonRecord {
    Vec3 corners[kPortalPolygonRoom];
    int32_t count = 0;
};
extern PortalPolygonRecord PortalPolygon;

struct SceneStateRecord {
    Vec3 sunLightDirection{};    // SunLightDirection: where sunlight travels, normalised
    Vec3 sunDirectionView{};     // SunDirectionView: the sun direction in camera space
    int32_t cameraCellX = 0;     // CameraCellX, CameraCellZ: 512-unit cell, truncated to zero
    int32_t cameraCellZ = 0;
    int32_t inMirrorPass = 0;    // InMirrorPass
    int32_t portalClipMark = 0;  // PortalClipMark: the mark of the sector DrawSector draws
    int32_t fromRenderList = 0;  // FromRenderList
    int32_t terrainPortalCount = 0;
    Vec3 terrainPortalPlanes[4]{};
    // The nearest portal into a piece of another sound environment (the listener's opening).
    float environmentPortalDistance = -1.0f;  // squared; -1 none
    int32_t environmentPortalSector = -1;
    Vec3 environmentPortalCentre{};
    // Frame-start ms of this frame's walk, stamped on drawn pieces and files.
    uint32_t frameMs = 0;
    uint32_t previousFrameMs = 0;  // the frame before (0 on the first)
    // "Too many sectors in SRL." goes to "errors.log" once per area.
    bool listOverflowReported = false;
    // The post-render flag raised around the weapon procedure.
    int32_t postRender = 0;
};
extern SceneStateRecord SceneState;

// The sector drawer's lists.
struct DrawnSectorListRecord {
    int32_t count = 0;
    int32_t sectors[kMaxDrawnSectors] = {};
};
extern DrawnSectorListRecord DrawnSectors;
struct VisibleSectorListRecord {
    int32_t count = 0;
    int32_t sectors[kMaxVisibleSectors] = {};
};
extern VisibleSectorListRecord VisibleSectorList;
// Camera-space vertices of the sector piece the drawer works on.
extern Vec3 CameraVertices[kMaxSectorVertices];
// The sector piece the drawer and the command lists work on, -1 none (CurrentSectorIndex).
extern int32_t CurrentSector;
// 1 for each character the character pass drew this frame.
extern uint8_t CharacterDrawn[kMaxCharacters];

// ---- Portal visibility ------------------------------------------------------------------

void BuildSRLFromCamera();
void ExtendSRLThroughPortals(int32_t first, int32_t piece, float ox, float oy, float oz);
// 1 when added. Piece 255 (the outdoors) clears `viewBits` from the view mask instead.
int32_t AddSectorToSRL(int32_t first, int32_t piece, uint32_t viewBits);
int32_t AddSectorToSRLNoStamp(int32_t first, int32_t piece);
void BuildRenderListThroughPortals(int32_t first, int32_t piece, int32_t clip);
int32_t AddSectorToRenderList(int32_t sector, int32_t mark);
// The current sector's box against the screen.
bool TestSectorBoxVisible();
// A box (x0, x1, y0, y1, z0, z1) around a world position against the screen.
bool TestBoxInFrustum(const float box[6], const Vec3& position);
// A camera-space box around (px, py, pz) against the portal planes of `sector`.
bool TestBoxVisibleWithHints(float x0, float x1, float y0, float y1, float z0, float z1, float px,
                             float py, float pz, int32_t sector);
// Clips PortalPolygon against the plane through the eye with `normal` (inside: dot >= 0);
// returns the corner count left.
int32_t ClipPortalPolygon(const Vec3& normal);
// The current sector of the drawer (SectorLocator.currentSector as an index), -1 none.
int32_t CurrentSectorIndex();

// ---- Scene --------------------------------------------------------------------------------

void BuildVisibility();
void RenderVisibleSectors();

// ---- Sector drawing --------------------------------------------------------------------

void DrawSector(int32_t sector, float rx, float ry, float rz, int32_t mirror);
void DrawVisibleSectors();
void DrawSectorEffectsPass();
void DrawObjects();
void DrawCharacters();
