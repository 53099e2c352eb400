#include "render/scene_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/model_drawing_local.h"
#include "render/model_mappings_local.h"
#include "render/render_presets_local.h"
#include "render/render_settings.h"
#include "render/screen_overlay_local.h"
#include "render/script_drawing.h"
#include "render/sector_drawing.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/texture_table_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

DrawnSectorListRecord DrawnSectors;
uint8_t CharacterDrawn[kMaxCharacters];
VisibleSectorListRecord VisibleSectorList;
Vec3 CameraVertices[kMaxSectorVertices];
int32_t CurrentSector = -1;

namespace {

using namespace vec3;

constexpr int32_t kBatchIndexLimit = 1536;
constexpr float kBehindZ = -2.0f;
constexpr float kFadeRate = 0.12451171875f;  // 255 / 2048: a vertex fades out over 2048 units
constexpr uint32_t kLabelPostRender = 1;
constexpr uint32_t kLabelPostWaterRender = 2;
constexpr int32_t kMaxMaterials = 256;
constexpr int kObjectSlots = 8;
constexpr uint16_t kNoBodyState = 0x80;

// The drawer's per-vertex work arrays, shared by every sector.
uint32_t VertexCodes[kMaxSectorVertices];
uint32_t VertexAlpha[kMaxSectorVertices];

struct Stopclock {
    Stopclock() { StopwatchLap(watch); }
    float Seconds() { return float(StopwatchLap(watch)); }
    Stopwatch watch;
};

bool FaceCornersValid(const Sector& s, const SectorFace& face) {
    for (uint16_t c : face.corners)
        if (c >= s.vertexCount) return false;
    return true;
}

int32_t FaceMaterial(const SectorFace& face) { return int32_t(face.shaderWord & 0xFF); }

// The sector's texture id for a face, 0 when the face's texture index is out of range.
int32_t FaceTextureId(const Sector& s, int32_t face) {
    if (!s.textureNumbers) return 0;
    const int32_t t = s.textureNumbers[face];
    return t >= 0 && t < kSectorTextureSlots ? s.textureSlots[t] : 0;
}

int32_t FaceLightmap(const Sector& s, int32_t face) {
    if (!s.lightMapNumbers) return 0;
    const int32_t id = s.lightMapNumbers[face];
    return id > 0 && id < 256 ? id : 0;
}

bool MaterialInRange(int32_t m) { return m >= 1 && m < Shaders.count && m < kMaxMaterials; }

void AppendVisible(int32_t sector) {
    for (int32_t i = 0; i < VisibleSectorList.count; ++i)
        if (VisibleSectorList.sectors[i] == sector) return;
    if (VisibleSectorList.count < kMaxVisibleSectors) VisibleSectorList.sectors[VisibleSectorList.count++] = sector;
}

// Vertex step (10) of DrawSector: alpha, outcodes and the camera-space copy.
void ClassifyVertices(const Sector& s, const Vec3& origin, bool fading, bool terrainClip, float kx, float ky) {
    const float far = float(RenderVars.view - 4) * 512.0f;
    const int32_t count = s.vertexCount < kMaxSectorVertices ? s.vertexCount : kMaxSectorVertices;
    const Vec3* planes = SectorViews[CurrentSector].portalPlanes;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 p = Add(origin, s.positions[i]);
        uint32_t code = 0;
        uint32_t alpha = 255;
        if (fading && std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) > far) {
            const float beyond = Length(p) - far;
            if (beyond > 0.0f) {
                const int32_t a = 255 - TruncToInt(beyond * kFadeRate);
                alpha = a < 1 ? 0 : uint32_t(a);
                if (a < 1) code |= kOutFaded;
            }
        }
        Vec3 c;
        transformtocamera(c, p);
        if (SceneState.portalClipMark)
            for (int k = 0; k < 4; ++k)
                if (Dot(c, planes[k]) < 0.0f) code |= kOutPortal0 << k;
        if (terrainClip)
            for (int k = 0; k < 4; ++k)
                if (Dot(c, SceneState.terrainPortalPlanes[k]) < 0.0f) code |= kOutTerrainPortal0 << k;
        // The mirrored view shows only what lies in front of the mirror.
        if (MirrorState.mirrorActive && BehindMirrorPlane(Add(p, Camera.position))) code |= kOutPortal0;
        if (c.z <= kBehindZ) {
            if (c.x >= -kx * c.z) code |= kOutRight;
            if (c.x <= kx * c.z) code |= kOutLeft;
            if (c.y <= ky * c.z) code |= kOutBottom;
            if (c.y >= -ky * c.z) code |= kOutTop;
        } else {
            code |= kOutBehind;
        }
        VertexCodes[i] = code;
        VertexAlpha[i] = alpha << 24;
        CameraVertices[i] = c;
    }
}

bool FaceDrawable(const Sector& s, int32_t f, const Vec3& origin) {
    SectorFace& face = s.faces[f];
    face.flags &= ~kFaceVisible;
    if (face.flags & (kFacePortal | kFaceHidden | kFaceInLockedGroup)) return false;
    if (!FaceCornersValid(s, face) || face.corners[0] >= kMaxSectorVertices) return false;
    uint32_t all = 0xFFFFFFFFu;
    for (uint16_t c : face.corners) all &= c < kMaxSectorVertices ? VertexCodes[c] : 0xFFFFFFFFu;
    if ((all & kFaceRejectMask) != 0) return false;
    if (!(face.flags & kFaceTwoSided) && Dot(Add(origin, s.positions[face.corners[0]]), face.normal) > 0.0f)
        return false;
    face.flags |= kFaceVisible;
    return true;
}

// Opens the batch for the faces that follow: mode 5 with the light map in stage 0 and the
// texture in stage 1, or mode 4 with the texture alone. Rebinding flushes first.
struct FaceBinding {
    int32_t texture = -1;
    int32_t lightmap = -1;
};

void BindFace(FaceBinding& bound, int32_t texture, int32_t lightmap) {
    if (bound.texture == texture && bound.lightmap == lightmap) return;
    const bool modeChange = (bound.lightmap > 0) != (lightmap > 0) || bound.lightmap < 0;
    d3dFlushBatch();
    // A face whose texture is missing reads plain white, never what the last pass left bound.
    d3dSetTexture(0, nullptr);
    d3dSetTexture(1, nullptr);
    if (lightmap > 0) {
        if (modeChange) SetLightmapStages();
        TextureState.bindStage = 0;
        BindTextureById(kLightmapIdBase + lightmap);
        TextureState.bindStage = 1;
        BindTextureById(texture);
        TextureState.bindStage = 0;
        d3dSetVertexMode(kBatchIndexed2);
    } else {
        if (modeChange) SetSingleTextureStages();
        TextureState.bindStage = 0;
        BindTextureById(texture);
        d3dSetVertexMode(kBatchIndexed);
    }
    bound.texture = texture;
    bound.lightmap = lightmap;
}

void EmitFanIndices(VertexBatch& b, int corners) {
    const uint16_t n = uint16_t(b.vertexCount);
    uint16_t* out = b.indices + b.indexCount;
    out[0] = n, out[1] = uint16_t(n + 1), out[2] = uint16_t(n + 2);
    b.indexCount += 3;
    if (corners == 4) {
        out[3] = n, out[4] = uint16_t(n + 2), out[5] = uint16_t(n + 3);
        b.indexCount += 3;
    }
    b.vertexCount += corners;
}

void EmitFace(const Sector& s, int32_t f, const Vec3& reference, bool lightmapped) {
    const SectorFace& face = s.faces[f];
    const int corners = face.corners[2] != face.corners[3] ? 4 : 3;
    VertexBatch& b = DeviceState.batch;
    if (b.indexCount > kBatchIndexLimit) d3dSetVertexMode(DeviceState.mode);
    for (int k = 0; k < corners; ++k) {
        const uint16_t v = face.corners[k];
        const Vec3 p = Add(reference, s.positions[v]);
        const uint32_t colour = ((s.cornerColors ? s.cornerColors[f][k] : 0x808080u) & 0xFFFFFFu) | VertexAlpha[v];
        const float u = s.uvs ? s.uvs[f][k] : 0.0f, tv = s.uvs ? s.uvs[f][4 + k] : 0.0f;
        if (lightmapped) {
            const float lu = s.lightMapUvs ? s.lightMapUvs[f][k] : 0.0f;
            const float lv = s.lightMapUvs ? s.lightMapUvs[f][4 + k] : 0.0f;
            b.writeVertex2[k] = BatchVertex2{p.x, p.y, p.z, colour, 0, lu, lv, u, tv};
        } else {
            b.writeVertex[k] = BatchVertex{p.x, p.y, p.z, colour, 0, u, tv};
        }
    }
    if (lightmapped) b.writeVertex2 += corners;
    else b.writeVertex += corners;
    EmitFanIndices(b, corners);
}

// The vertex colours of a software-lit pass, taken from the run's colour source once.
struct LitColour {
    int32_t source = kColourSourceLightmap;
    float scale = 1.0f;   // on the face's corner colours
    uint32_t run = 0;     // the run colour with the model alpha, for source 0
};

LitColour LitColourOfRun(float r, float g, float b) {
    LitColour c;
    c.source = ShaderCommands.colourSource;
    c.scale = r / 128.0f;
    auto byte = [](float v) { return uint32_t(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : TruncToInt(v))); };
    c.run = (ShaderCommands.modelAlpha & 0xFF000000u) | byte(r) << 16 | byte(g) << 8 | byte(b);
    return c;
}

// Corner k of face f at vertex v, with the vertex's fade alpha.
uint32_t CornerColour(const Sector& s, int32_t f, int k, uint16_t v, const LitColour& c) {
    const uint32_t fade = v < kMaxSectorVertices ? VertexAlpha[v] : 0xFF000000u;
    switch (c.source) {
    case kColourSourceRun: return (c.run & 0xFFFFFFu) | ((c.run >> 24) < (fade >> 24) ? c.run & 0xFF000000u : fade);
    case kColourSourceReflection:
    case kColourSourceReflection45: return (v < kWorkVertexCapacity ? VertexColourBuffer[v] & 0xFFFFFFu : 0u) | fade;
    default: break;
    }
    const uint32_t corner = s.cornerColors ? s.cornerColors[f][k] : 0x808080u;
    uint32_t scaled = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float value = float((corner >> shift) & 0xFF) * c.scale;
        scaled |= uint32_t(value > 255.0f ? 255.0f : value) << shift;
    }
    return scaled | fade;
}

// The texture coordinates of corner k of face f at vertex v: those a mapping line computed
// per vertex or per face, else the face's own.
void CornerCoordinates(const Sector& s, int32_t f, int k, uint16_t v, float& u, float& tv) {
    if (ShaderCommands.uvModified == 1 && v < kWorkVertexCapacity) {
        u = MappingBuffer[v][0];
        tv = MappingBuffer[v][1];
    } else if (ShaderCommands.uvModified == 2 && f < kWorkVertexCapacity) {
        u = FaceUVBuffer[f][2 * k];
        tv = FaceUVBuffer[f][2 * k + 1];
    } else {
        u = s.uvs ? s.uvs[f][k] : 0.0f;
        tv = s.uvs ? s.uvs[f][4 + k] : 0.0f;
    }
}

// The mirror material's faces laid over the reflection the mirror pass drew, before the
// sector's own faces: their depth goes down even where their alpha is 0, so nothing drawn
// later behind the mirror shows through it, and their colour is blended over the reflection
// by its alpha (a clear mirror needs a texture of low alpha).
void SetAlphaTestAlways(bool always) {
    if (!DeviceState.device) return;
    d3dFlushBatch();
    DeviceState.device->SetRenderState(gfx::kRsAlphaFunc, always ? gfx::kCmpAlways : gfx::kCmpGreater);
    if (!always) d3dSetAlphaRef(0);
}

void DrawMirrorSurface(const Sector& s, const Vec3& origin) {
    const int32_t material = s.firstMirrorShader;
    if (!MaterialInRange(material)) return;
    ClassifySectorFaces(origin.x, origin.y, origin.z, material);
    // As at the start of a list: the faces' own colours, coordinates and textures.
    ShaderCommands.colourSource = kColourSourceLightmap;
    ShaderCommands.uvModified = 0;
    ShaderCommands.textureBound = 0;
    ShaderCommands.depthCutoff = 0.0f;
    ShaderCommands.modelAlpha = 0xFF000000u;
    SetAlphaTestAlways(true);
    DrawSectorSoftwareLit(128.0f, 0.0f, 0.0f, material);
    SetAlphaTestAlways(false);
}

// A mirror whose reflection was not rendered this frame (its sector is not the camera's, or
// the camera stands behind it) would leave a hole onto whatever lies behind its wall: its
// faces are drawn as the plain faces they are, opaque, since the glass's low alpha is meant
// for a reflection under it. The sector's vertices are classified.
// The view's half-extents at unit depth, for the side outcodes.
float ViewConeX() {
    return Camera.projScaleX != 0.0f ? float(VideoVars.sx) * 0.5f / std::fabs(Camera.projScaleX) : 0.0f;
}
float ViewConeY() {
    return Camera.projScaleY != 0.0f ? float(VideoVars.sy) * 0.5f / std::fabs(Camera.projScaleY) : 0.0f;
}

// A sector reached through the render list while the outdoors shows is cut by the portal to it.
bool TerrainClipped(int32_t sector) {
    return SceneState.fromRenderList && SceneState.terrainPortalCount != 0 && sector != CameraLocation.sector;
}

bool MirrorUnreflected(const Sector& s, int32_t mirror) {
    return s.usesMirrorShader && !mirror && !MirrorState.mirrorActive && MaterialInRange(s.firstMirrorShader);
}

void DrawUnreflectedMirror(const Sector& s, const Vec3& origin, const Vec3& reference) {
    if (!DeviceState.device) return;
    // The opaque preset changes these; whatever set them before gets them back.
    gfx::Device& device = *DeviceState.device;
    const uint32_t states[] = {gfx::kRsFogEnable, gfx::kRsAlphaTestEnable, gfx::kRsSrcBlend, gfx::kRsDestBlend};
    uint32_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = device.GetRenderState(states[i]);
    const uint32_t alphaOp = device.GetTextureStageState(0, gfx::kTssAlphaOp);
    const int mode = RenderPresets.lastRenderMode;
    SetRenderMode(kBlendNone);
    SetSectorWorldMatrix();
    FaceBinding bound;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        if (FaceMaterial(s.faces[f]) != s.firstMirrorShader || !FaceDrawable(s, f, origin)) continue;
        const int32_t lightmap = FaceLightmap(s, f);
        BindFace(bound, FaceTextureId(s, f), lightmap);
        EmitFace(s, f, reference, lightmap > 0);
    }
    d3dFlushBatch();
    for (int i = 0; i < 4; ++i) device.SetRenderState(states[i], saved[i]);
    device.SetTextureStageState(0, gfx::kTssAlphaOp, alphaOp);
    RenderPresets.lastRenderMode = mode;
}

// The runs of `label` materials (0: those without a deferral label) the current sector
// used this frame.
void RunSectorMaterials(int32_t sector, uint32_t label) {
    const Sector& s = Sectors[sector];
    for (int32_t m = 1; m < Shaders.count && m < kMaxMaterials; ++m) {
        if (!SectorViews[sector].materialUsed[m] || MaterialRunFirstFace(s, m, SectorDrawState.layer) < 0) continue;
        const uint32_t flags = Shaders.records[m].flags & (kLabelPostRender | kLabelPostWaterRender);
        if (label == 0 ? flags != 0 : (flags & label) == 0) continue;
        RunShaderCommands(m, &Shaders.records[m]);
    }
}

void DeferredPass(uint32_t label) {
    ShaderTime = FrameTime.frameStartMs;
    if (RenderVars.tnl || !RenderVars.seffects) return;
    for (int32_t i = 0; i < VisibleSectorList.count; ++i) {
        const int32_t sector = VisibleSectorList.sectors[i];
        if (sector < 0 || sector >= SectorCount) continue;
        CurrentSector = sector;
        Sector& s = Sectors[sector];
        SectorLocator.currentSector = &s;
        SectorDrawState.currentSector = &s;
        SectorDrawState.layer = 0;
        // The work arrays hold the last piece drawn: this piece's camera-space vertices and
        // fade again, for the mappings, the cut-off and the colours of its lists.
        if (s.positions) {
            const Vec3 origin = Sub(s.origin, Camera.position);
            const float d = Length(Add(origin, s.center));
            const float kx = Camera.projScaleX != 0.0f ? float(VideoVars.sx) * 0.5f / std::fabs(Camera.projScaleX) : 0.0f;
            const float ky = Camera.projScaleY != 0.0f ? float(VideoVars.sy) * 0.5f / std::fabs(Camera.projScaleY) : 0.0f;
            ClassifyVertices(s, origin, d + s.radius > float(RenderVars.view - 5) * 512.0f, false, kx, ky);
            SectorDrawState.vertexOutcodes = VertexCodes;
        }
        TextureState.bindStage = SectorViews[sector].lightmapped ? 1 : 0;
        SetModelDistanceVar(SectorViews[sector].viewDistance);
        RunSectorMaterials(sector, label);
    }
    TextureState.bindStage = 0;
}

} // namespace

SectorDrawStateRecord SectorDrawState;

int32_t MaterialRunFirstFace(const Sector& sector, int32_t material, int32_t layer) {
    if (material < 0 || material >= kSectorShaderSlots || !sector.faces) return -1;
    if ((layer & 3) == 0) {
        const uint16_t first = sector.firstFaceByShader[material];
        return first == kNoMaterialFace || first >= sector.faceCount ? -1 : int32_t(first);
    }
    // The sector keeps a first-face table for layer 0 only: the other layers search.
    const int32_t shift = 8 * (layer & 3);
    for (int32_t f = 0; f < sector.faceCount; ++f)
        if (!(sector.faces[f].flags & kFacePortal) && int32_t((sector.faces[f].shaderWord >> shift) & 0xFF) == material)
            return f;
    return -1;
}

int32_t CurrentSectorIndex() { return CurrentSector >= 0 && CurrentSector < SectorCount ? CurrentSector : -1; }

void DrawSector(int32_t sector, float rx, float ry, float rz, int32_t mirror) {
    if (sector < 0 || sector >= SectorCount || sector >= kMaxSectors) return;
    Sector& s = Sectors[sector];
    if (!RenderVars.showsectors || s.lockWord != 0 || SectorDrawnFlags[sector]) return;
    Stopclock clock;
    CurrentSector = sector;
    SectorLocator.currentSector = &s;
    SectorDrawState.currentSector = &s;
    SectorDrawState.layer = 0;
    SectorDrawState.vertexOutcodes = nullptr;
    if (!TestSectorBoxVisible()) {
        FrameStepSeconds[kStepSectorRender] += clock.Seconds();
        return;
    }
    if (!mirror && DrawnSectors.count < kMaxDrawnSectors) DrawnSectors.sectors[DrawnSectors.count++] = sector;
    const Vec3 reference{rx, ry, rz};
    if (RenderVars.tnl && !(s.flags & kSectorProcessorOnly)) {
        SectorDrawnFlags[sector] = 1;
        s.lastDrawnMs = SceneState.frameMs;
        ShaderTime = FrameTime.frameStartMs;
        DrawSectorTNL(sector, 0);
        if (SectorHasDeferredTnlGroups(sector)) AppendVisible(sector);
        if (MirrorUnreflected(s, mirror) && s.faces && s.positions) {
            const Vec3 origin = Sub(reference, Camera.position);
            ClassifyVertices(s, origin, false, TerrainClipped(sector), ViewConeX(), ViewConeY());
            SectorDrawState.vertexOutcodes = VertexCodes;
            DrawUnreflectedMirror(s, origin, reference);
        }
        FrameStepSeconds[kStepSectorRender] += clock.Seconds();
        return;
    }
    const bool terrainClip = TerrainClipped(sector);
    if (DebugVars.showportalproc) {
        char line[160];
        std::snprintf(line, sizeof line, "   rendering: %s  %s%s", s.name, terrainClip ? "Clipped by terrain potal" : "",
                      SceneState.portalClipMark ? "Clipped by potal" : "");
        AddGreyMessage(line);
    }
    const Vec3 origin = Sub(reference, Camera.position);
    const Vec3 centre = Add(origin, s.center);
    const float d = Length(centre);
    SectorViews[sector].viewDistance = d - s.radius;
    if (d - s.radius > float(RenderVars.view + 1) * 512.0f) {
        FrameStepSeconds[kStepSectorRender] += clock.Seconds();
        return;
    }
    const bool fading = d + s.radius > float(RenderVars.view - 5) * 512.0f;
    SectorDrawnFlags[sector] = 1;
    if (RenderVars.skipsectors || !s.faces || !s.positions) {
        FrameStepSeconds[kStepSectorRender] += clock.Seconds();
        return;
    }
    ClassifyVertices(s, origin, fading, terrainClip, ViewConeX(), ViewConeY());
    SectorDrawState.vertexOutcodes = VertexCodes;
    if (mirror && s.usesMirrorShader) DrawMirrorSurface(s, origin);

    s.lastDrawnMs = SceneState.frameMs;
    std::memset(SectorViews[sector].materialUsed, 0, sizeof SectorViews[sector].materialUsed);
    if (MirrorState.mirrorActive) SceneState.portalClipMark |= 1;

    SetSectorWorldMatrix();
    FaceBinding bound;
    bool anyLightmap = false;
    for (int32_t f = 0; f < s.faceCount; ++f) {
        if (!FaceDrawable(s, f, origin)) continue;
        const int32_t material = FaceMaterial(s.faces[f]);
        const bool validMaterial = material == 0 || MaterialInRange(material);
        if (!validMaterial) continue;  // a material byte beyond the area's lists
        SectorViews[sector].materialUsed[material] = 1;
        const int32_t lightmap = FaceLightmap(s, f);
        // The material passes light-map their faces whenever any drawn face has a light map.
        anyLightmap = anyLightmap || lightmap > 0;
        if (material != 0) continue;
        BindFace(bound, FaceTextureId(s, f), lightmap);
        EmitFace(s, f, reference, lightmap > 0);
    }
    d3dFlushBatch();
    if (MirrorUnreflected(s, mirror)) DrawUnreflectedMirror(s, origin, reference);
    if (anyLightmap) SetSingleTextureStages();
    SectorViews[sector].lightmapped = anyLightmap ? 1 : 0;
    TextureState.bindStage = anyLightmap ? 1 : 0;
    ShaderTime = FrameTime.frameStartMs;
    SetModelDistanceVar(SectorViews[sector].viewDistance);
    if (RenderVars.seffects) {
        for (int32_t m = 1; m < Shaders.count && m < kMaxMaterials; ++m) {
            if (!SectorViews[sector].materialUsed[m] || MaterialRunFirstFace(s, m, SectorDrawState.layer) < 0) continue;
            if (Shaders.records[m].flags & (kLabelPostRender | kLabelPostWaterRender)) AppendVisible(sector);
            else RunShaderCommands(m, &Shaders.records[m]);
        }
    }
    TextureState.bindStage = 0;
    DrawSectorDebug(sector);
    FrameStepSeconds[kStepSectorRender] += clock.Seconds();
}

void DrawSectorSoftwareLit(float colourScale, float x, float y, int32_t material) {
    const int32_t sector = CurrentSectorIndex();
    if (ShaderRunMode == kShaderRunUpload || sector < 0 || !MaterialInRange(material)) return;
    const Sector& s = Sectors[sector];
    const int32_t firstFace = MaterialRunFirstFace(s, material, SectorDrawState.layer);
    if (firstFace < 0 || !s.faces || !s.positions) return;
    const Vec3 reference = s.origin;
    const bool lightmapped = SectorViews[sector].lightmapped != 0;
    // A list that named no texture draws each face with its own, as the hardware path does.
    const bool ownTextures = ShaderCommands.textureBound == 0;
    const float cutoff = ShaderCommands.depthCutoff;
    const LitColour colour = LitColourOfRun(colourScale, x, y);
    if (lightmapped) SetLightmapStages();
    SetSectorWorldMatrix();
    d3dSetVertexMode(kBatchIndexed4);
    VertexBatch& b = DeviceState.batch;
    int32_t boundTexture = -1, boundLightmap = -1;
    const int32_t shift = 8 * (SectorDrawState.layer & 3);
    for (int32_t f = firstFace; f < s.faceCount && int32_t((s.faces[f].shaderWord >> shift) & 0xFF) == material; ++f) {
        const SectorFace& face = s.faces[f];
        if (!(face.flags & kFaceVisible) || (face.flags & kFaceInLockedGroup) || !FaceCornersValid(s, face)) continue;
        if (cutoff != 0.0f && face.corners[0] < kMaxSectorVertices && CameraVertices[face.corners[0]].z < cutoff) continue;
        const int32_t texture = ownTextures ? FaceTextureId(s, f) : boundTexture;
        const int32_t lightmap = lightmapped ? FaceLightmap(s, f) : boundLightmap;
        if (texture != boundTexture || lightmap != boundLightmap) {
            d3dFlushBatch();
            if (lightmapped && lightmap != boundLightmap) {
                TextureState.bindStage = 0;
                BindTextureById(kLightmapIdBase + lightmap);  // 0: the neutral light map
            }
            if (ownTextures && texture != boundTexture) {
                // A face whose texture is missing reads plain white.
                d3dSetTexture(lightmapped ? 1 : 0, nullptr);
                TextureState.bindStage = lightmapped ? 1 : 0;
                BindTextureById(texture);
            }
            TextureState.bindStage = lightmapped ? 1 : 0;
            boundTexture = texture;
            boundLightmap = lightmap;
            d3dSetVertexMode(kBatchIndexed4);
        }
        if (b.indexCount > kBatchIndexLimit) d3dSetVertexMode(kBatchIndexed4);
        const int corners = face.corners[2] != face.corners[3] ? 4 : 3;
        for (int k = 0; k < corners; ++k) {
            const uint16_t v = face.corners[k];
            const Vec3 p = Add(reference, s.positions[v]);
            const uint32_t rgba = CornerColour(s, f, k, v, colour);
            float u, tv;
            CornerCoordinates(s, f, k, v, u, tv);
            float lu = u, lv = tv;
            if (lightmapped) {
                lu = s.lightMapUvs ? s.lightMapUvs[f][k] : 0.0f;
                lv = s.lightMapUvs ? s.lightMapUvs[f][4 + k] : 0.0f;
            }
            // Light-mapped: the light map in stage 0 reads the first pair, the texture in stage
            // 1 the second; otherwise the texture in stage 0 reads the first.
            b.writeVertex4[k] = lightmapped ? BatchVertex4{p.x, p.y, p.z, rgba, 0, lu, lv, u, tv, u, tv, u, tv}
                                            : BatchVertex4{p.x, p.y, p.z, rgba, 0, u, tv, u, tv, u, tv, u, tv};
        }
        b.writeVertex4 += corners;
        EmitFanIndices(b, corners);
    }
    d3dFlushBatch();
    if (lightmapped) SetSingleTextureStages();
}

void DrawVisibleSectors() {
    ShaderTime = FrameTime.frameStartMs;
    if (RenderVars.tnl) {
        for (int32_t i = 0; i < VisibleSectorList.count; ++i) {
            SetModelDistanceVar(SectorViews[VisibleSectorList.sectors[i]].viewDistance);
            DrawSectorTNL(VisibleSectorList.sectors[i], 1);
        }
        return;
    }
    DeferredPass(kLabelPostWaterRender);
}

void DrawSectorEffectsPass() {
    if (VisibleSectorList.count > 0) DeferredPass(kLabelPostRender);
    ShaderTime = FrameTime.frameStartMs;
    DrawWaypointsDebug();
    DrawObjects();
    if (DebugVars.showclips) DrawClipDebug(1);
}

void DrawObjects() {
    DrawCharacters();
    const float range = float(RenderVars.view) * 512.0f;
    for (int32_t i = 0; i < kObjectSlots; ++i) {
        const Player& p = ClientPlayers[i];
        if (!p.used) continue;
        if (p.health > 0 && (p.stateFlags & kNoBodyState)) {
            char line[64];
            std::snprintf(line, sizeof line, "%.16s HAS NO BODY!", p.name);
            addmessage(line, 0xFFFF0000u);
            continue;
        }
        if (p.stateFlags & kNoBodyState) continue;
        const Vec3 rel{p.position[0] - Camera.position.x, p.position[1] - Camera.position.y,
                       p.position[2] - Camera.position.z};
        if (Length(rel) > range) continue;
        Vec3 c;
        transformtocamera(c, rel);
        if (c.z < 256.0f && std::fabs(c.x) <= 512.0f - c.z && std::fabs(c.y) <= 512.0f - c.z) DrawObjectModel(i);
    }
}

namespace {

// With hints on, a character shows only where the view reaches: outside every sector while the
// outdoors can be seen, else in a sector drawn this frame; behind a clipped portal of another
// sector, its box (feet to head, its bound width across) must also meet the portal's planes.
bool CharacterInSight(const Character& ch, const Vec3& c, bool outdoorsVisible) {
    const int32_t sector = ch.sector;
    if (sector < 0) return outdoorsVisible;
    if (sector >= kSectorDrawnFlagCount || sector >= kMaxSectors || !SectorDrawnFlags[sector]) return false;
    if (!RenderVars.portalclip || !RenderVars.portalhints || sector == CameraLocation.sector ||
        SectorViews[sector].portalMark == 0 || !ch.typeRecord)
        return true;
    const float w = ch.typeRecord->boundWidth * 0.5f, h = ch.typeRecord->boundHeight * 0.5f;
    return TestBoxVisibleWithHints(-w, w, -h, h, -w, w, c.x, c.y + h, c.z, sector);
}

}  // namespace

void DrawCharacters() {
    OverlayCounts.charactersDrawn = 0;
    ShadowTextureCount = 0;
    if (!GameVars.characters || RenderVars.skipcharacters) return;
    Stopclock clock;
    const float range = float(RenderVars.view) * 512.0f;
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    const float fx = halfW > 0.0f ? std::fabs(Camera.projScaleX) / halfW : 1.0f;
    const float fy = halfH > 0.0f ? std::fabs(Camera.projScaleY) / halfH : 1.0f;
    const bool outdoorsVisible = !(SectorLocator.viewMask & 64);
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) {
        CharacterDrawn[i] = 0;
        const Character& ch = Characters[i];
        if (ch.health <= 0.0f) continue;
        const Vec3 rel = Sub(ch.position, Camera.position);
        const float distance = Length(rel);
        if (distance > range) continue;
        Vec3 c;
        transformtocamera(c, rel);
        if (!(c.z < 256.0f && std::fabs(c.x) * fx <= 512.0f - c.z && std::fabs(c.y) * fy <= 512.0f - c.z)) continue;
        if (RenderVars.hints && !CharacterInSight(ch, c, outdoorsVisible)) continue;
        SetModelDistanceVar(distance);
        if (EngineVarIndexes.index > 0) SetEngineFloat(EngineVarIndexes.index, float(i));
        CharacterDrawn[i] = 1;
        ++OverlayCounts.charactersDrawn;
        DrawCharacter(i);
    }
    FrameStepSeconds[kStepCharacterRender] += clock.Seconds();
}
