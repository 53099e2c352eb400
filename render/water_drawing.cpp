/*
 * Draws the water patches around the camera each frame. DrawWater sets the blend and depth states
 * once, then walks the patch range around the camera cell. Each patch goes to DrawWaterSurface or,
 * when the camera is above water and environment reflection is on, to DrawWaterEnvSurface. Both
 * paths take the same steps: PreparePatch tests the body and the patch box, TransformWaterPatch
 * fills the shared view, colour and outcode buffers for every point, and EmitQuads batches quads
 * read back from those buffers. A patch must therefore be transformed just before it is emitted.
 * The env path also records the nearest body it drew, and that body's distance, in WaterDraw.
 */
#include "render/water_local.h"

#include <algorithm>
#include <cmath>

#include "render/camera_transforms_local.h"
#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/sky_local.h"
#include "render/terrain_patches_local.h"
#include "render/texture_table_local.h"
#include "render/water_surfaces_local.h"
#include "sim/sim.h"
#include "world/world.h"

WaterDrawRecord WaterDraw;

namespace {

constexpr uint32_t kViewMaskNoWater = 0x40;
constexpr float kWetPoint = -512.0f;       // points below this are dry
constexpr uint32_t kQuadRejectMask = 0x3F;
constexpr float kEnvDetailRange = 12288.0f;
constexpr int32_t kWaveTurn = 512;
constexpr int32_t kTileLevels = 8;

int32_t ClampCell(int32_t v) { return v < 0 ? 0 : (v > kTerrainGridSide - 1 ? kTerrainGridSide - 1 : v); }
// Wraps a wave argument into 0..511 even when it is negative. The int64 cast truncates toward zero
// first, so -3 gives (-3 + 512) % 512 = 509.
int32_t WaveIndex(double v) { return int32_t(int64_t(v) % kWaveTurn + kWaveTurn) % kWaveTurn; }
void SetState(uint32_t state, uint32_t value) { DeviceState.device->SetRenderState(state, value); }

struct PatchFrame {
    WaterSurfaceInfo body;
    float distance;  // the camera's to the patch centre
    float far;       // F: where the water starts fading out
};

// The patch's body and view tests; false when nothing of it is drawn.
bool PreparePatch(const WaterPatch& p, PatchFrame& frame) {
    if (p.quadCount == 0 || !GetWaterSurface(p.body, frame.body)) return false;
    const float box[6] = {p.minX, p.maxX, p.minY, p.maxY, p.minZ, p.maxZ};
    Vec3 corners[8];
    // Bit 0 of i picks min or max x, bit 1 picks y and bit 2 picks z, so the eight corners are
    // every combination of the box faces.
    for (int i = 0; i < 8; ++i) corners[i] = Vec3{box[i & 1], box[2 + ((i >> 1) & 1)], box[4 + ((i >> 2) & 1)]};
    if (!PatchBoxInView(p.centre, box, corners, frame.distance)) return false;
    // The fade starts four view steps of 512 short of the view range: view 20 gives F = 16 * 512 =
    // 8192.
    frame.far = float(RenderVars.view - 4) * 512.0f;
    return true;
}

// The waves, camera-space positions, colours, alphas and codes of the patch's points. `env`:
// the reflection-texture variant (half the wave term in the grey, a smaller crest, grey
// colours and screen-space coordinates in `uvs`).
void TransformWaterPatch(int32_t column, int32_t row, const WaterPatch& p, const PatchFrame& f, bool env,
                         float (*uvs)[2]) {
    const bool under = Camera.underWater != 0;
    const double clock = double(FrameTime.clockMs);
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    // Projection scale per half screen width and height, used only for the reflection coordinates;
    // it is 0 when the screen size is 0, so nothing divides by zero.
    const float sx = halfW > 0.0f ? Camera.projScaleX / halfW : 0.0f;
    const float sy = halfH > 0.0f ? Camera.projScaleY / halfH : 0.0f;
    // The crest brightening is divided by a quarter of the camera's height above the level, never
    // less than 512, so crests fade as the camera climbs.
    const float heightAbove = std::max((Camera.position.y - f.body.level) / 4.0f, 512.0f);
    const float view = float(RenderVars.view > 0 ? RenderVars.view : 1);
    for (int32_t i = 0; i < kPatchVertices; ++i) {
        const Vec3& point = p.points[i];
        // Dry points sit at kDryWaterPoint and are only marked faded. quadFirst lists only quads
        // whose corners are all wet, so their stale buffer entries are not read.
        if (point.y < kWetPoint) {
            VertexOutcodes[i] = kOutFaded;
            continue;
        }
        const int32_t cx = column * kTerrainPatchCells + i % kPatchVertexSide;
        const int32_t cz = row * kTerrainPatchCells + i / kPatchVertexSide;
        // Each cell takes a fixed phase from a 32 x 32 tile of RandomTable, so neighbouring points
        // bob out of step; s is the sine of that phase plus the clock.
        const int32_t phase = RandomTable[(cz & 31) * 32 + (cx & 31)];
        const float s = WaveSinTable[WaveIndex((phase * 0.00125 + clock * 0.0005) * 512.0)];
        const float w = s * f.body.waveAmplitude;
        Vec3 moved = point;
        // Only cells flagged kCellWater move: the point circles with radius 16 in x and z and
        // rises by 6 times the wave height.
        const bool moving = (TerrainCellFlags[ClampCell(cz) * kMarkerGridSide + ClampCell(cx)] & kCellWater) != 0;
        if (moving) {
            const int32_t t = WaveIndex((cx + cz + clock * 0.005) * 81.26984);
            moved = vec3::Add(moved, Vec3{16.0f * WaveCosTable[t], 6.0f * w, 16.0f * WaveSinTable[t]});
        }
        const Vec3 rel = vec3::Sub(moved, Camera.position);
        Vec3& c = ViewVertexBuffer[i];
        transformtocamera(c, rel);
        const float d = vec3::Length(rel);

        // Grey level = terrain light centred on 128 and halved, minus the wave term, plus 118.
        // Troughs (s < 0) therefore lighten; light 128 with w 0 gives 118.
        const int32_t shade = (int32_t(TerrainLightLevelAt(ClampCell(cx), ClampCell(cz))) - 128) / 2;
        int32_t g = shade - TruncToInt((env ? 6.0f : 12.0f) * w) + 118;
        float crest = s;
        // Only the upper half of the wave makes a crest: s 0.75 gives crest 0.5. The term grows
        // with distance up to F/2; with crest 1, d >= F/2 and heightAbove 512 it adds 0.5 * 61440
        // / 512 = 60.
        if (s > 0.5f) {
            crest = 2.0f * (s - 0.5f);
            const float near = f.far > 0.0f ? std::min(d / f.far, 0.5f) : 0.5f;
            g += TruncToInt(near * crest * crest * (env ? 40960.0f : 61440.0f) / heightAbove);
        }
        g = std::clamp(g, 0, 255);
        uint32_t colour = uint32_t(g) * 0x10101u;
        // With water reflection on, the plain path uses the reflected colour without its alpha
        // byte; bit 0 still carries the terrain-mixed flag.
        if (!env && RenderVars.waterreflection != 0)
            colour = CalcTerrainVertexColours(cx, cz, TruncToInt(moved.y), g, f.body.texture, d) & 0xFFFFFFu;

        float alpha = 255.0f;
        // Under water, alpha falls with distance relative to the view range and never drops below
        // 20: d 1100 at view 10 gives 160 - 80 = 80.
        if (under) {
            alpha = std::max(160.0f - d * 0.72727275f / view, 20.0f);
        } else if (d < 8192.0f) {
            const float ground = float(TerrainHeights[ClampCell(cz) * kTerrainGridSide + ClampCell(cx)]);
            float depth = (f.body.level - ground) / 32.0f;
            if (depth < 0.0f) depth = 6.0f;
            depth += 4.0f;
            const float a = std::max(2.0f * crest + d * 0.0071428571f + depth * f.body.depthFactor + 8.0f, 0.0f);
            const float down = d > 0.0f ? std::max(0.0f, -rel.y / d) : 0.0f;
            alpha = std::min(a / (down + 0.2f) * 4.0f, 255.0f);
        }
        uint32_t code = ScreenOutcode(c);
        // Past F, alpha drops by 255 over 2048 units, so a point 2048 beyond F is fully
        // transparent and marked faded.
        if (d > f.far) alpha = std::min(alpha, std::max(255.0f - (d - f.far) * 0.12451172f, 0.0f));
        if (alpha < 1.0f) code |= kOutFaded;
        VertexOutcodes[i] = code;
        VertexColourBuffer[i] = uint32_t(TruncToInt(alpha)) << 24 | colour;

        if (uvs) {
            // Reflection coordinates come from the screen position. Near depths are pulled halfway
            // toward 800 and held at 64 or more, which damps stretching close to the camera; depth
            // 200 becomes 500.
            float depthZ = -c.z;
            if (depthZ < 800.0f) depthZ += (800.0f - depthZ) / 2.0f;
            depthZ = std::max(depthZ, 64.0f);
            uvs[i][0] = c.x / depthZ * sx / 3.0f + 0.5f;
            uvs[i][1] = c.y / depthZ * sy / 3.0f + 0.5f;
            // Moving cells also jitter their reflection lookup by up to 0.0025, so the mirrored
            // image ripples.
            if (moving) {
                const int32_t t2 = WaveIndex((cx + cz + clock * 0.005) * 155.15152);
                uvs[i][0] += 0.0025f * WaveCosTable[t2];
                uvs[i][1] += 0.0025f * WaveSinTable[t2];
            }
        }
    }
}

// A quad is rejected only when all four corner codes share a bit among the low six, so one faded
// or outside corner alone keeps it.
bool QuadDrawn(int32_t first) {
    const int32_t k[4] = {first, first + 1, first + kPatchVertexSide + 1, first + kPatchVertexSide};
    return (VertexOutcodes[k[0]] & VertexOutcodes[k[1]] & VertexOutcodes[k[2]] & VertexOutcodes[k[3]] &
            kQuadRejectMask) == 0;
}

// The listed quads of `drawn` (all passing quads when null), each with the corner
// coordinates `corners` or, with `uvs`, the points' own; one flush.
void EmitQuads(const WaterPatch& p, const bool* drawn, const QuadUVs* corners, const float (*uvs)[2]) {
    d3dSetVertexMode(kBatchIndexed);
    VertexBatch& b = DeviceState.batch;
    for (int32_t q = 0; q < p.quadCount; ++q) {
        const int32_t first = p.quadFirst[q];
        // Quads whose far corner would lie past the point array are skipped.
        if (first + kPatchVertexSide + 1 >= kPatchVertices) continue;
        if (drawn ? !drawn[q] : !QuadDrawn(first)) continue;
        // d3dSetVertexMode is called again before a quad's four vertices or six indices would pass
        // kBatchFlushLimit.
        if (b.vertexCount + 4 > kBatchFlushLimit || b.indexCount + 6 > kBatchFlushLimit) d3dSetVertexMode(kBatchIndexed);
        const int32_t k[4] = {first, first + 1, first + kPatchVertexSide + 1, first + kPatchVertexSide};
        const uint16_t base = uint16_t(b.vertexCount);
        for (int j = 0; j < 4; ++j) {
            const Vec3& c = ViewVertexBuffer[k[j]];
            const float u = uvs ? uvs[k[j]][0] : corners->uv[j][0];
            const float v = uvs ? uvs[k[j]][1] : corners->uv[j][1];
            b.writeVertex[j] = BatchVertex{c.x, c.y, c.z, VertexColourBuffer[k[j]], 0, u, v};
        }
        b.writeVertex += 4;
        b.vertexCount += 4;
        // Two triangles, 0-1-2 and 0-2-3, over corners listed in order around the quad.
        static const uint16_t kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int j = 0; j < 6; ++j) b.indices[b.indexCount + j] = uint16_t(base + kOrder[j]);
        b.indexCount += 6;
    }
    d3dFlushBatch();
}

void BindWaterTexture(const WaterSurfaceInfo& body) {
    TextureState.bindStage = 0;
    // Without reflection, the body's terrain tile is bound through its cached slot in
    // WaterDraw.tileSlots with eight levels. A body with no tile, or one out of range, draws
    // untextured.
    if (RenderVars.waterreflection == 0) {
        const int32_t tile = body.texture;
        if (tile >= 0 && tile < kMaxTerrainTextures && TerrainTextures[tile]) {
            d3dAllocTexture(reinterpret_cast<const uint8_t*>(TerrainTextures[tile]), &WaterDraw.tileSlots[tile],
                            kTerrainTileSide, kTerrainTileSide, kTileLevels, 2, 0);
            return;
        }
        d3dSetTexture(0, nullptr);
        return;
    }
    BindTextureById(FindTextureByName("interface\\wtdetail.bmp", &WaterDraw.detailSlot));
}

} // namespace

void DrawWater() {
    // Nothing is drawn when the view mask has the no-water bit, or before a device exists.
    if (SectorLocator.viewMask & kViewMaskNoWater) return;
    if (!DeviceState.device) return;
    ApplyWorldMatrix();
    SetSingleTextureStages();
    SetRenderMode(kBlendReplace);
    // Water blends over the scene without writing depth; depth writes are turned back on after the
    // last patch.
    SetState(gfx::kRsZWriteEnable, 0);
    SetState(gfx::kRsAlphaBlendEnable, 1);
    // Reset every frame; only DrawWaterEnvSurface lowers nearestDistance.
    WaterDraw.nearestBody = -1;
    WaterDraw.nearestDistance = kNoReflectionDistance;
    const PatchRange r = TerrainPatchRange(SceneState.cameraCellX, SceneState.cameraCellZ, RenderVars.view);
    const bool env = Camera.underWater == 0 && RenderVars.waterenvreflection != 0;
    for (int32_t row = std::max(r.z0, 0); row <= std::min(r.z1, kTerrainPatchSide - 1); ++row)
        for (int32_t column = std::max(r.x0, 0); column <= std::min(r.x1, kTerrainPatchSide - 1); ++column) {
            if (env)
                DrawWaterEnvSurface(column, row);
            else
                DrawWaterSurface(column, row);
        }
    SetState(gfx::kRsZWriteEnable, 1);
}

void DrawWaterSurface(int32_t column, int32_t row) {
    if (column < 0 || column >= kTerrainPatchSide || row < 0 || row >= kTerrainPatchSide) return;
    const WaterPatch& p = WaterPatchAt(column, row);
    PatchFrame f{};
    if (!PreparePatch(p, f)) return;
    TransformWaterPatch(column, row, p, f, false, nullptr);
    BindWaterTexture(f.body);
    // The rotation of the tiles is the terrain's business; the water keeps its tile upright.
    const QuadUVs corners = SetWaterUVs(0);
    EmitQuads(p, nullptr, &corners, nullptr);
}

void DrawWaterEnvSurface(int32_t column, int32_t row) {
    if (column < 0 || column >= kTerrainPatchSide || row < 0 || row >= kTerrainPatchSide) return;
    const WaterPatch& p = WaterPatchAt(column, row);
    PatchFrame f{};
    if (!PreparePatch(p, f)) return;
    // The nearest patch that passed the view test decides which body is recorded.
    if (f.distance < WaterDraw.nearestDistance) {
        WaterDraw.nearestDistance = f.distance;
        WaterDraw.nearestBody = p.body;
    }
    // Shared between calls and overwritten for each patch; TransformWaterPatch writes entries only
    // for wet points.
    static float uvs[kPatchVertices][2];
    TransformWaterPatch(column, row, p, f, true, uvs);
    // The drawn list is fixed once, so the reflection pass and the detail pass draw the same
    // quads.
    bool drawn[kPatchQuads] = {};
    for (int32_t q = 0; q < p.quadCount; ++q)
        drawn[q] = p.quadFirst[q] + kPatchVertexSide + 1 < kPatchVertices && QuadDrawn(p.quadFirst[q]);
    // The reflection texture is made by the reflection pass; in a frame without it the
    // surface carries its greys and alphas alone.
    d3dSetTexture(0, MirrorState.reflectionDrawn ? DeviceObjects.renderTargetTexture : nullptr);
    d3dSetTextureClamp(0, false);
    EmitQuads(p, drawn, nullptr, uvs);
    if (f.distance >= kEnvDetailRange) return;
    SetRenderMode(kBlendDetail);
    SetState(gfx::kRsFogEnable, RenderVars.distantfog != 0);
    SetState(gfx::kRsAlphaTestEnable, 0);
    // Result = source x destination + destination x source, twice their product. A detail texel of
    // 128 leaves the water unchanged; brighter texels lighten it and darker ones darken it.
    SetState(gfx::kRsSrcBlend, gfx::kBlendDestColor);
    SetState(gfx::kRsDestBlend, gfx::kBlendSrcColor);
    BindTextureById(FindTextureByName("interface\\wtdetail128.tga", &WaterDraw.envDetailSlot));
    const QuadUVs repeat{{{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}}};
    d3dSetTextureClamp(0, true);
    EmitQuads(p, drawn, &repeat, nullptr);
    d3dSetTextureClamp(0, false);
    // Returns to the replace mode that DrawWater set, ready for the next patch.
    SetRenderMode(kBlendReplace);
}
