/*
 * Draws the frame's 3D scene and keeps the visibility state that the passes share. RenderScene
 * first derives the sun direction and camera matrices. BuildVisibility then finds the camera's
 * sector and its portal list, and the passes run in a fixed order, with the weapon procedure last
 * after a depth clear. RenderVisibleSectors draws the camera's sector and its listed pieces, each
 * clipped by its portal mark. It then walks the map cells around the camera, collects further
 * pieces into RenderList and draws them. SceneState carries the frame stamps, the portal mark and
 * the flags DrawSector reads. ResetSceneState empties all of this for a new area.
 */
#include "render/scene_local.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/camera_transforms_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_settings.h"
#include "render/screenshots.h"
#include "render/screen_overlay_local.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

SceneStateRecord SceneState;
uint8_t SectorDrawnFlags[kSectorDrawnFlagCount];

namespace {

constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kDepthBiasBits = 4;  // the bits 4, not the float 4.0
// With this view-mask bit set, the map-cell walk is skipped.
constexpr uint32_t kViewMaskOutdoorsHidden = 64;
// Three cells each way covers a 7 by 7 block of map cells, cut to the 16 by 16 grid.
constexpr int kCellWalkRadius = 3;
constexpr int kMapCellGrid = 16;
constexpr int kMapCellSlots = 256;

// A timed pass: the seconds it took are added to one step of the statistics column.
struct PassTimer {
    // The constructor laps the watch so timing starts here. The destructor adds the elapsed
    // seconds, so the enclosing braces decide what is timed. Both flare passes add into the same
    // step.
    explicit PassTimer(FrameStep step) : step_(step) { StopwatchLap(watch_); }
    ~PassTimer() { FrameStepSeconds[step_] += float(StopwatchLap(watch_)); }
    FrameStep step_;
    Stopwatch watch_;
};

// While player 0 carries a body, the weapon pass and its depth clear are skipped.
bool HostCarriesBody() { return ServerPlayers[0].carriedBody > 0; }

// The depth of the finished 3D passes, before the weapon pass clears it: a depth shot asked
// for is taken now, and with "r.flares 3" a copy is held for the flares' depth test in this
// frame's world update, which releases it. A copy the update did not release (a paused game)
// goes first.
void KeepSceneDepth() {
    d3dUnlockDepthBuffer(0);
    TakePendingDepthShot();
    if (RenderVars.flares == 3) d3dLockDepthBuffer(0);
}

void DrawListedSector(int32_t sector, const Vec3& reference, int32_t mirror) {
    // The piece's mark is set only while DrawSector runs. It goes back to 0, so later draws are
    // not clipped by a stale mark.
    SceneState.portalClipMark = SectorViews[sector].portalMark;
    DrawSector(sector, reference.x, reference.y, reference.z, mirror);
    SceneState.portalClipMark = 0;
}

} // namespace

void ResetSceneState() {
    SceneState = SceneStateRecord{};
    // The serial wraps from 0x7FFFFFFF to 1, so it never becomes 0 or negative.
    ShaderLookupSerial = ShaderLookupSerial >= 0x7FFFFFFF ? 1 : ShaderLookupSerial + 1;
    SRL.count = 0;
    RenderList.count = 0;
    DrawnSectors.count = 0;
    VisibleSectorList.count = 0;
    std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
    std::memset(SectorViews, 0, sizeof SectorViews);
    ForgetEntityLights();
}

SceneOpeningRecord SceneOpening() {
    SceneOpeningRecord opening;
    // Without a portal, the default record is returned: sector -1 and distance -1.
    if (SceneState.environmentPortalSector < 0) return opening;
    opening.sector = SceneState.environmentPortalSector;
    opening.squaredDistance = SceneState.environmentPortalDistance;
    opening.centre = SceneState.environmentPortalCentre;
    return opening;
}

void RenderScene() {
    if (!RendererReady) return;
    const Vec3 sun{Sun.sunDirection[0], Sun.sunDirection[1], Sun.sunDirection[2]};
    // The tiny term keeps a zero-length sun vector from dividing by zero; such a vector then gives
    // a zero direction.
    const float inverse = 1.0f / (vec3::Length(sun) + 1.1920929e-7f);
    SceneState.sunLightDirection = Vec3{-sun.x * inverse, -sun.y * inverse, -sun.z * inverse};
    d3dClear(kClearDepth);
    RenderReflection();
    CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
    CalcInvCameraMatrix();
    // TruncToInt followed by integer division rounds toward zero. Example: x -700 gives cell -1
    // and x 700 gives cell 1, but x -300 and x 300 both give cell 0.
    SceneState.cameraCellX = TruncToInt(Camera.position.x) / 512;
    SceneState.cameraCellZ = TruncToInt(Camera.position.z) / 512;
    // The camera-space sun uses the raw, unnegated vector, not sunLightDirection.
    transformtocamera(SceneState.sunDirectionView, sun);
    // The bias holds for all 3D passes and is reset to 0 before the overlay bars.
    d3dSetDepthBias(kDepthBiasBits);
    BuildVisibility();
    RenderMirror();
    SelectTerrainPatches();
    SetupCamera();
    ClearDebugTriangles();
    DrawSky();
    DrawTerrain();
    RenderVisibleSectors();
    DrawPhysicsDebug();
    DrawBlobShadows();
    {
        PassTimer timer(kStepGfxRender);
        DrawFlaresAndRain(0);
    }
    if (RenderVars.water) DrawWater();
    DrawVisibleSectors();
    DrawSectorEffectsPass();
    {
        PassTimer timer(kStepGfxRender);
        DrawFlaresAndRain(1);
    }
    {
        PassTimer timer(kStepShadowRender);
        if (RenderVars.realshadows != 0) DrawStencilShadows();
        // Runs after the stencil shadows and before the weapon clear, so the depth it keeps is the
        // finished world's.
        KeepSceneDepth();
        if (!HostCarriesBody()) {
            // The depth clear stops world geometry from hiding the weapon. postRender is 1 only
            // while the procedure runs.
            d3dClear(kClearDepth);
            SceneState.postRender = 1;
            if (HookProcedures.renderPostObjectsWeapon > 0) RunProcedure(HookProcedures.renderPostObjectsWeapon);
            SceneState.postRender = 0;
        }
    }
    d3dSetDepthBias(0);
    DrawOverlayBars();
}

void BuildVisibility() {
    CameraLocation.sector = -1;
    CameraLocation.floorFace = -1;
    CameraLocation.inPortalSector = 0;
    SceneState.inMirrorPass = 0;
    VisibleSectorList.count = 0;
    SRL.count = 0;
    SceneState.terrainPortalCount = 0;
    SectorLocator.viewMask = 0;
    // The previous stamp is saved before the new one overwrites it.
    SceneState.previousFrameMs = SceneState.frameMs;
    SceneState.frameMs = uint32_t(FrameTime.frameStartMs);
    // With r.hints off, the camera sector stays -1 and the SRL stays empty, so only the map-cell
    // walk draws sectors.
    if (!RenderVars.hints) return;
    FindCameraSector();
    if (CameraLocation.inPortalSector) BuildSRLFromCamera();
    if (RenderVars.flares && CameraLocation.inPortalSector) CollectFlares();
    // A terrain portal is kept only when exactly one was found and r.clipterrain is on.
    if (SceneState.terrainPortalCount != 1 || !RenderVars.clipterrain) SceneState.terrainPortalCount = 0;
}

void RenderVisibleSectors() {
    // The flags are cleared here, so the cell walk below skips only pieces flagged during this
    // frame's drawing.
    std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
    // Each map cell spans 32 of the 512-unit cells. Example: cameraCellX 100 gives 3, so columns 0
    // to 6 are walked.
    const int32_t cx = SceneState.cameraCellX / 32;
    const int32_t cz = SceneState.cameraCellZ / 32;
    DrawnSectors.count = 0;
    const int32_t camera = CameraLocation.sector;
    const int32_t file = CameraLocation.sectorFile;
    if (CameraLocation.inPortalSector && camera >= 0 && camera < SectorCount && file >= 0 &&
        file < SectorFiles.count) {
        SectorFiles.files[file].lastDrawnMs = SceneState.frameMs;
        const Vec3 reference = Sectors[camera].origin;
        SceneState.portalClipMark = 0;
        // The camera's own sector is drawn with mark 0, which means unclipped, and with the mirror
        // flag.
        DrawSector(camera, reference.x, reference.y, reference.z, SceneState.inMirrorPass != 0);
        const int32_t first = SectorFiles.files[file].firstSector;
        // Index 0 is skipped because the camera's piece was drawn above. The other entries are
        // offsets from the file's first sector.
        for (int32_t i = 1; i < SRL.count; ++i) {
            const int32_t sector = first + SRL.entries[i];
            if (sector < 0 || sector >= SectorCount) continue;
            // Listed pieces are drawn relative to the camera sector's origin, not their own.
            DrawListedSector(sector, reference, 0);
        }
    }
    RenderList.count = 0;
    if (!(SectorLocator.viewMask & kViewMaskOutdoorsHidden)) {
        for (int32_t row = cz - kCellWalkRadius; row <= cz + kCellWalkRadius; ++row) {
            if (row < 0 || row >= kMapCellGrid) continue;
            for (int32_t col = cx - kCellWalkRadius; col <= cx + kCellWalkRadius; ++col) {
                if (col < 0 || col >= kMapCellGrid) continue;
                int32_t files[kMapCellSlots];
                const int32_t count = SectorFilesInMapCell(col, row, files, kMapCellSlots);
                for (int32_t e = 0; e < count; ++e) {
                    if (files[e] < 0 || files[e] >= SectorFiles.count) continue;
                    const SectorFileEntry& entry = SectorFiles.files[files[e]];
                    for (int32_t k = 0; k < entry.sectorCount; ++k) {
                        const int32_t sector = entry.firstSector + k;
                        // This is break, not continue: once one index is out of range, the rest of
                        // the file's pieces are too.
                        if (sector < 0 || sector >= SectorCount) break;
                        if (SectorDrawnFlags[sector] || (Sectors[sector].flags & kSectorNotInRenderList)) continue;
                        BuildRenderListThroughPortals(entry.firstSector, k, 0);
                    }
                }
            }
        }
    }
    // fromRenderList is 1 while RenderList pieces are drawn, each relative to its own origin.
    SceneState.fromRenderList = 1;
    for (int32_t i = 0; i < RenderList.count; ++i) {
        const int32_t sector = RenderList.entries[i];
        DrawListedSector(sector, Sectors[sector].origin, 0);
    }
    SceneState.fromRenderList = 0;
    DrawCellSprites();
    DrawSectorRegionPass();
    d3dSetAlphaRef(0);
    OverlayCounts.drawnSectors = DrawnSectors.count;
}
