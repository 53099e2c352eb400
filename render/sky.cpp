/*
 * Draws the sky from the camera's own position. DrawSky looks up the "render_sky" or
 * "render_fastsky" command list and runs it immediately. With distant fog on, it first moves the
 * depth range and sets it again afterwards. DrawSkyPlane and DrawSkySphere share one path:
 * TransformSkyVertices fills ViewVertexBuffer and VertexOutcodes, ApplyWorldMatrix lets those
 * camera-space positions pass through unchanged, and triangles whose three corners share an
 * outside bit are dropped. The plane writes three fresh vertices per face in scaled
 * VertexColourBuffer colours. The sphere writes each vertex once in its gradient colour and then
 * adds only indices per face.
 */
#include "render/sky.h"

#include <cstring>

#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/sky_gradients.h"
#include "render/sky_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

Vec3 SunViewPosition{0.0f, 0.0f, 0.0f};
Vec3 ViewVertexBuffer[kWorkVertexCapacity];
uint32_t VertexColourBuffer[kWorkVertexCapacity];
uint32_t VertexOutcodes[kWorkVertexCapacity];

namespace {

// Bit of SectorLocator.viewMask that makes DrawSky return before touching the depth range or the
// command list.
constexpr uint32_t kViewMaskNoOutdoors = 0x80;
// Covers the four screen-edge bits and the terrain-portal bits (kOutPortal0 << 0..3), so a
// triangle is culled when all three corners share any one of them.
constexpr uint32_t kOutAllEdges = 0xFFF;

// Screen-edge codes of a camera-space point in front of the camera, plus the terrain-portal
// plane bits.
uint32_t ScreenOutcode(const Vec3& c) {
    // A point in front has negative z, so -x/z has the sign of x. With a width of 640, projScaleX
    // 320 and z = -2: x = 1 gives sx = 480 (no code), and x = -5 gives sx = -480 (kOutLeft).
    const float w = float(VideoVars.sx), h = float(VideoVars.sy);
    const float sx = w * 0.5f - c.x / c.z * Camera.projScaleX;
    const float sy = h * 0.5f + c.y / c.z * Camera.projScaleY;
    uint32_t code = 0;
    if (sx >= w) code |= kOutRight;
    if (sx <= 0.0f) code |= kOutLeft;
    if (sy >= h) code |= kOutBottom;
    if (sy <= 0.0f) code |= kOutTop;
    // All four portal planes are tested whenever the count is non-zero; a negative dot product
    // sets bit kOutPortal0 << k.
    if (SceneState.terrainPortalCount != 0)
        for (int k = 0; k < 4; ++k)
            if (vec3::Dot(c, SceneState.terrainPortalPlanes[k]) < 0.0f) code |= kOutPortal0 << k;
    return code;
}

// Camera-space positions of the model's vertices (raised by `lift`) into ViewVertexBuffer and
// their codes into VertexOutcodes; vertices with z above `nearLimit` get `nearCode`. False
// when no vertex lies in front of the camera.
bool TransformSkyVertices(const Model& model, float lift, float nearLimit, uint32_t nearCode, uint32_t count) {
    bool anyInFront = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3& p = model.positions[i];
        const Vec3 world{p.x, p.y + lift, p.z};
        Vec3& c = ViewVertexBuffer[i];
        transformtocamera(c, world);
        // Only a vertex with negative z counts as in front; with none, the caller returns before
        // touching the device.
        if (c.z < 0.0f) anyInFront = true;
        // Vertices past nearLimit take nearCode instead of being projected, which avoids dividing
        // by a z near zero or of the wrong sign. The plane passes -8 and 15, so a vertex at z = -5
        // has all four screen bits and a face made only of such vertices is culled.
        VertexOutcodes[i] = c.z > nearLimit ? nearCode : ScreenOutcode(c);
    }
    return anyInFront;
}

// Returns channel × scale / 255, truncated, clamped to 0..255 and moved back to its bit position.
// For example, channel 200 with scale 127.5 gives 100, and with scale 510 gives 400, clamped to
// 255.
uint32_t ScaledChannel(uint32_t colour, int shift, float scale) {
    const float v = float((colour >> shift) & 0xFFu) * scale / 255.0f;
    const int32_t n = TruncToInt(v);
    return uint32_t(n < 0 ? 0 : (n > 255 ? 255 : n)) << shift;
}

// The vertices a model's arrays can hold (a broken or oversized model draws no more).
uint32_t DrawableVertexCount(const Model& model) {
    // A vertexCapacity of 0 means no capacity limit; the kWorkVertexCapacity cap keeps the work
    // arrays from being overrun. For example, 50000 vertices with capacity 0 draws 40960.
    uint32_t n = model.vertexCount;
    if (model.vertexCapacity && n > model.vertexCapacity) n = model.vertexCapacity;
    return n < uint32_t(kWorkVertexCapacity) ? n : uint32_t(kWorkVertexCapacity);
}

bool CornersValid(const Model& model, const ModelFace& f, uint32_t vertices) {
    for (int k = 0; k < 3; ++k) {
        if (f.corners[k] >= vertices) return false;
        // A face is also rejected when the model has no texture coordinates at all, since
        // DrawSkyPlane reads one per corner.
        if (!model.uvs || f.uvIndex[k] >= model.uvCount) return false;
    }
    return true;
}

ScriptProcedure* FindSkyList(const char* name) {
    // Bounded by both count and kShaderCapacity; the first record with that exact name wins. Null
    // leaves DrawSky running nothing.
    for (int32_t i = 0; i < Shaders.count && i < kShaderCapacity; ++i)
        if (std::strcmp(Shaders.records[i].name, name) == 0) return &Shaders.records[i];
    return nullptr;
}

} // namespace

void DrawSky() {
    if ((SectorLocator.viewMask & kViewMaskNoOutdoors) || RenderVars.sky == 0) return;
    const bool fog = RenderVars.distantfog != 0;
    const bool underWater = Camera.underWater != 0;
    if (fog) {
        // The sky lies beyond the distant-fog range.
        if (underWater) SetDepthRange(0.0f, 0.7f);
        else SetDepthRange(1.0f, 2.0f);
    }
    ScriptProcedure* list = FindSkyList(RenderVars.fastsky ? "render_fastsky" : "render_sky");
    // Each sky pass starts from an empty draw context and unit scale rather than from what the
    // previous object left.
    ShaderDrawContext = ShaderDrawContextRecord{};
    ModelScale = Vec3{1.0f, 1.0f, 1.0f};
    if (list) {
        // The caller's run mode is saved and restored, so the list runs immediately without
        // changing how later lists run.
        const int32_t mode = ShaderRunMode;
        ShaderRunMode = kShaderRunImmediate;
        RunShaderCommands(0, list);
        ShaderRunMode = mode;
    }
    if (fog) {
        // The range is not restored to its value before the call. It is set to 0..0.6 under water
        // and to the fog start and end otherwise.
        if (underWater) SetDepthRange(0.0f, 0.6f);
        else SetDepthRange(RenderVars.distantfogstart, RenderVars.distantfogend);
    }
}

void DrawSkyPlane(Model* model, float height, float r, float g, float b) {
    if (!model || !model->positions || !model->faces || !DeviceState.device) return;
    const uint32_t count = DrawableVertexCount(*model);
    // A plane with no vertex in front of the camera returns before any device state changes.
    if (!TransformSkyVertices(*model, height, -8.0f, 15u, count)) return;
    // The vertices are in camera space, whatever the last object drawn left as its matrix.
    ApplyWorldMatrix();
    d3dSetVertexMode(kBatchIndexed);
    VertexBatch& batch = DeviceState.batch;
    // A faceCapacity of 0 means no limit; otherwise the face count is capped by it, just as the
    // vertex count is.
    const uint32_t faces = model->faceCapacity && model->faceCount > model->faceCapacity ? model->faceCapacity
                                                                                           : model->faceCount;
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model->faces[i];
        if (!CornersValid(*model, f, count)) continue;
        // Example: codes 1, 3 and 9 AND to 1, so all corners lie right of the screen and the face
        // is dropped. Codes 1, 2 and 8 AND to 0, so it is drawn.
        if (VertexOutcodes[f.corners[0]] & VertexOutcodes[f.corners[1]] & VertexOutcodes[f.corners[2]] & kOutAllEdges)
            continue;
        d3dFlushIfFull();
        // Vertices are not shared here: each face appends three new vertices, indexed first, first
        // + 1 and first + 2.
        const uint16_t first = uint16_t(batch.vertexCount);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = f.corners[k];
            const Vec3& c = ViewVertexBuffer[v];
            const uint32_t src = VertexColourBuffer[v];
            // r scales the red byte (bits 16..23), g the green and b the blue; the source alpha is
            // kept unchanged.
            const uint32_t colour = ScaledChannel(src, 16, r) | ScaledChannel(src, 8, g) | ScaledChannel(src, 0, b) |
                                    (src & 0xFF000000u);
            const ModelUv& uv = model->uvs[f.uvIndex[k]];
            batch.writeVertex[k] = {c.x, c.y, c.z, colour, 0, uv.u, uv.v};
            batch.indices[batch.indexCount + k] = uint16_t(first + k);
        }
        batch.writeVertex += 3;
        batch.vertexCount += 3;
        batch.indexCount += 3;
    }
    d3dFlushBatch();
}

void DrawSkySphere(int32_t alpha) {
    const ModelSet& set = CommonResources.skySphereModels;
    Model* model = set.modelCount > 0 ? set.models[0] : nullptr;
    if (!model || !model->positions || !model->faces || !DeviceState.device) return;
    const uint32_t count = DrawableVertexCount(*model);
    // Only vertices with z above 1 get 0xFF, which includes every screen bit. Faces made only of
    // such vertices are culled.
    if (!TransformSkyVertices(*model, 0.0f, 1.0f, 0xFFu, count)) return;
    ApplyWorldMatrix();
    // The draw is untextured and modulated, so the vertex colours alone show; modulate-2x is set
    // on return.
    DeviceState.device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
    d3dSetTexture(0, nullptr);
    d3dSetVertexMode(kBatchIndexed);
    VertexBatch& batch = DeviceState.batch;
    // Alpha is clamped to 0..255 and placed in the top byte; for example, 300 becomes 0xFF000000.
    const uint32_t a = uint32_t(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)) << 24;
    const int32_t gradientCount = SkySphereGradient.vertexCount;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3& c = ViewVertexBuffer[i];
        // The gradient's top byte is masked off, so rgb + a equals rgb | a. Vertices beyond the
        // gradient's count are black.
        const uint32_t rgb = int32_t(i) < gradientCount ? SkySphereGradient.vertexColours[i] & 0xFFFFFFu : 0u;
        batch.writeVertex[i] = {c.x, c.y, c.z, rgb + a, 0, 0.0f, 0.0f};
    }
    // Every vertex is written in model order, so each face's corner numbers serve directly as
    // batch indices.
    batch.writeVertex += count;
    batch.vertexCount += int32_t(count);
    const uint32_t faces = model->faceCapacity && model->faceCount > model->faceCapacity ? model->faceCapacity
                                                                                           : model->faceCount;
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model->faces[i];
        // Faces that name a vertex beyond the drawable count are skipped.
        if (f.corners[0] >= count || f.corners[1] >= count || f.corners[2] >= count) continue;
        if (VertexOutcodes[f.corners[0]] & VertexOutcodes[f.corners[1]] & VertexOutcodes[f.corners[2]] & kOutAllEdges)
            continue;
        // The vertices are shared: when the indices run out, draw what is held and go on
        // with the same vertices.
        if (batch.indexCount + 3 > kBatchIndexCapacity) {
            // The vertex count is put back after the flush, so the indices that follow still refer
            // to the vertices written above.
            const int32_t held = batch.vertexCount;
            d3dFlushBatch();
            batch.vertexCount = held;
        }
        for (int k = 0; k < 3; ++k) batch.indices[batch.indexCount + k] = f.corners[k];
        batch.indexCount += 3;
    }
    d3dFlushBatch();
    DeviceState.device->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate2x);
}
