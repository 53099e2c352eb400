#include "render/tnl_drawing_local.h"

#include <vector>

#include "core/core.h"
#include "render/camera_transforms_local.h"
#include "render/device_lifecycle_local.h"
#include "render/effect_table_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/sector_drawing.h"
#include "render/shader_commands_local.h"
#include "render/texture_table.h"
#include "script/script.h"
#include "sim/sim.h"

TnlStageRecord TnlStages;

namespace {

constexpr int32_t kNoCache = -2;
// The cached kind of a stage 0 set up by ApplyTextureOverColour (no kind of the lists).
constexpr int32_t kTextureOverColour = -3;
// d3dSetCullMode's modes.
constexpr uint32_t kCullOff = 0;
constexpr uint32_t kCullClockwise = 1;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kModelHidden = 0x4000;

// The stage states last applied within one call of a group drawer.
struct StageCache {
    int32_t texture[kTnlStageSlots];
    int32_t kind[kTnlStageSlots];
};
StageCache Cache;
EffectWrapper* BegunEffect = nullptr;

int32_t MaxStages() {
    const int32_t n = RenderVars.maxfxstages;
    return n > 0 && n < kTnlStageSlots ? n : kTnlStageSlots;
}

void AppendKind(int32_t kind) {
    if (TnlStages.kindCount < kTnlStageSlots) TnlStages.kinds[TnlStages.kindCount++] = kind;
}

void Stage(uint32_t stage, uint32_t state, uint32_t value) {
    DeviceState.device->SetTextureStageState(stage, state, value);
}
void ColourOp(uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    Stage(stage, gfx::kTssColorOp, op);
    Stage(stage, gfx::kTssColorArg1, a1);
    Stage(stage, gfx::kTssColorArg2, a2);
}
void AlphaOp(uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    Stage(stage, gfx::kTssAlphaOp, op);
    Stage(stage, gfx::kTssAlphaArg1, a1);
    Stage(stage, gfx::kTssAlphaArg2, a2);
}
void DisableStage(uint32_t stage) {
    Stage(stage, gfx::kTssColorOp, gfx::kTopDisable);
    Stage(stage, gfx::kTssAlphaOp, gfx::kTopDisable);
}

void ClearCaches() {
    for (int s = 0; s < kTnlStageSlots; ++s) Cache.texture[s] = Cache.kind[s] = kNoCache;
    ShaderRunMode = kShaderRunDraw;
}

void EndBegunEffect() {
    if (BegunEffect) d3dEndEffect(*BegunEffect);
    BegunEffect = nullptr;
}

void BindStageTexture(int32_t stage, int32_t texture) {
    if (Cache.texture[stage] == texture) return;
    Cache.texture[stage] = texture;
    d3dSetTexture(uint32_t(stage), nullptr);  // a missing image reads white, not a stale one
    TextureState.bindStage = stage;
    BindTextureById(texture);
    TextureState.bindStage = 0;
}

void ApplyStageKind(int32_t stage, int32_t kind) {
    // "blend_add" on stage 0 sets frame-buffer blending, which every run of a list resets.
    if (Cache.kind[stage] == kind && !(stage == 0 && kind == kBlendAdd)) return;
    Cache.kind[stage] = kind;
    SetupTextureStage(kind, stage);
}

// The stage after the last one the group uses stops the cascade.
void DisableStageAfter(int32_t stages) {
    if (stages >= kTnlStageSlots || Cache.kind[stages] == kStageDisabled) return;
    Cache.kind[stages] = kStageDisabled;
    d3dSetTextureClamp(uint32_t(stages), true);
    DisableStage(uint32_t(stages));
}

// The effect entry of a material for the light variant of the mesh; none when effects are
// off or the entry did not load.
int32_t EffectEntry(const ScriptProcedure& m) {
    if (m.effectCount <= 0) return 0;
    const int32_t variant = TnlStages.lightVariant;
    return variant < m.effectCount ? variant : m.effectCount - 1;
}

void BeginGroupEffect(ScriptProcedure& m, int32_t material, int32_t entry) {
    EffectWrapper* effect = RenderVars.fx ? static_cast<EffectWrapper*>(m.effects[entry]) : nullptr;
    if (!EffectUsable(effect) || effect == BegunEffect) return;
    EndBegunEffect();
    ShaderCommands.vertexConstantCount = 0;
    // The light slots follow the entry drawn, which is lower than the variant when the
    // material has fewer effects.
    const int32_t variant = TnlStages.lightVariant;
    TnlStages.lightVariant = m.effectCount > 0 ? entry : 0;
    if (m.flags & kShaderDefaultEffects) SetDefaultEffectConstants();
    else RunVertexShaderCommands(material, &m);
    TnlStages.lightVariant = variant;
    uint32_t passes = 0;
    if (!d3dBeginEffect(*effect, &passes)) return;
    BegunEffect = effect;
    d3dBeginEffectPass(*effect, 0);
    if (ShaderCommands.vertexConstantCount > 0)
        d3dSetVSConstantF(0, VsConstants[0], uint32_t(ShaderCommands.vertexConstantCount));
    DeviceObjects.effectSwitchCount += 1;
}

// The group's own stages, through the caches.
void ApplyGroupStages(const MaterialGroup& g) {
    const int32_t stages = g.stageCount < kTnlStageSlots ? g.stageCount : kTnlStageSlots;
    for (int32_t s = 0; s < stages; ++s) {
        BindStageTexture(s, int32_t(g.textures[s]));
        ApplyStageKind(s, int32_t(g.kinds[s]));
    }
    DisableStageAfter(stages);
}

void DrawGroup(const MaterialGroup& g) {
    d3dDrawIndexed(uint32_t(g.highestVertex - g.lowestVertex + 1), uint32_t(g.firstIndex), uint32_t(g.triangleCount), 0,
                   uint32_t(g.lowestVertex));
}

// A face without a light map of its own reads the default map, one grey texel of 128 all
// over: its light-map stage adds 128/255 - 0.5 to the vertex colour, next to nothing, yet
// costs a software rasteriser a second texture read for every pixel. True when the group's
// two stages are that pair (the default map, then the texture over it) and may be drawn as
// the texture alone over the vertex colour, which is how the processor path draws those
// faces: only without an effect or with the default effects, which hand every coordinate set
// on unchanged, so that the texture can read its own set from stage 0.
bool NeutralLightMapPair(const TnlStageRecord& t, int32_t firstTexture, const ScriptProcedure& m, int32_t entry) {
    if (t.kindCount != 2 || t.kinds[0] != kStageLightmap || t.kinds[1] != kStageAfterLightmap) return false;
    if (firstTexture != kLightMapTextureIds) return false;
    if (!RenderVars.fx) return true;
    const auto* effect = m.effectCount > 0 ? static_cast<const EffectWrapper*>(m.effects[entry]) : nullptr;
    return EffectUsable(effect) && (m.flags & kShaderDefaultEffects);
}

// Stage 0 as the texture of the light-map pair's second stage reads it: modulate 2x over the
// vertex colour, the alpha the vertex alpha times the texture's, wrapped, from the texture's
// own coordinate set (layer 1).
void ApplyTextureOverColour() {
    if (Cache.kind[0] == kTextureOverColour) return;
    Cache.kind[0] = kTextureOverColour;
    ColourOp(0, gfx::kTopModulate2x, gfx::kTaTexture, gfx::kTaDiffuse);
    AlphaOp(0, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture);
    d3dSetTextureClamp(0, true);
    Stage(0, gfx::kTssTexCoordIndex, 1);
}

bool AnyTriangleKept(const MaterialGroup& g, const uint8_t* dropped) {
    const int32_t first = g.firstIndex / 3;
    for (int32_t t = first; t < first + g.triangleCount; ++t)
        if (!dropped[t]) return true;
    return false;
}

// The group's runs of triangles not dropped, one draw each.
void DrawGroupKept(const MaterialGroup& g, const uint8_t* dropped) {
    const int32_t first = g.firstIndex / 3, end = first + g.triangleCount;
    for (int32_t t = first; t < end;) {
        if (dropped[t]) {
            ++t;
            continue;
        }
        int32_t run = t;
        while (run < end && !dropped[run]) ++run;
        d3dDrawIndexed(uint32_t(g.highestVertex - g.lowestVertex + 1), uint32_t(t) * 3, uint32_t(run - t), 0,
                       uint32_t(g.lowestVertex));
        t = run;
    }
}

// The states every mesh drawer leaves behind.
void RestoreStates() {
    d3dSetVertexDeclaration(nullptr);
    d3dSetCullMode(kCullOff);
    ColourOp(0, gfx::kTopModulate2x, gfx::kTaDiffuse, gfx::kTaTexture);
    AlphaOp(0, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture);
    DisableStage(1);
    d3dSetTextureClamp(0, true);
    d3dSetTextureClamp(1, true);
    ApplyWorldMatrix();
}

} // namespace

void SetStageTexture(int32_t imageId) {
    TnlStageRecord& t = TnlStages;
    if (t.currentStage >= MaxStages()) return;
    if (t.lightmapFirst && t.currentStage == 0) {
        AppendKind(kStageLightmap);
        AppendKind(kStageAfterLightmap);
        t.textures[0] = -1;  // the face's light map
        t.textures[1] = imageId;
        t.textureCount = 2;
        return;
    }
    if (t.currentStage == 0) AppendKind(kBlendReplace);
    if (t.textureCount < kTnlStageSlots) t.textures[t.textureCount++] = imageId;
}

void SetStageKind(int32_t kind) {
    TnlStageRecord& t = TnlStages;
    if (t.currentStage >= MaxStages() || (t.lightmapFirst && t.currentStage == 0)) return;
    AppendKind(kind);
}

void NextStage() {
    TnlStageRecord& t = TnlStages;
    if (t.currentStage >= MaxStages()) return;
    t.currentStage = t.currentStage == 0 && t.lightmapFirst ? 2 : t.currentStage + 1;
    if (t.currentStage > kTnlStageSlots) t.currentStage = kTnlStageSlots;
}

void ResetStageKinds(bool lightmap) {
    TnlStageRecord& t = TnlStages;
    for (int s = 0; s < kTnlStageSlots; ++s) {
        t.kinds[s] = kStageDisabled;
        t.textures[s] = -1;
        t.texCoordSets[s] = lightmap ? 1 : 0;
    }
    t.currentStage = t.kindCount = t.textureCount = 0;
}

void RecordMaterialStages(int32_t material) {
    if (material < 0 || material >= kShaderCapacity) return;
    RunShaderCommands(material, &Shaders.records[material]);
    TnlStageRecord& t = TnlStages;
    if (t.currentStage != 0 && (t.kindCount != 0 || t.textureCount != 0)) return;
    // A list that draws without naming a texture or a kind ("render_effects" alone) draws
    // the group's own texture, as the processor path draws each face's own.
    t.currentStage = t.kindCount = t.textureCount = 0;
    SetStageTexture(-1);
    NextStage();
}

int32_t SetupTextureStage(int32_t kind, int32_t stage) {
    if (stage < 0 || stage >= kTnlStageSlots) return stage;
    const uint32_t s = uint32_t(stage);
    switch (kind) {
    case kBlendReplace:
        if (s == 0) {
            ColourOp(s, gfx::kTopModulate2x, gfx::kTaDiffuse, gfx::kTaTexture);
            AlphaOp(s, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture);
        } else {
            ColourOp(s, gfx::kTopBlendTextureAlpha, gfx::kTaTexture, gfx::kTaCurrent);
            AlphaOp(s, gfx::kTopSelectArg1, gfx::kTaTexture, gfx::kTaCurrent);
        }
        d3dSetTextureClamp(s, true);
        break;
    case kBlendAdd:
        if (s == 0) {
            Stage(s, gfx::kTssAlphaOp, gfx::kTopModulate);
            DeviceState.device->SetRenderState(gfx::kRsAlphaTestEnable, 0);
            DeviceState.device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendZero);
            DeviceState.device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendSrcColor);
        } else {
            ColourOp(s, gfx::kTopAdd, gfx::kTaCurrent, gfx::kTaTexture);
            AlphaOp(s, gfx::kTopSelectArg1, gfx::kTaCurrent, gfx::kTaTexture);
        }
        break;
    case kBlendLightmap:
        ColourOp(s, gfx::kTopModulate, gfx::kTaCurrent, gfx::kTaTexture);
        AlphaOp(s, gfx::kTopSelectArg1, gfx::kTaCurrent, gfx::kTaTexture);
        break;
    case kBlendDetail:
        ColourOp(s, gfx::kTopModulate2x, gfx::kTaCurrent, gfx::kTaTexture);
        AlphaOp(s, gfx::kTopModulate, gfx::kTaCurrent, gfx::kTaTexture);
        break;
    case kStageReset:
        ColourOp(0, gfx::kTopModulate2x, gfx::kTaDiffuse, gfx::kTaTexture);
        AlphaOp(0, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture);
        d3dSetTextureClamp(0, true);
        DisableStage(1);
        return stage;
    case kStageDisabled:
        DisableStage(s);
        d3dSetTextureClamp(s, true);
        return stage;
    case kStageLightmap:
        ColourOp(s, gfx::kTopAddSigned, gfx::kTaCurrent, gfx::kTaTexture);
        AlphaOp(s, gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaTexture);
        d3dSetTextureClamp(s, false);
        break;
    case kStageAfterLightmap:
        ColourOp(s, gfx::kTopModulate2x, gfx::kTaTexture, gfx::kTaCurrent);
        AlphaOp(s, gfx::kTopModulate, gfx::kTaCurrent, gfx::kTaTexture);
        break;
    case kStageBlendWithFactor:
        ColourOp(s, gfx::kTopBlendFactorAlpha, gfx::kTaTexture, gfx::kTaCurrent);
        AlphaOp(s, gfx::kTopSelectArg1, gfx::kTaCurrent, gfx::kTaTexture);
        break;
    default: return stage;  // "blend_none", "blend_add1" and unknown kinds use no stage
    }
    // Each stage reads its own texture-coordinate stream.
    Stage(s, gfx::kTssTexCoordIndex, s);
    return stage + 1;
}

int32_t LightVariantForCount(int32_t n) {
    if (n < 3) return n < 0 ? 0 : n;
    if (n <= 4) return 3;
    if (n <= 8) return 4;
    return 5;  // 9 to 16, and more: the first 16 of them
}

void CollectSectorLights(const Sector& s) {
    TnlStageRecord& t = TnlStages;
    t.lightCount = 0;
    const int32_t count = DynamicLights.count < kMaxDynamicLights ? DynamicLights.count : kMaxDynamicLights;
    for (int32_t i = 0; i < count && t.lightCount < kTnlLightListSlots; ++i) {
        const Vec3& p = DynamicLights.lights[i].position;
        const float x = p.x - s.origin.x, y = p.y - s.origin.y, z = p.z - s.origin.z;
        const SectorBox& b = s.box;
        if (x < b.minX || x > b.maxX || y < b.minY || y > b.maxY || z < b.minZ || z > b.maxZ) continue;
        t.lights[t.lightCount++] = i;
    }
    t.lightVariant = LightVariantForCount(t.lightCount);
}

void DrawSectorMaterialGroups(const MaterialGroup* groups, int32_t count, int32_t firstPassCount, int32_t pass,
                              const uint8_t* dropped) {
    ClearCaches();
    bool layerOnStageZero = false;
    const int32_t first = pass == 0 ? 0 : firstPassCount;
    const int32_t end = pass == 0 ? firstPassCount : count;
    for (int32_t i = first; i < end; ++i) {
        const MaterialGroup& g = groups[i];
        if (g.material >= kShaderCapacity || (dropped && !AnyTriangleKept(g, dropped))) continue;
        ScriptProcedure& m = Shaders.records[g.material];
        const int32_t entry = EffectEntry(m);
        TnlStageRecord& t = TnlStages;
        t.currentStage = t.kindCount = t.textureCount = 0;
        RecordMaterialStages(g.material);
        const int32_t stages = t.currentStage < kTnlStageSlots ? t.currentStage : kTnlStageSlots;
        const auto stageTexture = [&](int32_t s) {
            const int32_t recorded = s < t.textureCount ? t.textures[s] : -1;
            return recorded != -1 ? recorded : int32_t(g.textures[s]);
        };
        if (stages == 2 && NeutralLightMapPair(t, stageTexture(0), m, entry)) {
            BindStageTexture(0, stageTexture(1));
            ApplyTextureOverColour();
            DisableStageAfter(1);
            layerOnStageZero = true;
        } else {
            for (int32_t s = 0; s < stages; ++s) {
                BindStageTexture(s, stageTexture(s));
                ApplyStageKind(s, s < t.kindCount ? t.kinds[s] : kStageDisabled);
            }
            DisableStageAfter(stages);
        }
        BeginGroupEffect(m, g.material, entry);
        if (dropped) DrawGroupKept(g, dropped);
        else DrawGroup(g);
    }
    // Stage 0 reads its own coordinate set again, as everything drawn after expects.
    if (layerOnStageZero) Stage(0, gfx::kTssTexCoordIndex, 0);
    EndBegunEffect();
    ShaderRunMode = kShaderRunImmediate;
}

bool TrianglesBehindMirror(const Sector& s, const TnlMesh& mesh, uint8_t* dropped) {
    if (!mesh.triangleFaces || !s.positions || !s.faces) return false;
    // Each face once: 0 not tested yet, 1 kept, 2 left out.
    static std::vector<uint8_t> faceState;
    faceState.assign(size_t(s.faceCount > 0 ? s.faceCount : 0), 0);
    bool any = false;
    const int32_t triangles = mesh.indexCount / 3;
    for (int32_t t = 0; t < triangles; ++t) {
        const int32_t f = mesh.triangleFaces[t];
        dropped[t] = 0;
        if (f < 0 || f >= s.faceCount) continue;
        if (faceState[size_t(f)] == 0) {
            bool behind = true;
            for (uint16_t c : s.faces[f].corners)
                behind = behind && c < s.vertexCount && BehindMirrorPlane(vec3::Add(s.positions[c], s.origin));
            faceState[size_t(f)] = behind ? 2 : 1;
        }
        dropped[t] = faceState[size_t(f)] == 2 ? 1 : 0;
        any = any || dropped[t];
    }
    return any;
}

void DrawSectorTNL(int32_t sector, int32_t pass) {
    if (sector < 0 || sector >= SectorCount || sector >= kMaxSectors || !DeviceState.device) return;
    Sector& s = Sectors[sector];
    TnlMesh& mesh = TnlSectorMeshes[sector];
    if (mesh.flags & kTnlUnloadable) return;
    if (!TnlMeshUploaded(mesh) && !UploadSectorTNL(s)) return;
    SectorDrawState.currentSector = &s;
    SetSectorWorldMatrix();
    CollectSectorLights(s);
    // The mirrored view turns every face's winding round.
    d3dSetCullMode(MirrorState.mirrorActive ? kCullClockwise : kCullCounterClockwise);
    d3dSetVertexDeclaration(DeviceObjects.meshDeclaration);
    d3dBindMesh(&mesh.streams);
    TnlStages.lightmapFirst = s.lightMapUvs ? 1 : 0;
    // The mirrored view shows only what lies in front of the mirror, as on the processor
    // path: the faces wholly behind it are left out, which also spares their pixels.
    static std::vector<uint8_t> dropped;
    bool dropping = false;
    if (MirrorState.mirrorActive && mesh.triangleFaces) {
        dropped.resize(size_t(mesh.indexCount / 3) + 1);
        dropping = TrianglesBehindMirror(s, mesh, dropped.data());
    }
    DrawSectorMaterialGroups(mesh.groups, mesh.groupCount, mesh.firstPassGroupCount, pass,
                             dropping ? dropped.data() : nullptr);
    TnlStages.lightmapFirst = 0;
    d3dSetTexture(0, nullptr);
    RestoreStates();
    TextureState.bindStage = 0;
}

bool SectorHasDeferredTnlGroups(int32_t sector) {
    if (sector < 0 || sector >= kMaxSectors) return false;
    const TnlMesh& mesh = TnlSectorMeshes[sector];
    return mesh.groupCount > mesh.firstPassGroupCount;
}

void ShowSectorGroupTNL(Sector& sector, int32_t group, bool hide) {
    TnlMesh* mesh = SectorTnlMesh(sector);
    if (!mesh || !mesh->streams.colours.buffer || group < 0 || group >= kSectorGroupSlots) return;
    const int32_t first = mesh->groupFirst[group], count = mesh->groupVertexCount[group];
    if (count <= 0) return;
    void* data = nullptr;
    if (!d3dLockVertexBuffer(mesh->streams.colours, uint32_t(first), uint32_t(count), &data, 0)) return;
    uint32_t* colours = static_cast<uint32_t*>(data);
    for (int32_t k = 0; k < count; ++k) colours[k] = (colours[k] & 0x00FFFFFFu) | (hide ? 0u : 0xFF000000u);
    d3dUnlockVertexBuffer(mesh->streams.colours);
}

void DrawModelMaterialGroups(const MaterialGroup* groups, int32_t count, int32_t firstPassCount, int32_t pass,
                             uint32_t colour) {
    ClearCaches();
    if (EffectUsable(Effects.floraEffect)) {
        uint32_t passes = 0;
        if (d3dBeginEffect(*Effects.floraEffect, &passes)) {
            BegunEffect = Effects.floraEffect;
            d3dBeginEffectPass(*BegunEffect, 0);
            SetTransformShaderConstants(colour);
            d3dSetVSConstantF(0, VsConstants[0], uint32_t(ShaderCommands.vertexConstantCount));
        }
    }
    const int32_t first = pass == 0 ? 0 : firstPassCount;
    const int32_t end = pass == 0 ? firstPassCount : count;
    for (int32_t i = first; i < end; ++i) {
        ApplyGroupStages(groups[i]);
        DrawGroup(groups[i]);
    }
    EndBegunEffect();
    ShaderRunMode = kShaderRunImmediate;
}

bool DrawModelTNL(Model* model, uint32_t colour, float x, float y, float z, float yaw, bool doubleSided, int32_t pass) {
    if (!model || (model->flags & kModelHidden) || !DeviceState.device) return false;
    TnlModelSlot* slot = ModelTnlSlot(*model);
    if (slot && (slot->mesh.flags & kTnlUnloadable)) return false;
    // Built before it is refreshed: a first draw has no streams to write through.
    if (!slot || !TnlMeshUploaded(slot->mesh)) {
        if (!UploadModelTNL(*model)) return false;
        slot = ModelTnlSlot(*model);
        model->flags &= ~kModelPosedThisFrame;
    } else if ((model->flags & kModelPosedThisFrame) && UpdateAnimatedModelTNL(*model)) {
        model->flags &= ~kModelPosedThisFrame;
    }
    TnlMesh& mesh = slot->mesh;
    SetModelWorldMatrix(x, y, z, yaw);
    TnlStages.lightCount = 0;
    TnlStages.lightVariant = 0;
    d3dSetCullMode(doubleSided ? kCullOff : kCullCounterClockwise);
    d3dSetVertexDeclaration(DeviceObjects.meshDeclaration);
    d3dBindMesh(&mesh.streams);
    // A model has two coordinate layers: nothing of a sector drawn before may stay bound.
    DeviceState.device->SetStreamSource(5, nullptr, 0, 8);
    DeviceState.device->SetStreamSource(6, nullptr, 0, 8);
    DrawModelMaterialGroups(mesh.groups, mesh.groupCount, mesh.firstPassGroupCount, pass, colour);
    RestoreStates();
    return true;
}
