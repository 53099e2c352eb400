/*
 * Draws the terrain patches around the camera with a light-map window on stage 0 and the shared
 * terrain atlas on stage 1. DrawTerrain sets the texture stages and walks the patch range. For
 * each patch, DrawTerrainPatch culls it with PatchBoxInView and lets TransformPatch fill the
 * shared view, colour and outcode buffers. ChooseTriangles then records which triangles of each
 * quad are drawn in TerrainDraw.quadTriangles, and EmitPass reads that record for up to three
 * passes: light map, optional second layer and optional detail. The buffers are overwritten by
 * every patch, so transform, choose and emit must run in that order for each one.
 */
#include "render/terrain_local.h"

#include <cmath>
#include <cstring>

#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/mirrors_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/sky_local.h"
#include "render/terrain.h"
#include "render/terrain_patches_local.h"
#include "render/texture_table_local.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

TerrainDrawRecord TerrainDraw;

namespace {

// The view-mask bit that turns terrain drawing off altogether.
constexpr uint32_t kViewMaskNoTerrain = 0x40;
// Vertices with camera z above −2 count as behind the eye.
constexpr float kBehindZ = -2.0f;
constexpr float kCentreSlack = 16384.0f;  // the centre test's allowance for a patch's size
constexpr float kFadeLength = 2048.0f;    // the terrain fades out over this beyond the far distance
constexpr float kDetailRange = 6144.0f;
constexpr uint32_t kQuadRejectMask = 0xF3F;
constexpr uint32_t kDetailColour = 0xFF808080u;
constexpr int32_t kLightWindowSide = 512;
constexpr uint32_t kAtlasHeight = 1024;

void SetState(uint32_t state, uint32_t value) { DeviceState.device->SetRenderState(state, value); }
void SetStage(uint32_t stage, uint32_t state, uint32_t value) {
    DeviceState.device->SetTextureStageState(stage, state, value);
}

void BindAtlas(uint32_t levels) {
    TextureState.bindStage = 1;
    d3dAllocTexture(reinterpret_cast<const uint8_t*>(TerrainAtlas), &TerrainDraw.atlasSlot, kTerrainAtlasSide,
                    kAtlasHeight, levels, 2, 0);
    TextureState.bindStage = 0;
}

// The 512 x 512 light-map window a patch lies in, out of the 2048-texel rows of LightMap.
void BindLightWindow(TerrainPatch& p) {
    TextureState.bindStage = 0;
    TextureState.uploadRowPixels = kLightMapSide;
    d3dAllocTexture(reinterpret_cast<const uint8_t*>(p.textureKey), &p.imageId, kLightWindowSide, kLightWindowSide, 1,
                    4, 0);
    TextureState.uploadRowPixels = 0;
}

int32_t ClampCell(int32_t v) { return v < 0 ? 0 : (v > kTerrainGridSide - 1 ? kTerrainGridSide - 1 : v); }

} // namespace

bool PatchBoxInView(const Vec3& centre, const float box[6], const Vec3 corners[8], float& distance) {
    const Vec3 rel = vec3::Sub(centre, Camera.position);
    Vec3 c;
    transformtocamera(c, rel);
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    const float rx = halfW > 0.0f ? Camera.projScaleX / halfW : 1.0f;
    const float ry = halfH > 0.0f ? Camera.projScaleY / halfH : 1.0f;
    // A quick test on the centre alone: the patch is dropped when its centre lies past a screen
    // edge by more than kCentreSlack, with x and y scaled by projection over half the screen size.
    if ((std::fabs(c.x) - kCentreSlack) * rx > -c.z || (std::fabs(c.y) - kCentreSlack) * ry > -c.z) return false;
    if (!TestBoxInFrustum(box, Vec3{0.0f, 0.0f, 0.0f})) return false;
    // With terrain portals, the patch is dropped when all eight of its corners lie on the negative
    // side of any one of the four portal planes.
    if (SceneState.terrainPortalCount != 0) {
        for (int k = 0; k < 4; ++k) {
            bool allOutside = true;
            for (int i = 0; i < 8; ++i) {
                Vec3 cc;
                transformtocamera(cc, vec3::Sub(corners[i], Camera.position));
                if (vec3::Dot(cc, SceneState.terrainPortalPlanes[k]) >= 0.0f) {
                    allOutside = false;
                    break;
                }
            }
            if (allOutside) return false;
        }
    }
    distance = vec3::Length(rel);
    // For example, a view of 20 keeps patches up to 14,336 units away.
    return distance <= float(RenderVars.view + 8) * 512.0f;
}

uint32_t ScreenOutcode(const Vec3& c) {
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    // The slope of each screen edge, with one pixel of margin.
    const float kx = Camera.projScaleX != 0.0f ? (halfW + 1.0f) / std::fabs(Camera.projScaleX) : 0.0f;
    const float ky = Camera.projScaleY != 0.0f ? (halfH + 1.0f) / std::fabs(Camera.projScaleY) : 0.0f;
    // A vertex behind the eye gets only kOutBehind, with no side bits, since dividing by its z
    // would mean nothing.
    if (c.z > kBehindZ) return kOutBehind;
    uint32_t code = 0;
    const float px = c.x / -c.z, py = c.y / -c.z;
    if (px > kx) code |= kOutRight;
    if (px < -kx) code |= kOutLeft;
    if (py < -ky) code |= kOutBottom;
    if (py > ky) code |= kOutTop;
    return code;
}

namespace {

bool PatchInView(const TerrainPatch& p, float& distance) {
    const float box[6] = {p.minX, p.maxX, p.minY, p.maxY, p.minZ, p.maxZ};
    return PatchBoxInView(p.centre, box, p.corners, distance);
}

// Camera-space positions, colours and codes of the patch's 81 vertices.
void TransformPatch(const TerrainPatch& p, bool fading, float far) {
    const bool reflecting = MirrorState.reflectionPassActive != 0;
    const float plane = MirrorState.reflectionLevel;
    for (int32_t i = 0; i < kPatchVertices; ++i) {
        Vec3 v = p.vertices[i];
        // Seen in the water, ground below the water plane is raised to it and coded as behind
        // the eye: a quad wholly under the water is dropped, one that crosses it is flattened
        // onto the plane, and nothing of the lake's bottom shows in the reflected picture.
        uint32_t code = 0;
        if (reflecting && v.y < plane) {
            v.y = plane;
            code = kOutBehind;
        }
        const Vec3 rel = vec3::Sub(v, Camera.position);
        Vec3& c = ViewVertexBuffer[i];
        transformtocamera(c, rel);
        uint32_t alpha = 255;
        if (fading) {
            const float d = vec3::Length(rel);
            if (d > far) {
                // Alpha falls linearly over kFadeLength past `far`. For example, 1024 units past
                // gives 255 − 127 = 128. Where it reaches 0, the vertex is also coded as faded.
                const int32_t a = 255 - TruncToInt((d - far) * 255.0f / kFadeLength);
                alpha = a > 0 ? uint32_t(a) : 0u;
                if (a <= 0) code |= kOutFaded;
            }
        }
        // The colour cell under the vertex, from its world x and z, clamped to the grid so edge
        // vertices read a valid cell.
        const int32_t cell = ClampCell(TruncToInt(v.z / kTerrainCellSize)) * kTerrainGridSide +
                             ClampCell(TruncToInt(v.x / kTerrainCellSize));
        // The fade alpha replaces the top byte of the colour map's value.
        VertexColourBuffer[i] = (alpha << 24) | (TerrainColorMap[cell] & 0xFFFFFFu);
        VertexOutcodes[i] = code | ScreenOutcode(c);
    }
}

// Twice the signed area of the projected triangle; not positive for one facing the camera.
float ProjectedArea(int32_t a, int32_t b, int32_t c) {
    const Vec3 &pa = ViewVertexBuffer[a], &pb = ViewVertexBuffer[b], &pc = ViewVertexBuffer[c];
    // Each corner is projected by its z, and the cross product of the two edge vectors gives twice
    // the signed area.
    const float ax = pa.x / pa.z, ay = pa.y / pa.z;
    const float bx = pb.x / pb.z - ax, by = pb.y / pb.z - ay;
    const float cx = pc.x / pc.z - ax, cy = pc.y / pc.z - ay;
    return bx * cy - by * cx;
}

// One pass over the drawn quads: the four corners with their stage-1 coordinates from
// `stage1` (null: the detail repeat) and the remembered triangles.
void EmitPass(const TerrainPatch& p, const QuadUVs* stage1, bool detail) {
    d3dSetVertexMode(kBatchIndexed2);
    VertexBatch& b = DeviceState.batch;
    static const float kDetailUVs[4][2] = {{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}};
    for (int32_t q = 0; q < p.quadCount; ++q) {
        const uint8_t drawn = TerrainDraw.quadTriangles[q];
        if (!drawn) continue;
        // The indexed mode is chosen again before four vertices or six indices would pass
        // kBatchFlushLimit.
        if (b.vertexCount + 4 > kBatchFlushLimit || b.indexCount + 6 > kBatchFlushLimit) d3dSetVertexMode(kBatchIndexed2);
        const int32_t first = p.quadFirst[q] & ~kQuadOtherDiagonal;
        // Corners a, b, c, d go around the quad: top-left, top-right, then down a row.
        const int32_t corners[4] = {first, first + 1, first + kPatchVertexSide + 1, first + kPatchVertexSide};
        const uint16_t base = uint16_t(b.vertexCount);
        for (int k = 0; k < 4; ++k) {
            const Vec3& c = ViewVertexBuffer[corners[k]];
            const uint32_t colour = detail ? kDetailColour : VertexColourBuffer[corners[k]];
            const float u2 = detail ? kDetailUVs[k][0] : stage1[q].uv[k][0];
            const float v2 = detail ? kDetailUVs[k][1] : stage1[q].uv[k][1];
            b.writeVertex2[k] = BatchVertex2{c.x, c.y, c.z, colour, 0, p.stage0[q].uv[k][0], p.stage0[q].uv[k][1], u2, v2};
        }
        b.writeVertex2 += 4;
        b.vertexCount += 4;
        // The flag in quadFirst picks which diagonal splits the quad. It must match the choice
        // made in ChooseTriangles.
        const bool split = (p.quadFirst[q] & kQuadOtherDiagonal) != 0;
        // Corner places a = 0, b = 1, c = 2, d = 3 of each triangle.
        static const uint16_t kTriangles[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{0, 1, 3}, {1, 2, 3}}};
        for (int t = 0; t < 2; ++t) {
            if (!(drawn & (1 << t))) continue;
            for (int k = 0; k < 3; ++k) b.indices[b.indexCount + k] = uint16_t(base + kTriangles[split][t][k]);
            b.indexCount += 3;
        }
    }
    d3dFlushBatch();
}

// Decides which triangles of each quad are drawn; false when none is.
bool ChooseTriangles(const TerrainPatch& p) {
    bool any = false;
    for (int32_t q = 0; q < p.quadCount; ++q) {
        TerrainDraw.quadTriangles[q] = 0;
        const int32_t first = p.quadFirst[q] & ~kQuadOtherDiagonal;
        const int32_t a = first, b = first + 1, c = first + kPatchVertexSide + 1, d = first + kPatchVertexSide;
        // Guards against a quad whose far corner lies outside the patch's vertex array.
        if (c >= kPatchVertices) continue;
        const uint32_t shared = VertexOutcodes[a] & VertexOutcodes[b] & VertexOutcodes[c] & VertexOutcodes[d];
        // A quad is dropped when all four corners share an outcode bit in kQuadRejectMask.
        if (shared & kQuadRejectMask) continue;
        const bool behind = ((VertexOutcodes[a] | VertexOutcodes[b] | VertexOutcodes[c] | VertexOutcodes[d]) & kOutBehind) != 0;
        const bool split = (p.quadFirst[q] & kQuadOtherDiagonal) != 0;
        uint8_t drawn = 0;
        if (behind) {
            // With any corner behind, the projected area cannot be trusted, so both triangles are
            // kept.
            drawn = 3;
        } else if (split) {
            // The other diagonal splits along b–d, giving abd and bcd. The normal split along a–c
            // gives abc and acd.
            if (ProjectedArea(a, b, d) <= 0.0f) drawn |= 1;
            if (ProjectedArea(b, c, d) <= 0.0f) drawn |= 2;
        } else {
            if (ProjectedArea(a, b, c) <= 0.0f) drawn |= 1;
            if (ProjectedArea(a, c, d) <= 0.0f) drawn |= 2;
        }
        TerrainDraw.quadTriangles[q] = drawn;
        any = any || drawn != 0;
    }
    return any;
}

const char* DetailTextureName() {
    const int32_t index = EngineVarIndexes.terrainDetailTexture;
    // An index out of range gives the empty string. The caller tests the first character before
    // using the name.
    if (index <= 0 || index >= kScriptStringVarCapacity) return "";
    return ScriptStringVars.values[index];
}

} // namespace

void DrawTerrain() {
    if ((SectorLocator.viewMask & kViewMaskNoTerrain) || RenderVars.skipterrain) return;
    if (!DeviceState.device) return;
    ApplyWorldMatrix();
    // The light-mapped set-up (add-signed light map, atlas times two), with both alphas
    // modulated and the light-map window repeating.
    SetLightmapStages();
    SetStage(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    SetStage(1, gfx::kTssAlphaArg1, gfx::kTaTexture);
    SetStage(1, gfx::kTssAlphaArg2, gfx::kTaCurrent);
    d3dSetTextureClamp(0, true);
    // Binds the atlas with 12 levels on stage 1. After a detail pass it is bound again with 11.
    BindAtlas(12);
    const PatchRange r = TerrainPatchRange(SceneState.cameraCellX, SceneState.cameraCellZ, RenderVars.view);
    // Cull mode 2 holds while the patches are drawn and is reset to 0 afterwards.
    d3dSetCullMode(2);
    for (int32_t row = r.z0; row <= r.z1; ++row)
        for (int32_t column = r.x0; column <= r.x1; ++column) DrawTerrainPatch(column, row);
    d3dSetCullMode(0);
    SetSingleTextureStages();
    d3dSetTextureClamp(0, false);
}

void DrawTerrainPatch(int32_t column, int32_t row) {
    if (column < 0 || column >= kTerrainPatchSide || row < 0 || row >= kTerrainPatchSide) return;
    TerrainPatch& p = TerrainPatchAt(column, row);
    if (p.quadCount == 0) return;
    float distance = 0.0f;
    if (!PatchInView(p, distance)) return;
    // For example, a view of 20 gives far = 8192. Fading is then worked out for patches more than
    // 4096 units away.
    const float far = float(RenderVars.view - 4) * 512.0f;
    TransformPatch(p, distance > far - 4096.0f, far);
    if (!ChooseTriangles(p)) return;
    BindLightWindow(p);
    // The first pass takes alpha from stage 0 alone. The optional second layer modulates it
    // instead.
    SetStage(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
    EmitPass(p, p.stage1, false);
    if (EngineFloat(EngineVarIndexes.renderTrAlphaPass) != 0.0f) {
        SetStage(0, gfx::kTssAlphaOp, gfx::kTopModulate);
        EmitPass(p, p.layer2, false);
    }
    const char* detail = DetailTextureName();
    // The detail texture is repeated four times across each quad, and only on patches within 6144
    // units.
    if (detail[0] && distance < kDetailRange && EngineFloat(EngineVarIndexes.renderDetail) != 0.0f) {
        SetRenderMode(kBlendDetail);
        SetState(gfx::kRsFogEnable, RenderVars.distantfog != 0);
        SetState(gfx::kRsAlphaTestEnable, 0);
        const int32_t id = FindTextureByName(detail, &TerrainDraw.detailSlot);
        TextureState.bindStage = 1;
        BindTextureById(id);
        TextureState.bindStage = 0;
        SetStage(1, gfx::kTssColorArg2, gfx::kTaDiffuse);
        EmitPass(p, nullptr, true);
        BindAtlas(11);
        SetRenderMode(kBlendReplace);
        // Restores the alpha blend and alpha test after the detail blend, unless the textures are
        // kept as set.
        if (!RenderPresets.keepTextures) {
            SetState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
            SetState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
            SetState(gfx::kRsAlphaTestEnable, 1);
        }
        SetStage(1, gfx::kTssColorArg2, gfx::kTaCurrent);
    }
}

void DrawSectorRegionPass() {
    // Each listed cell is passed to DrawSectorRegion as its first and second coordinate, up to the
    // list's capacity.
    for (int32_t i = 0; i < TerrainPatchList.count && i < kTerrainPatchListCapacity; ++i)
        DrawSectorRegion(TerrainPatchList.cells[i][0], TerrainPatchList.cells[i][1]);
}
