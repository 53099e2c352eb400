/*
 * Draws the scene's effect objects through their script draw hooks. In pass 0 it also draws the
 * rain streaks and the lens flares. DrawFlaresAndRain runs the client list and then the main list,
 * ending each with EndObjectList. Each object's fields go into ShaderDrawContext before its hook
 * runs. In the main list, a run of mergeable objects of one type keeps the first object's states
 * and textures and fills one batch. Rain and flares write camera-space geometry straight into the
 * shared vertex batch.
 */
#include "render/effect_drawing_local.h"

#include <cmath>

#include "core/core.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/model_drawing_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/shader_commands_local.h"
#include "render/software_models.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

float WaveLifetime = 0.0f;

using namespace vec3;

namespace {

constexpr uint32_t kViewMaskOutdoorsHidden = 0x80;
constexpr int32_t kMergeIndexLimit = 800;   // a merge run ends once the batch holds this many
constexpr int32_t kRainVertexLimit = 512;   // the rain flushes past this many vertices
constexpr uint32_t kRainColour = 0x60708080u;
// Main-list objects whose camera-space z is above this are skipped; the near tests below keep only
// points at or below a negative z.
constexpr float kMainListBehindLimit = 504.0f;
constexpr float kClientListNear = -8.0f;
constexpr float kRainNear = -128.0f;
constexpr float kFlareNear = -128.0f;

// Texture slots passed to GetTexture for the rain and flare images; they persist between calls.
struct EffectDrawSlots {
    int32_t rain = 0;
    int32_t flare = 0;
};
EffectDrawSlots Slots;

void SetState(uint32_t state, uint32_t value) { DeviceState.device->SetRenderState(state, value); }

// Writes the object's list index only when the engine variable exists (index above 0); this
// happens even for objects skipped afterwards.
void SetScriptIndex(int32_t i) {
    if (EngineVarIndexes.index > 0) SetEngineFloat(EngineVarIndexes.index, float(i));
}

// Returns null for an unknown type or a draw index outside 1..count-1, so 0 means no hook.
ScriptProcedure* DrawHook(int32_t type) {
    const GfxObjectType* t = FindGfxObjectTypeRecord(type);
    if (!t || t->draw <= 0 || t->draw >= Procedures.count) return nullptr;
    return &Procedures.records[t->draw];
}

// Flag bit 3, no sector, or a sector drawn this frame; and the object's pass.
bool ObjectInPass(const GfxObject& o, int32_t pass) {
    // The masked post-render flag must equal the pass number exactly; this runs before the
    // always-render test, so that flag never moves an object into the other pass.
    if ((o.flags & kGfxPostRender) != uint16_t(pass)) return false;
    if (o.flags & kGfxAlwaysRender) return true;
    if (o.hitSector < 0) return true;
    // A sector index past the drawn-flag array counts as not drawn.
    return o.hitSector < kSectorDrawnFlagCount && SectorDrawnFlags[o.hitSector] != 0;
}

// The object's fields in the draw context; its camera-space position.
Vec3 TakeObjectContext(GfxObject& o) {
    // The context keeps pointers into the object, so the hook's light counter, light colour and
    // material writes land in the object itself.
    ShaderDrawContext.velocity = o.speed;
    ShaderDrawContext.worldPosition = o.position;
    ShaderDrawContext.lightRefresh = &o.lightCounter;
    ShaderDrawContext.lightColour = &o.lightColour;
    ShaderDrawContext.sector = &o.hitMaterial;
    Vec3 c;
    transformtocamera(c, Sub(o.position, Camera.position));
    return c;
}

void TakeObjectTimes(const GfxObject& o) {
    ShaderDrawContext.angles = o.angle;
    ModelScale = o.size;
    WaveLifetime = float(o.lifetime);
    ShaderLocalTime = o.age;
    ShaderTime = o.age;
}

// A view test widened by reach: with c = (500, 0, -100), reach 1024 and projRatioX 1 it checks 500
// <= 1124, so the point passes.
bool InCone(const Vec3& c, float reach) {
    return std::fabs(c.x) * Camera.projRatioX <= reach - c.z && std::fabs(c.y) * Camera.projRatioY <= reach - c.z;
}

// Clearing the keep flags makes the next list's first object bind its own states and textures.
void EndObjectList() {
    ShaderCommands.keepStates = 0;
    RenderPresets.keepTextures = 0;
    d3dFlushBatch();
    SetDefaultBlendStates();
}

void DrawClientObjects(int32_t pass) {
    for (int32_t i = 0; i < ClientGfxObjects.count && i < kMaxServerGfxObjects; ++i) {
        GfxObject& o = ClientGfxObjects.objects[i];
        SetScriptIndex(i);
        if (!ObjectInPass(o, pass)) continue;
        Vec3 c = TakeObjectContext(o);
        // The shift by the object's z size also carries into the stored position and the distance
        // variable; the negated test drops a NaN depth too.
        c.z += o.size.z;
        if (!(c.z <= kClientListNear) || !InCone(c, 1024.0f)) continue;
        ShaderDrawContext.position = c;
        SetModelDistanceVar(-c.z);
        TakeObjectTimes(o);
        RunShaderCommands(0, DrawHook(o.type));
    }
}

// Consecutive objects of one type with the merge flag share the render state and texture of
// the first of their run, drawing into one batch.
void DrawMainObjects(int32_t pass) {
    const int32_t count = GfxObjects.count < kMaxGfxObjects ? GfxObjects.count : kMaxGfxObjects;
    for (int32_t i = 0; i < count; ++i) {
        GfxObject& o = GfxObjects.objects[i];
        SetScriptIndex(i);
        if (!ObjectInPass(o, pass)) continue;
        const Vec3 c = TakeObjectContext(o);
        ShaderDrawContext.position = c;
        // A culled object ends any merge run: pending indices are flushed and the keep flags
        // cleared.
        if (c.z > kMainListBehindLimit || !InCone(c, 1024.0f)) {
            if (DeviceState.batch.indexCount > 0) d3dFlushBatch();
            SetDefaultBlendStates();
            ShaderCommands.keepStates = 0;
            RenderPresets.keepTextures = 0;
            continue;
        }
        SetModelDistanceVar(-c.z);
        // keepTextures takes the decision made for the previous drawn object, so a follower in a
        // run reuses its textures.
        RenderPresets.keepTextures = ShaderCommands.keepStates;
        ShaderCommands.keepStates = 0;
        // The run continues only while the batch holds under 800 indices and the next object has
        // the same type; that next object's pass and view are not checked here.
        if (DeviceState.batch.indexCount < kMergeIndexLimit && (o.flags & kGfxMergable) && i + 1 < count &&
            RenderVars.merge)
            ShaderCommands.keepStates = GfxObjects.objects[i + 1].type == o.type ? 1 : 0;
        TakeObjectTimes(o);
        // A null model leaves the previously current model in place.
        if (o.model) ResourceLookup.currentModel = static_cast<Model*>(o.model);
        RunShaderCommands(0, DrawHook(o.type));
    }
}

void DrawRain() {
    if ((SectorLocator.viewMask & kViewMaskOutdoorsHidden) || AmbientParticles.count <= 0) return;
    ApplyWorldMatrix();
    GetTexture("gfx\\rain_drop.tga", &Slots.rain);
    // Each drop is a streak from its position minus this fall vector down to its position.
    const Vec3 fall{RenderVars.wpnv[0] * RenderVars.wpscale[0], RenderVars.wpnv[1] * RenderVars.wpscale[1],
                    RenderVars.wpnv[2] * RenderVars.wpscale[0]};
    d3dSetVertexMode(kBatchIndexed);
    const int32_t count = AmbientParticles.count < kMaxAmbientParticles ? AmbientParticles.count : kMaxAmbientParticles;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 p = Sub(AmbientParticles.positions[i], Camera.position);
        Vec3 a, b;
        transformtocamera(a, Sub(p, fall));
        transformtocamera(b, p);
        // Only the upper end is tested; the width grows with depth, e.g. a.z = -1000 gives 2.
        if (!(a.z <= kRainNear) || !InCone(a, 200.0f)) continue;
        DrawBillboard(a.x, a.y, a.z, b.x, b.y, b.z, std::fabs(a.z) * 0.001f + 1.0f, kRainColour);
        // Reopening in indexed mode after the flush keeps later streaks indexed.
        if (DeviceState.batch.vertexCount > kRainVertexLimit) {
            d3dFlushBatch();
            d3dSetVertexMode(kBatchIndexed);
        }
    }
    d3dFlushBatch();
}

float Channel(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Additive sprites, not depth tested: their brightness carries the occlusion.
void DrawFlares() {
    if (Flares.count <= 0) return;
    // The flag stays set through the loop so every sprite keeps the texture and states set here.
    ShaderCommands.keepStates = 1;
    RenderPresets.keepTextures = 1;
    ApplyWorldMatrix();
    GetTexture("gfx\\flare1.bmp", &Slots.flare);
    SetState(gfx::kRsFogEnable, 0);
    SetState(gfx::kRsDestBlend, gfx::kBlendOne);
    SetZFunc(0);
    d3dSetZWrite(false);
    ShaderDrawContext.angles = Vec3{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < Flares.count && i < kMaxFlares; ++i) {
        const Flare& f = Flares.flares[i];
        Vec3 c;
        transformtocamera(c, Sub(f.position, Camera.position));
        if (!(c.z <= kFlareNear)) continue;
        // The size grows with depth: z = -200 and size 1 give 64 + 20 = 84.
        const float s = (64.0f - 0.1f * c.z) * f.size;
        // The intensity runs up to 8 x 255: held at full so that the packed colour keeps it.
        DrawScreenSprite(c, s, s, Channel(f.r), Channel(f.g), Channel(f.b), Channel(f.brightness), 0);
    }
    d3dFlushBatch();
    SetZFunc(1);
    SetState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    // Fog returns to the distantfog setting rather than to its earlier state.
    SetState(gfx::kRsFogEnable, RenderVars.distantfog != 0);
    d3dSetZWrite(true);
}

} // namespace

void DrawBillboard(float x0, float y0, float z0, float x1, float y1, float z1, float w, uint32_t colour) {
    VertexBatch& b = DeviceState.batch;
    // When three vertices or three indices no longer fit, the triangle is dropped without notice.
    if (kBatchVertexCapacity - b.vertexCount < 3 || kBatchIndexCapacity - b.indexCount < 3) return;
    const uint16_t n = uint16_t(b.vertexCount);
    *b.writeVertex++ = BatchVertex{x0, y0, z0, colour, 0, 0.5f, 0.0f};
    *b.writeVertex++ = BatchVertex{x1 - w, y1, z1, colour, 0, 0.0f, 1.0f};
    *b.writeVertex++ = BatchVertex{x1 + w, y1, z1, colour, 0, 1.0f, 1.0f};
    b.vertexCount += 3;
    b.indices[b.indexCount++] = n;
    b.indices[b.indexCount++] = uint16_t(n + 1);
    b.indices[b.indexCount++] = uint16_t(n + 2);
}

void DrawFlaresAndRain(int32_t pass) {
    // Without a device nothing is drawn and no state changes.
    if (!DeviceState.device) return;
    ShaderCommands.colourScale = 1.0f;
    ShaderCommands.keepStates = 0;
    RenderPresets.keepTextures = 0;
    // The object lists run in immediate mode; the caller's mode comes back before rain and flares.
    const int32_t runMode = ShaderRunMode;
    ShaderRunMode = kShaderRunImmediate;
    ApplyWorldMatrix();
    DrawClientObjects(pass);
    EndObjectList();
    DrawMainObjects(pass);
    EndObjectList();
    ShaderRunMode = runMode;
    if (pass != 0) return;
    DrawRain();
    UpdateAmbientParticles();
    DrawFlares();
    ShaderCommands.keepStates = 0;
    RenderPresets.keepTextures = 0;
}
