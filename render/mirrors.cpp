/*
 * Handles the extra views of the scene and the lens-flare list. CollectFlares walks the lights of
 * the sectors in the render list and adds flares inside the view cone and open portals to Flares,
 * keyed so that a light already listed is refreshed instead of added again. RenderReflection and
 * RenderMirror each save the camera, move it to a mirrored position, draw part of the scene, and
 * then put the camera back. They set MirrorState flags that DrawSector, the terrain drawer and the
 * model drawers read while the pass runs. RenderReflection draws into the 512 x 512 target before
 * the main camera is set up; RenderMirror draws into the main frame after visibility, and its
 * depth is cleared afterward so the main view covers it.
 */
#include "render/mirrors_local.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/bitmap_font.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/screen_overlay_local.h"
#include "render/scene_local.h"
#include "render/texture_table_local.h"
#include "render/water_local.h"
#include "sim/sim.h"
#include "world/world.h"

FlareListRecord Flares;
MirrorStateRecord MirrorState;

using namespace vec3;

namespace {

constexpr float kFlareReach = 512.0f;
constexpr float kFlareConeShrink = 0.8f;
constexpr float kFlareBehindLimit = 256.0f;
constexpr float kReflectionWiden = 2.0f / 3.0f;
constexpr uint32_t kClearAll = 7;
constexpr uint32_t kClearDepth = 2;
constexpr int32_t kSkyAlphaOpaque = 250;
constexpr uint32_t kTileLevels = 8;
// The water tile repeats 64 times across the 512-pixel target, so one repeat covers 8 pixels.
constexpr float kTileRepeat = 64.0f;

// What a mirrored or reflected view changes of the camera, put back exactly afterwards.
struct SavedView {
    // Projection scales are not saved here. Each pass restores them separately.
    Vec3 position;
    float yaw, pitch, roll;
};
SavedView SaveView() { return SavedView{Camera.position, Camera.yaw, Camera.pitch, Camera.roll}; }
void RestoreView(const SavedView& v) {
    Camera.position = v.position;
    Camera.yaw = v.yaw;
    Camera.pitch = v.pitch;
    Camera.roll = v.roll;
}

void RebuildCameraMatrices() {
    CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
    CalcInvCameraMatrix();
}

void RecomputeConeFactors() {
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    // Projection scale per half-screen pixel. For example, a 640-wide screen with projScaleX 320
    // gives 1. A zero-sized screen keeps the old ratio.
    if (halfW > 0.0f) Camera.projRatioX = Camera.projScaleX / halfW;
    if (halfH > 0.0f) Camera.projRatioY = Camera.projScaleY / halfH;
}

void MakeProjectionPositive() {
    // Undoes the sign flip made by ReflectCamera, since the saved view does not hold the scales.
    Camera.projScaleX = std::fabs(Camera.projScaleX);
    Camera.projScaleY = std::fabs(Camera.projScaleY);
}

bool InsidePortal(int32_t sector, const Vec3& c) {
    const SectorViewRecord& view = SectorViews[sector];
    // Mark 0 means the sector was not reached through a portal, so nothing clips it.
    if (view.portalMark == 0) return true;
    for (const Vec3& plane : view.portalPlanes)
        if (Dot(c, plane) < 0.0f) return false;
    return true;
}

void CollectSectorFlares(int32_t sector, const Vec3& reference) {
    const Sector& s = Sectors[sector];
    if (!s.lights) return;
    const float fx = Camera.projRatioX, fy = Camera.projRatioY;
    for (int32_t i = 0; i < s.lightCount; ++i) {
        const SectorLight& light = s.lights[i];
        if (light.field6 == 0) continue;
        // Light offsets are added to the camera sector's origin, so every sector's lights are
        // placed in the same frame.
        const Vec3 p = Add(reference, light.field1);
        Vec3 c;
        transformtocamera(c, Sub(p, Camera.position));
        // Camera-space z: lights with z of 256 or more, behind the eye past that slack, are
        // dropped.
        if (!(c.z < kFlareBehindLimit)) continue;
        // The light passes if its screen position lies within 1.25 × (1 + 512/|z|) half-widths of
        // the centre. At z = -2048 that limit is about 1.56 half-widths, so flares just off the
        // edge still count.
        if (std::fabs(fx * c.x * kFlareConeShrink) > kFlareReach - c.z) continue;
        if (std::fabs(fy * c.y * kFlareConeShrink) > kFlareReach - c.z) continue;
        if (!InsidePortal(sector, c)) continue;
        // The key is sector × 256 + light index. For example, light 3 of sector 10 gets 2563, so
        // the same light seen again only refreshes its flare.
        AddFlare(p.x, p.y, p.z, sector * 256 + i, float(light.field6), float(light.field7), light.field4.x,
                 light.field4.y, light.field4.z);
    }
}

// The mirror face of the camera's sector: its plane; false when the sector has none.
bool FindMirrorPlane(int32_t sector, Vec3& point, Vec3& normal) {
    const Sector& s = Sectors[sector];
    if (!s.usesMirrorShader || !s.faces || !s.positions) return false;
    const int32_t material = s.firstMirrorShader;
    if (material < 0 || material >= kSectorShaderSlots) return false;
    // The first face that uses the mirror material stands for the whole mirror, and its plane is
    // taken from that face's first corner and normal.
    const uint16_t face = s.firstFaceByShader[material];
    if (face == kNoMaterialFace || face >= s.faceCount) return false;
    const SectorFace& f = s.faces[face];
    if (f.corners[0] >= s.vertexCount) return false;
    normal = f.normal;
    point = Add(s.positions[f.corners[0]], s.origin);
    return true;
}

// The rooms the camera's sector opens onto through its open portals, for the mirrored view:
// a doorway seen in the mirror shows the room behind it, not the cleared screen. Each is
// drawn whole, without a portal clip (the portals were met from the real camera, not the
// reflected one); the depth written by the camera's sector keeps them to its openings, and
// the mirror plane still cuts away what lies behind the mirror.
void DrawMirroredNeighbours(int32_t sector, const Vec3& reference) {
    const int32_t file = CameraLocation.sectorFile;
    if (file < 0 || file >= SectorFiles.count) return;
    const int32_t first = SectorFiles.files[file].firstSector;
    const Sector& s = Sectors[sector];
    if (!s.faces) return;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        const uint32_t flags = s.faces[f].flags;
        // The loop stops at the first face without the portal flag, so it relies on portal faces
        // coming first in the face array.
        if (!(flags & kFacePortal)) break;
        if (flags & kFaceClosedPortal) continue;
        const uint32_t piece = FaceShaderBits(flags);
        // The low shader bits name the linked sector within the camera's sector file. Links past
        // that file's sector count are skipped.
        if (piece == kPortalNoLink || first < 0 || int32_t(piece) >= SectorFiles.files[file].sectorCount) continue;
        const int32_t linked = first + int32_t(piece);
        if (linked == sector || linked >= SectorCount) continue;
        // Cleared before each neighbour so that none of them is clipped by portal data left from
        // earlier drawing.
        SceneState.portalClipMark = 0;
        DrawSector(linked, reference.x, reference.y, reference.z, 0);
    }
    SceneState.portalClipMark = 0;
}

// The camera reflected in the plane through the eye's distance `d` in front of it.
void ReflectCamera(const Vec3& n, float d) {
    // The eye moves to its mirror image. A camera 100 units in front of the mirror moves 200 units
    // along the normal, to 100 behind it.
    Camera.position = Sub(Camera.position, Scale(n, 2.0f * d));
    // A mostly upright mirror swaps left and right, and a floor or ceiling mirror swaps up and
    // down. The flipped sign of one projection scale gives that swap.
    if (std::fabs(n.y) <= 0.5f) Camera.projScaleX = -Camera.projScaleX;
    else Camera.projScaleY = -Camera.projScaleY;
    const float cp = std::cos(Camera.pitch);
    const Vec3 f{std::sin(Camera.yaw) * cp, -std::sin(Camera.pitch), -std::cos(Camera.yaw) * cp};
    const Vec3 r = Sub(f, Scale(n, 2.0f * Dot(f, n)));
    // Rounding can push the reflected y slightly past ±1, and asin would then give NaN.
    const float y = r.y < -1.0f ? -1.0f : (r.y > 1.0f ? 1.0f : r.y);
    Camera.yaw = std::atan2(r.x, -r.z);
    Camera.pitch = std::asin(-y);
    Camera.roll = -Camera.roll;
}

// The camera cells and the sun in camera space for the view now set up.
void TakeViewCells() {
    // Cells are 512 units wide; for example, x = 1300 falls in cell 2.
    SceneState.cameraCellX = TruncToInt(Camera.position.x) / 512;
    SceneState.cameraCellZ = TruncToInt(Camera.position.z) / 512;
    const Vec3 sun{Sun.sunDirection[0], Sun.sunDirection[1], Sun.sunDirection[2]};
    // The sun direction is turned by the matrices just rebuilt, so it matches the reflected view.
    transformtocamera(SceneState.sunDirectionView, sun);
}

void DrawWaterTileOver(const WaterSurfaceInfo& body) {
    SetZFunc(0);
    TextureState.bindStage = 0;
    const int32_t tile = body.texture;
    if (tile >= 0 && tile < kMaxTerrainTextures && TerrainTextures[tile])
        d3dAllocTexture(reinterpret_cast<const uint8_t*>(TerrainTextures[tile]), &WaterDraw.tileSlots[tile],
                        kTerrainTileSide, kTerrainTileSide, kTileLevels, 2, 0);
    else
        d3dSetTexture(0, nullptr);
    const uint32_t alpha = uint32_t(RenderVars.waterenvreflectionalpha) << 24;
    // The water tile is drawn over the whole target. Its alpha is 0xFF less the reflection-alpha
    // setting; for example, a setting of 0x40 gives 0xBF808080.
    DrawImage(0.0f, 0.0f, 512.0f, 512.0f, 0.0f, 0.0f, kTileRepeat, kTileRepeat, 0xFF808080u - alpha);
    // The depth function is set to 0 only for this full-target quad and then set back to 1.
    SetZFunc(1);
}

} // namespace

void AddFlare(float x, float y, float z, int32_t key, float size, float intensity, float r, float g, float b) {
    const int32_t now = FrameTime.frameStartMs;
    for (int32_t i = 0; i < Flares.count && i < kMaxFlares; ++i)
        if (Flares.flares[i].key == key) {
            Flares.flares[i].lastSeen = now;
            return;
        }
    // When the list is full, new lights are dropped without notice.
    if (Flares.count >= kMaxFlares) return;
    Flare& f = Flares.flares[Flares.count++];
    f = Flare{};
    f.position = Vec3{x, y, z};
    f.key = key;
    // Incoming size is stored at a quarter and intensity at eight times its value.
    f.size = size * 0.25f;
    f.intensity = intensity * 8.0f;
    f.r = r;
    f.g = g;
    f.b = b;
    f.lastSeen = now;
}

void ClearFlares() { Flares.count = 0; }

void CollectFlares() {
    const int32_t camera = CameraLocation.sector;
    const int32_t file = CameraLocation.sectorFile;
    if (camera < 0 || camera >= SectorCount || file < 0 || file >= SectorFiles.count) return;
    const Vec3 reference = Sectors[camera].origin;
    const int32_t first = SectorFiles.files[file].firstSector;
    // Entries are sector indexes within the camera's sector file, so each one is offset by the
    // file's first sector.
    for (int32_t i = 0; i < SRL.count && i < kMaxListedSectors; ++i) {
        const int32_t sector = first + SRL.entries[i];
        if (sector < 0 || sector >= SectorCount) continue;
        CollectSectorFlares(sector, reference);
    }
    OverlayCounts.flares = Flares.count;
}

bool BehindMirrorPlane(const Vec3& world) {
    // A point exactly on the plane also counts as behind it.
    return Dot(Sub(world, MirrorState.planePoint), MirrorState.planeNormal) <= 0.0f;
}

void RenderMirror() {
    if (!CameraLocation.inPortalSector) return;
    const int32_t sector = CameraLocation.sector;
    if (sector < 0 || sector >= SectorCount) return;
    Vec3 point, normal;
    if (!FindMirrorPlane(sector, point, normal)) return;
    const float d = Dot(Sub(Camera.position, point), normal);
    // Only a camera strictly in front of the mirror gets a mirrored view. This also excludes NaN.
    if (!(d > 0.0f)) return;
    MirrorState.planePoint = point;
    MirrorState.planeNormal = normal;
    const SavedView saved = SaveView();
    MirrorState.mirrorActive = 1;
    // Unlike mirrorActive, this flag is left set after the pass, for the rest of the frame.
    SceneState.inMirrorPass = 1;
    ReflectCamera(normal, d);
    RebuildCameraMatrices();
    // The matrices have to be rebuilt from the reflected angles before SetupCamera, because
    // everything drawn below reads them.
    SetupCamera();
    if (Sectors[sector].usesMirrorSkyShader) {
        const uint32_t viewMask = SectorLocator.viewMask;
        const int32_t terrainPortals = SceneState.terrainPortalCount;
        // DrawSky runs with the view mask and terrain portal count at zero, and the main pass gets
        // both back unchanged.
        SectorLocator.viewMask = 0;
        SceneState.terrainPortalCount = 0;
        DrawSky();
        SectorLocator.viewMask = viewMask;
        SceneState.terrainPortalCount = terrainPortals;
    }
    // Clears every sector's drawn mark so the mirrored view can draw sectors the main pass will
    // draw again.
    std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
    SceneState.portalClipMark = 0;
    const Vec3 reference = Sectors[sector].origin;
    DrawSector(sector, reference.x, reference.y, reference.z, 0);
    DrawMirroredNeighbours(sector, reference);
    DrawCellSprites();
    DrawSectorEffectsPass();
    DrawFlaresAndRain(0);
    DrawVisibleSectors();
    DrawFlaresAndRain(1);
    // Only depth is cleared. The mirrored picture stays in the frame, and the main view is drawn
    // over it without being hidden by the mirrored depths.
    d3dClear(kClearDepth);
    RestoreView(saved);
    MakeProjectionPositive();
    MirrorState.mirrorActive = 0;
    RebuildCameraMatrices();
    SetupCamera();
}

void RenderReflection() {
    MirrorState.reflectionDrawn = 0;
    // The nearest body is used up here, so the next water pass has to choose one again.
    WaterDraw.nearestDistance = kNoReflectionDistance;
    const int32_t body = WaterDraw.nearestBody;
    if (body == -1 || RenderVars.waterenvreflection == 0) return;
    WaterDraw.nearestBody = -1;
    WaterSurfaceInfo water{};
    if (!GetWaterSurface(body, water)) return;
    // A camera under the water surface gets no reflection.
    if (Camera.position.y < water.level) return;
    if (!SetRenderTarget512()) return;
    const SavedView saved = SaveView();
    const float scaleX = Camera.projScaleX, scaleY = Camera.projScaleY;
    // Mirrors the eye in the water plane. With level 100 and eye height 130, the reflected eye
    // sits at 70.
    Camera.position.y = 2.0f * water.level - Camera.position.y;
    MirrorState.reflectionPassActive = 1;
    MirrorState.reflectionLevel = water.level;
    Camera.pitch = -Camera.pitch;
    Camera.roll = -Camera.roll;
    // Scaling both projection scales by 2/3 widens the field of view, so the reflection covers
    // more than the screen.
    Camera.projScaleX *= kReflectionWiden;
    Camera.projScaleY *= kReflectionWiden;
    RecomputeConeFactors();
    SetupCamera();
    // TakeViewCells transforms with these matrices, so it has to come after the rebuild.
    RebuildCameraMatrices();
    TakeViewCells();
    SetupCamera();
    d3dClear(kClearAll);
    DrawSky();
    // Terrain and sectors appear only in mode 2, and only when the sky is drawn less than nearly
    // opaque.
    if (RenderVars.waterenvreflection == 2 && RenderVars.waterenvreflectionskyalpha < kSkyAlphaOpaque) {
        DrawTerrain();
        RenderVisibleSectors();
    }
    DrawWaterTileOver(water);
    RestoreRenderTarget();
    MirrorState.reflectionDrawn = 1;
    // Scaling by 1.5 cancels the earlier 2/3 before SetupCamera runs once more with the plain
    // field of view.
    Camera.projScaleX *= 1.5f;
    Camera.projScaleY *= 1.5f;
    RecomputeConeFactors();
    SetupCamera();
    RestoreView(saved);
    // The saved scales, not the widened ones times 1.5, so that no rounding is left behind.
    Camera.projScaleX = std::fabs(scaleX);
    Camera.projScaleY = std::fabs(scaleY);
    RecomputeConeFactors();
    MirrorState.reflectionPassActive = 0;
    RebuildCameraMatrices();
}
