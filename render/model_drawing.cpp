/*
 * Draws models in camera space along two paths. The hardware transform-and-light path hands a
 * model over whole. The processor path first uses calclmatrix and TransformAndProject to fill the
 * shared work arrays (camera-space vertices, screen positions, outcodes, normals and vertex
 * colours) and cull the model by them. It then runs the base pass or the model's script, followed
 * by the highlight, environment and fur passes, all of which read those arrays and the globals
 * ModelBeingDrawn, ModelColour and ColourVariant. Terrain props take their colour from the light
 * map and the terrain colour map, and two-triangle sprites are built straight into the device
 * batch. The file also picks detail levels from a model set and poses and draws characters and
 * player bodies.
 */
#include "render/model_drawing.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/mirrors_local.h"
#include "render/model_drawing_local.h"
#include "render/render_presets_local.h"
#include "render/render_settings.h"
#include "render/scene_local.h"
#include "render/screen_overlay_local.h"
#include "render/script_drawing.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"
#include "render/vertex_lighting_local.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

// The face mask DrawCharacter replaces while drawing a character and puts back afterward.
uint32_t ModelFaceMask = kDefaultModelFaceMask;

namespace {

using namespace vec3;

constexpr uint32_t kVertexLit = 0x1000;
// Vertices nearer than 8 units in front of the eye, or behind it, are not projected. They are
// marked as too near instead.
constexpr float kNearestProjected = -8.0f;
// This slack is added past the right and bottom screen edges only; the left and top limits stay at
// 0.
constexpr float kScreenMargin = 48.0f;
constexpr uint32_t kCharacterFaceMask = 0x4002;
constexpr float kSwayThreshold = 0.0001f;
constexpr float kSwayStart = 128.0f;
// Track slots 25, 26 and 27 hold the user tracks that DrawCharacter applies.
constexpr int32_t kFirstUserTrackSlot = 25;

constexpr uint32_t kSmoothNormals = 0x2000;
constexpr int32_t kHighlightThreshold = 320, kHighlightCeiling = 160;
constexpr uint32_t kEnvironmentAlpha = 0x80000000u;
constexpr char kSpecularImage[] = "gfx\\specular.bmp";
constexpr char kEnvironmentImage[] = "gfx\\env_map.bmp";
constexpr float kFurNear = 512.0f, kFurFar = 1024.0f, kDefaultFurShells = 8.0f;

bool RefusalReported = false;
int32_t SpecularImage = 0, EnvironmentImage = 0;

bool FitsWorkArrays(const Model& m) {
    const uint32_t room = uint32_t(kWorkVertexCapacity);
    // A model over capacity in any one of the three counts cannot use the processor path.
    return m.vertexCount <= room && m.faceCount <= room && m.uvCount <= room;
}

int32_t ClampLevel(int32_t level, int32_t count) { return level < 0 ? 0 : (level >= count ? count - 1 : level); }

int32_t LevelCount(const ModelSet& set) {
    return int32_t(set.modelCount < kMaxSetModels ? set.modelCount : kMaxSetModels);
}

bool SpriteLevel(const ModelSet& set, int32_t level) {
    const Model* m = set.models[level];
    return m && m->faceCount == 2;
}

int32_t LevelFor(float distance, float step) {
    if (!(step > 0.0f)) return 0;
    const float steps = distance / step;
    // Keeps a huge quotient inside int32 before truncating. A zero, negative or NaN step gives
    // level 0; distance 1500 with step 512 gives level 2.
    return steps >= 2147483520.0f ? 2147483520 : TruncToInt(steps);
}

// Transforms, sways and projects every vertex into the work arrays; false when the model is
// entirely off one screen side or behind the camera.
bool TransformAndProject(const Model& m, const Vec3& at, float scale, float margin) {
    const uint32_t vertices = WorkVertexCount(m);
    const bool sway = std::fabs(VegetationSway.amount) > kSwayThreshold;
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    const float right = float(VideoVars.sx) + margin, bottom = float(VideoVars.sy) + margin;
    bool inFront = false, nearVertex = false;
    uint32_t shared = 0xFF;
    for (uint32_t i = 0; i < vertices; ++i) {
        Vec3 v = m.positions[i];
        // Only parts above height 128 sway, and they lean more the higher they are. With an amount
        // of 0.5, a vertex at y = 384 shifts 0.5 units along each sign.
        if (sway && v.y > kSwayStart) {
            const float lean = VegetationSway.amount * (v.y - kSwayStart) / 256.0f;
            v.x += VegetationSway.xSign * lean;
            v.z += VegetationSway.zSign * lean;
        }
        // Scaling happens after sway, so the lean is scaled with the model.
        if (scale != 1.0f) v = Scale(v, scale);
        Vec3& p = ViewVertexBuffer[i];
        TransformByLMatrix(p, v, at.x, at.y, at.z);
        if (p.z < 0.0f) inFront = true;
        uint32_t code = kOutTooNear;
        if (p.z <= kNearestProjected) {
            // Camera z is negative in front of the eye, so dividing by it flips signs: a vertex
            // with positive x lands right of centre and one with positive y lands above it.
            const float sx = halfW - p.x / p.z * Camera.projScaleX, sy = halfH + p.y / p.z * Camera.projScaleY;
            ScreenVertices[i][0] = sx;
            ScreenVertices[i][1] = sy;
            code = 0;
            if (sx >= right) code |= kOutRight;
            if (sx <= 0.0f) code |= kOutLeft;
            if (sy >= bottom) code |= kOutBottom;
            if (sy <= 0.0f) code |= kOutTop;
        } else {
            nearVertex = true;
        }
        VertexOutcodes[i] = code;
        shared &= code;
    }
    // A model is culled only if no vertex is in front of the eye, or if every vertex lies beyond
    // the same screen side. A vertex too near to project keeps the model, and only the low four
    // bits of the shared code are checked.
    return inFront && (nearVertex || (shared & 0xF) == 0);
}

int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The light-map texel of 128-unit cell (cx, cz), 0 outside the map.
uint32_t LightMapTexel(int32_t cx, int32_t cz) {
    // Cells outside the map read as black.
    if (cx < 0 || cz < 0 || cx >= kLightMapSide || cz >= kLightMapSide) return 0;
    return LightMap[size_t(cz) * kLightMapSide + size_t(cx)];
}

// The terrain colour under a world position less 128 per channel: the tint of the props.
void TerrainTint(float wx, float wz, int32_t tint[3]) {
    const int32_t cx = TruncToInt(wx / kTerrainCellSize), cz = TruncToInt(wz / kTerrainCellSize);
    uint32_t c = 0x808080u;
    if (cx >= 0 && cz >= 0 && cx < kTerrainGridSide && cz < kTerrainGridSide)
        c = TerrainColorMap[size_t(cz) * kTerrainGridSide + size_t(cx)];
    // Channel i is taken from byte i, counted from the low end. A channel of 0x90 tints by +16,
    // and ground outside the grid tints by 0.
    for (int i = 0; i < 3; ++i) tint[i] = int32_t((c >> (8 * i)) & 0xFF) - 128;
}

// The colour of a distant prop: its light-map texel + the tint + 6 per channel, each held
// within 0..255, with the alpha of `colour`.
uint32_t PropColour(float wx, float wz, uint32_t colour) {
    int32_t tint[3];
    TerrainTint(wx, wz, tint);
    const uint32_t texel = LightMapTexel(TruncToInt(wx / 128.0f), TruncToInt(wz / 128.0f));
    uint32_t out = colour & 0xFF000000u;
    // For example, a light-map channel of 100 with a tint of +16 gives 122.
    for (int i = 0; i < 3; ++i) out |= uint32_t(ClampByte(int32_t((texel >> (8 * i)) & 0xFF) + tint[i] + 6)) << (8 * i);
    return out;
}

// The vertex normals of the extra passes: from the camera-space vertices for smooth models,
// else the model's own normals turned by lmatrix.
void PassNormals(const Model& m) {
    if (m.flags & kSmoothNormals) {
        CalcSmoothNormals(m);
        return;
    }
    const uint32_t vertices = WorkVertexCount(m);
    // Models without stored normals get them computed from the transformed vertices.
    if (!m.vertexNormals) {
        CalcVertexNormals(m);
        return;
    }
    for (uint32_t i = 0; i < vertices; ++i) RotateByLMatrix(NormalBuffer[i], m.vertexNormals[i]);
}

void SetDestBlend(uint32_t blend) {
    if (DeviceState.device) DeviceState.device->SetRenderState(gfx::kRsDestBlend, blend);
}

int32_t HighlightStrength(uint32_t colour) {
    const int32_t sum = int32_t((colour >> 16) & 0xFF) + int32_t((colour >> 8) & 0xFF) + int32_t(colour & 0xFF);
    // Sum of the RGB bytes less 320, capped at 160. White 0xC0C0C0 sums to 576 and is capped at
    // 160, while a colour summing to 300 gives -20 and no highlight.
    return sum - kHighlightThreshold > kHighlightCeiling ? kHighlightCeiling : sum - kHighlightThreshold;
}

// The highlight and environment passes add their mapped texture over the faces flagged for
// them; a dark model gets no highlight.
void DrawReflectionPasses(Model& m, uint32_t colour) {
    const bool specular = (m.flags & kModelHasSpecularFaces) && RenderVars.phong;
    const bool environment = (m.flags & kModelHasEnvironmentFaces) && RenderVars.environmental;
    if (!specular && !environment) return;
    // A vertex-lit model already has its normals from DrawModel.
    if (!(m.flags & kVertexLit)) PassNormals(m);
    // Additive blending during both passes, then back to blending by inverse source alpha at the
    // end.
    SetDestBlend(gfx::kBlendOne);
    if (specular) {
        CalcPhongMapping();
        GetTexture(kSpecularImage, &SpecularImage);
        const int32_t t = HighlightStrength(colour);
        if (t > 0)
            DrawModelVertexMapped(kModelHasSpecularFaces,
                                  uint32_t(ClampByte(m.specularLevel)) * 0x010101u + (uint32_t(t) << 24));
    }
    if (environment) {
        CalcEnvMapping(m, NormalBuffer);
        GetTexture(kEnvironmentImage, &EnvironmentImage);
        DrawModelVertexMapped(kModelHasEnvironmentFaces,
                              uint32_t(ClampByte(m.environmentLevel)) * 0x010101u | kEnvironmentAlpha);
    }
    SetDestBlend(gfx::kBlendInvSrcAlpha);
}

// Fur: shells of the fur object pushed out along the normals step by step, each fainter,
// fewer with distance and none beyond "r.minfurdist" + "r.maxfurdist".
void DrawFurShells(Model& m, uint32_t colour) {
    if (m.furTexture < 0 || RenderVars.fur <= 0) return;
    const float d = EngineVarIndexes.mdlDist > 0 ? EngineFloat(EngineVarIndexes.mdlDist) : 0.0f;
    // A negative or NaN distance in the engine variable draws no fur.
    if (!(d >= 0.0f)) return;
    Stopwatch watch;
    StopwatchLap(watch);
    const float nearest = RenderVars.minfurdist != 0.0f ? RenderVars.minfurdist : kFurNear;
    const float range = RenderVars.maxfurdist != 0.0f ? RenderVars.maxfurdist : kFurFar;
    // The fraction of the fade range covered. With the defaults 512 and 1024, a distance of 1024
    // gives 0.5, and 1536 or more gives 1, which means no shells.
    const float f = std::clamp((d - nearest) / range, 0.0f, 1.0f);
    float shells = m.furShellFactor * float(RenderVars.fur);
    if (shells == 0.0f) shells = kDefaultFurShells;
    // Following the example, 8 shells × (1 − 0.5) gives 4.
    const int32_t n = TruncToInt(shells * (1.0f - f));
    ++OverlayCounts.furDrawn;
    if (n > 0) {
        float alpha = float(colour >> 24);
        const float step = alpha / float(n);
        SetRenderMode(kBlendReplace);
        if (!(m.flags & kVertexLit)) CalcVertexNormals(m);
        TextureOverrideObject = m.furTexture;
        // The loop starts at 1, so n shells means n − 1 passes. With n = 4 and alpha 255, the
        // passes are drawn at about 191, 127 and 63.
        for (int32_t shell = 1; shell < n; ++shell) {
            alpha = std::clamp(alpha - step, 0.0f, 255.0f);
            ModelColour = (ModelColour & 0xFFFFFFu) | (uint32_t(alpha) << 24);
            // Each pass pushes the work vertices a further shell length along the normals, moving
            // out from the previous shell.
            AddVectorField(m, NormalBuffer, -m.furShellLength);
            DrawModelPass0();
        }
        // Clears the fur texture override so later models use their own textures.
        TextureOverrideObject = -1;
    }
    // Fur time has its own step, separate from the model render time recorded before the fur.
    FrameStepSeconds[kStepFurRender] += float(StopwatchLap(watch));
}

} // namespace

void DrawTerrainLitModel(Model* model, const Vec3& position, const Vec3& world, uint32_t colour, int32_t turn,
                         float a, float b, float c) {
    if (!model || !model->positions || !model->faces) return;
    // Turn is taken as a quarter-turn count from 0 to 3.
    turn &= 3;
    int32_t tint[3];
    TerrainTint(world.x, world.z, tint);
    const int32_t cellX = TruncToInt(world.x / 128.0f), cellZ = TruncToInt(world.z / 128.0f);
    if (RenderVars.tnlmodels && ModelAllowsTNL(model)) {
        // The hardware path lights the whole prop by the light-map texel under its place.
        const uint32_t texel = LightMapTexel(cellX, cellZ);
        uint32_t lit = colour & 0xFF000000u;
        for (int i = 0; i < 3; ++i)
            lit |= uint32_t(ClampByte(int32_t((texel >> (8 * i)) & 0xFF) + tint[i] + 6)) << (8 * i);
        ModelBeingDrawn = model;
        if (DrawModelTNL(model, lit, world.x, world.y, world.z, a, false, 0)) ++OverlayCounts.modelsDrawn;
        return;
    }
    if (!FitsWorkArrays(*model)) return;
    const uint32_t* weights = ModelColourTable(*model, turn);
    // Each vertex is turned by the prop's quarter turns to find which light-map cell it lies over.
    const float angle = -float(turn) * 1.5707964f;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const uint32_t vertices = WorkVertexCount(*model);
    for (uint32_t v = 0; v < vertices; ++v) {
        const Vec3& p = model->positions[v];
        const float rx = p.x * ca - p.z * sa, rz = p.x * sa + p.z * ca;
        const uint32_t texel = LightMapTexel(cellX + TruncToInt(rx / 128.0f), cellZ + TruncToInt(rz / 128.0f));
        const int32_t w = weights ? int32_t(weights[v]) : 0;
        uint32_t out = colour & 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            const int32_t ch = int32_t((texel >> (8 * i)) & 0xFF);
            // Bright light-map channels get an extra share from the vertex's weight. With channel
            // 128 and weight 64: 128 + 8 + 64 × 64 / 128 = 168, plus the tint.
            const int32_t lit = ch + 8 + (ch > 64 ? ch - 64 : 0) * w / 128 + tint[i];
            out |= uint32_t(ClampByte(lit)) << (8 * i);
        }
        VertexColourBuffer[v] = out;
    }
    ModelBeingDrawn = model;
    calclmatrix(a, b, c);
    // The position is in camera space for the transform, while the world position above is used
    // only for lighting. No screen margin is allowed here.
    if (!TransformAndProject(*model, position, 1.0f, 0.0f)) return;
    ColourVariant = turn;
    // RGB comes from the vertex colours, so the model colour keeps only the alpha, and the turn
    // picks the colour variant.
    ModelColour = colour & 0xFF000000u;
    DrawModelVertexLit();
    ++OverlayCounts.modelsDrawn;
}

void DrawLitSprite(Model* model, const Vec3& position, const Vec3& world, uint32_t colour) {
    if (!model || !model->positions || model->vertexCount < 4 || !DeviceState.device) return;
    // The quad is built in camera space and faces the eye. Only pitch and roll tilt its height and
    // width, and its corners are offset by the camera-space position.
    const float cb = std::cos(Camera.pitch), sb = std::sin(Camera.pitch);
    const float cg = std::cos(Camera.roll), sg = std::sin(Camera.roll);
    const bool sway = std::fabs(VegetationSway.amount) > kSwayThreshold;
    const float kx = Camera.projScaleX != 0.0f ? float(VideoVars.sx) * 0.5f / Camera.projScaleX : 0.0f;
    const float ky = Camera.projScaleY != 0.0f ? float(VideoVars.sy) * 0.5f / Camera.projScaleY : 0.0f;
    Vec3 corners[4];
    uint32_t shared = 0xF;
    for (int i = 0; i < 4; ++i) {
        Vec3 v = model->positions[i];
        const float h = cb * v.y, d = sb * v.y;
        if (sway && h > kSwayStart) v.x += (h - kSwayStart) / 64.0f * VegetationSway.amount;
        corners[i] = Vec3{cg * v.x - sg * h + position.x, sg * v.x + cg * h + position.y, d + position.z};
        // Any corner nearer than 256 units in front of the eye, or behind it, drops the whole
        // sprite.
        if (corners[i].z > -256.0f) return;
        // Cone limits in camera space: a corner is outside a side when its offset exceeds |z|
        // times the half-screen size over the projection scale.
        const float limitX = -corners[i].z * kx, limitY = -corners[i].z * ky;
        uint32_t code = 0;
        if (corners[i].x > limitX) code |= kOutRight;
        if (corners[i].x < -limitX) code |= kOutLeft;
        if (corners[i].y < -limitY) code |= kOutBottom;
        if (corners[i].y > limitY) code |= kOutTop;
        shared &= code;
    }
    if (shared) return;
    // Binds the texture of the first texture group that has faces, and stops looking there.
    for (uint32_t g = 0; g < kMaxModelTextures; ++g)
        if (model->textureFaceCounts[g]) {
            if (model->textureSlots[g]) BindTextureById(int32_t(model->textureSlots[g]));
            break;
        }
    d3dSetVertexMode(kBatchIndexed);
    VertexBatch& batch = DeviceState.batch;
    const uint32_t lit = PropColour(world.x, world.z, colour);
    // Texture coordinates lie just inside 0..1, with corners in the order top-left, top-right,
    // bottom-right, bottom-left.
    const float us[4] = {0.009765625f, 0.990234375f, 0.990234375f, 0.009765625f};
    const float vs[4] = {0.009765625f, 0.009765625f, 0.990234375f, 0.990234375f};
    for (int i = 0; i < 4; ++i)
        *batch.writeVertex++ = BatchVertex{corners[i].x, corners[i].y, corners[i].z, lit, 0, us[i], vs[i]};
    batch.vertexCount = 4;
    // Two triangles, 0-1-2 and 0-2-3, cover the quad.
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (uint16_t i : idx) batch.indices[batch.indexCount++] = i;
    d3dFlushBatch();
}

void DrawModel(Model* model, const Vec3& position, uint32_t colour, int32_t variant, float a, float b, float c,
               float scale) {
    if (!model || !model->positions || !model->faces) return;
    Stopwatch watch;
    StopwatchLap(watch);
    if (RenderVars.tnlmodels && ModelAllowsTNL(model)) {
        // The hardware path turns the model by its first angle at its world position. It
        // draws the model's mesh alone: the highlight, environment and fur passes work on the
        // processor's transformed vertices, which this path never makes. A model flagged for
        // the processor only (0x10000) keeps them.
        ModelBeingDrawn = model;
        Vec3 world;
        // The hardware path takes a world position, so the camera-space position is turned back
        // and the camera position added.
        TransformFromCamera(world, position);
        DrawModelTNL(model, colour, world.x + Camera.position.x, world.y + Camera.position.y,
                     world.z + Camera.position.z, a, false, 0);
        FrameStepSeconds[kStepModelRender] += float(StopwatchLap(watch));
        return;
    }
    if (!FitsWorkArrays(*model)) {
        // Reported once until ForgetModelRefusal clears the flag, so an oversized model does not
        // flood the log every frame.
        if (!RefusalReported)
            printlog("Model too large for the processor path (over 40960 vertices, faces or texture coordinates); "
                     "not drawn.");
        RefusalReported = true;
        return;
    }
    // The model stays the one being drawn (its vertices in the work arrays) until the next.
    ModelBeingDrawn = model;
    // The model's angles have to be set before TransformAndProject, which applies them.
    calclmatrix(a, b, c);
    if (TransformAndProject(*model, position, scale, kScreenMargin)) {
        if (model->flags & kVertexLit) {
            CalcVertexNormals(*model);
            CalcSunVertexColours(*model, colour);
            LightModelDynamic(*model, position);
            // Vertex colours now carry the lighting, so only the alpha of the incoming colour
            // stays.
            colour &= 0xFF000000u;
        }
        ModelColour = colour;
        ColourVariant = variant;
        ShaderCommands.colourSource = 0;
        if (model->procedure) {
            Model* current = ResourceLookup.currentModel;
            // The script sees this model as the current one, its camera depth as the distance
            // variable, and then the previous current model is restored.
            ResourceLookup.currentModel = model;
            SetModelDistanceVar(std::fabs(position.z));
            RunProcedure(int32_t(model->procedure));
            ResourceLookup.currentModel = current;
        } else {
            DrawModelPass0();
        }
        ShaderCommands.colourSource = 0;
        DrawReflectionPasses(*model, colour);
        ++OverlayCounts.modelsDrawn;
        // Model time is recorded before the fur, which keeps its own time.
        FrameStepSeconds[kStepModelRender] += float(StopwatchLap(watch));
        DrawFurShells(*model, colour);
    }
}

void ForgetModelRefusal() { RefusalReported = false; }

void SetModelDistanceVar(float distance) {
    if (EngineVarIndexes.mdlDist > 0) SetEngineFloat(EngineVarIndexes.mdlDist, distance);
}

void RenderModelClip(const Vec3& position, float a, float b, float c, uint32_t colour) {
    DrawModel(ResourceLookup.currentModel, position, colour, 0, a, b, c, 1.0f);
}

Model* SelectLOD(const ModelSet& set, float distance, float step, Model** out) {
    const int32_t count = LevelCount(set);
    if (count <= 0) return nullptr;
    int32_t level = 0;
    // Without mlods the first level is used. For example, distance 2000 with factor 1 and step 512
    // gives level 3, mdetail 1 makes it 4, and the clamp then keeps it below the count.
    if (RenderVars.mlods) level = ClampLevel(LevelFor(distance * DetailDistanceFactor, step) + RenderVars.mdetail, count);
    Model* m = set.models[level];
    if (out) *out = m;
    return m;
}

void SelectLODPlain(const ModelSet& set, float distance, float step, int32_t& level) {
    const int32_t count = LevelCount(set);
    // Unlike SelectLOD, this ignores mlods and the detail-distance factor, and an empty set gives
    // level 0.
    level = count > 0 ? ClampLevel(LevelFor(distance, step) + RenderVars.mdetail, count) : 0;
}

Model* SelectLODHalfStep(const ModelSet& set, float distance, float step, Model** out) {
    const int32_t count = LevelCount(set);
    if (count <= 0) return nullptr;
    int32_t level = 0;
    if (RenderVars.mlods) {
        // Sets with three or more levels switch level twice as often.
        if (count >= 3) step *= 0.5f;
        level = ClampLevel(LevelFor(distance, step), count);
        // The detail setting moves one level coarser, unless that level is a two-face sprite.
        if (RenderVars.mdetail && level + 1 < count && !SpriteLevel(set, level + 1)) ++level;
    }
    if (out) *out = set.models[level];
    return set.models[level];
}

Model* SelectLODPreferLast(const ModelSet& set, float distance, float step, Model** out) {
    const int32_t count = LevelCount(set);
    if (count <= 0) return nullptr;
    int32_t level;
    // The sprite level is used only beyond one step of distance and only with bitmapping on.
    // Otherwise the detail setting picks the level, stepping back one if it lands on a sprite.
    if (SpriteLevel(set, count - 1) && distance > step && RenderVars.bitmapping) {
        level = count - 1;
    } else {
        level = ClampLevel(RenderVars.mdetail, count);
        if (level > 0 && SpriteLevel(set, level)) --level;
    }
    if (out) *out = set.models[level];
    return set.models[level];
}

void SelectModelLod(float distance, float step) {
    if (ResourceLookup.currentModelSet) SelectLOD(*ResourceLookup.currentModelSet, distance, step, &ResourceLookup.currentModel);
}

uint32_t CalcModelLightColour(uint32_t colour) {
    const int32_t g = MapLightColor.grey;
    uint32_t out = colour & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        // Three quarters of the channel plus a quarter of the map grey plus 8, held to 65..200.
        // For example, channel 200 with grey 128 gives 190.
        int32_t ch = 3 * int32_t((colour >> (8 * i)) & 0xFF) / 4 + g / 4 + 8;
        ch = ch < 65 ? 65 : (ch > 200 ? 200 : ch);
        out |= uint32_t(ch) << (8 * i);
    }
    return out;
}

Model* GetCharacterDrawModel(Character& ch) {
    // A damaged character's own model copy is used ahead of the type's level of detail.
    if (ch.privateModels.modelCount && ch.privateModels.models[0]) return ch.privateModels.models[0];
    const CharacterType* type = ch.typeRecord;
    if (!type || type->modelSet.modelCount == 0) return nullptr;
    const float distance = Length(Sub(ch.position, Camera.position));
    // The switching step grows with the type's width; for example, a width of 128 gives 1280.
    return SelectLOD(type->modelSet, distance, (type->boundWidth + 512.0f) * 2.0f, nullptr);
}

void DrawCharacter(int32_t index) {
    if (index < 0 || index >= kMaxCharacters || !CharacterTypes) return;
    Character& ch = Characters[index];
    const CharacterType* type = ch.typeRecord ? ch.typeRecord : &CharacterTypes[ch.type];
    if (!type || type->modelSet.modelCount == 0 || !type->modelSet.models[0]) return;
    // A character cut by damage draws its own copy of the type's model.
    Model* model = GetCharacterDrawModel(ch);
    if (!model) return;
    Model* second = CharacterSecondModel(*type);
    // The model being drawn is saved here and restored at the end, so a caller's model survives
    // the character.
    Model* const previous = ModelBeingDrawn;
    ModelBeingDrawn = model;
    const auto userSlot = [](int32_t slot) { return slot >= kFirstUserTrackSlot && slot < kFirstUserTrackSlot + 3; };
    // User tracks are applied live only while no recording is playing back.
    if (!RecordState.playback && (userSlot(ch.slot) || userSlot(ch.blendFromSlot))) ApplyUserTracks(ch);
    // Lost body parts hide their faces and show what replaces them.
    ModelFaceMask = MeshPartMask(ch.variantBits) + kCharacterFaceMask;
    Vec3 at;
    transformtocamera(at, Sub(ch.position, Camera.position));
    const float alpha = ch.alpha < 0.0f ? 0.0f : (ch.alpha > 255.0f ? 255.0f : ch.alpha);
    // In its last phase a character is only its second model, fading with the character.
    const bool secondOnly = (ch.stateBits & kCharacterSecondCorpsePhase) != 0;
    const auto colourWith = [&](float a) {
        return MakeARGB(ch.lightColour[0], ch.lightColour[1], ch.lightColour[2], a);
    };
    // Posing puts the model in the character's stance, heading and scale around its feet;
    // the second model is sampled once and the first posed from the same samples.
    if (second) {
        PoseCharacter(ch, second);
        // The second model is drawn opaque, except in the last phase, where it fades with the
        // character. The camera's own angles add no further turn, because posing has already set
        // the heading.
        DrawModel(second, at, colourWith(secondOnly ? alpha : 255.0f), 0, Camera.yaw, Camera.pitch, Camera.roll,
                  1.0f);
        PoseCharacterModels(ch, model);
    } else {
        PoseCharacter(ch, model);
    }
    // A character with alpha exactly 0 skips its main model.
    if (ch.alpha != 0.0f && !secondOnly)
        DrawModel(model, at, colourWith(alpha), 0, Camera.yaw, Camera.pitch, Camera.roll, 1.0f);
    // The shadow whatever the alpha: a character drawn fully transparent still casts one. It is
    // drawn with the character's face mask, so a lost body part is missing from it too.
    DrawCharacterShadow(index, model, Length(Sub(ch.position, Camera.position)));
    ModelFaceMask = kDefaultModelFaceMask;
    ModelBeingDrawn = previous;
}

void DrawObjectModel(int32_t player) {
    if (player < 0 || player >= kMaxPlayers) return;
    // The own body only shows in a mirror or from the outside view. The mirror pass's flag
    // stays up through the main pass of the same frame (for the mirror surface), so only
    // the mirrored view itself counts.
    if (player == LocalPlayerIndex && !MirrorState.mirrorActive && EngineFloat(EngineVarIndexes.externalView) < 0.5f)
        return;
    Model* model = PlayerBodyModel();
    if (!model || !model->positions) return;
    const Player& p = ClientPlayers[player];
    // A body whose legs' time is outside their track keeps its rest shape rather than the last
    // player's pose.
    if (!PosePlayerBody(p, model) && model->restPositions)
        restoremodel(model->positions, model->restPositions, model->vertexCount);
    Vec3 at;
    transformtocamera(at, Vec3{p.position[0] - Camera.position.x, p.position[1] - Camera.position.y,
                               p.position[2] - Camera.position.z});
    const uint32_t colour = MakeARGB(p.avatarLight[0], p.avatarLight[1], p.avatarLight[2], 255.0f);
    // The pose carries no heading, so the body is turned by the player's yaw like a placed model.
    ApplyWorldMatrix();
    DrawModel(model, at, colour, 0, Camera.yaw - p.yaw, Camera.pitch, Camera.roll, RenderVars.playerscale);
}
