// Blob and silhouette shadows, both laid on the ground with the decal builder and drawn as
// one model in black with a computed alpha.
#include "render/blob_shadows_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/decals_local.h"
#include "render/device_state.h"
#include "render/model_drawing.h"
#include "render/model_mappings_local.h"
#include "render/render_presets_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/texture_table_local.h"
#include "sim/sim.h"
#include "world/world.h"

using namespace vec3;

// Silhouette shadow entries, filled from index 0 by MakeShadowTexture; ShadowTextureCount counts
// them and bounds DrawShadowTexture.
ShadowTextureEntry ShadowTextures[kMaxShadowTextures];
int32_t ShadowTextureCount = 0;
// One decal model shared by every blob and silhouette draw, created on first use.
Model* BlobShadowModel = nullptr;
// For each row of the shadow image, the left (0) and right (1) column of the triangle being
// filled, as StepShadowEdge writes them.
int32_t ShadowSpans[kShadowImageSide][2];

namespace {

constexpr char kBlobImageName[] = "gfx\\shadow.tga";
constexpr uint32_t kBlobModelFlags = 32768;
// Blob shadows sit 16 units, times the scale, along +x and +z from their owner.
constexpr float kBlobOffset = 16.0f;
// A vertex's height moves its projection by 0.75 of that height along both u and v, so taller
// parts land further along +u and +v.
constexpr float kProjectionSlant = 0.75f;

int32_t gBlobShadowImage = 0;
// Texel coordinates of the working vertices of the model last projected.
int32_t gProjection[kWorkVertexCapacity][2];
// How many gProjection entries are valid; RasterizeShadowModel skips faces with a corner at or
// beyond this count.
uint32_t gProjectedVertices = 0;

// Sets the decal builder's normal straight up; it is called before each shadow decal is built.
void UpUp() { DecalNormal = {0.0f, 1.0f, 0.0f}; }

Vec3 CameraSpace(const Vec3& world) {
    Vec3 out;
    return transformtocamera(out, Sub(world, Camera.position));
}

bool BlobHasFaces() { return BlobShadowModel && BlobShadowModel->faceCount > 0; }

} // namespace

// Alpha fades as the highest decal vertex drops. The top is capped at -60 first, so any top at or
// above -60 gives 255 - 120 = 135; -100 gives 55, and -127.5 or lower gives 0.
int32_t BlobShadowAlpha(float top) {
    const float t = std::min(top, -60.0f);
    return 255 - std::min(TruncToInt(-2.0f * t), 255);
}

void CreateBlobShadowModel() {
    BlobShadowModel = NewDecalModel();
    BlobShadowModel->flags = kBlobModelFlags;
}

// Nothing is drawn when the shifted point has camera z above 0 (or NaN) or lies farther than view
// times 512 units.
void DrawBlobShadow(float x, float y, float z, float sx, float sz, float sy, float angle, float scale) {
    if (!BlobShadowModel) CreateBlobShadowModel();
    const Vec3 p{x + kBlobOffset * scale, y, z + kBlobOffset * scale};
    const Vec3 pc = CameraSpace(p);
    if (!(pc.z <= 0.0f) || Length(pc) > float(RenderVars.view) * 512.0f) return;
    BuildDecalModelInSlot(BlobShadowModel, p, sx * scale, sz * scale, sy * scale, 0.0f, angle, 0);
    if (!BlobHasFaces()) return;
    // A start of -256 already yields alpha 0, so vertices lower than that change nothing.
    float top = -256.0f;
    for (uint32_t v = 0; v < BlobShadowModel->vertexCount; ++v) top = std::max(top, BlobShadowModel->positions[v].y);
    const uint32_t alpha = uint32_t(BlobShadowAlpha(top));
    // Alpha goes into the top byte of an otherwise black colour.
    DrawModel(BlobShadowModel, pc, alpha << 24, 0, Camera.yaw, Camera.pitch, Camera.roll, 1.0f);
}

void DrawBlobShadows() {
    // An out-of-range local player index draws nothing; depth writes are off only around the draw.
    if (LocalPlayerIndex < 0 || LocalPlayerIndex >= kMaxPlayers) return;
    const Player& player = ClientPlayers[LocalPlayerIndex];
    d3dSetZWrite(false);
    SetRenderMode(kBlendReplace);
    GetTexture(kBlobImageName, &gBlobShadowImage);
    UpUp();
    // Fixed sizes 100, 100 and 180 at scale 1, turned by the player's yaw negated.
    DrawBlobShadow(player.position[0], player.position[1], player.position[2], 100.0f, 100.0f, 180.0f, -player.yaw,
                   1.0f);
    d3dSetZWrite(true);
}

void DrawCharacterBlobShadow(int32_t i) {
    // Only in shadow mode 1, and only for an index valid for both the live count and the array.
    if (RenderVars.shadows != 1 || i < 0 || i >= CharacterCount || i >= kMaxCharacters) return;
    d3dSetZWrite(false);
    GetTexture(kBlobImageName, &gBlobShadowImage);
    UpUp();
    const Character& ch = Characters[i];
    // A character not drawn or without a type record casts no blob, yet depth writes are still
    // turned back on.
    if (CharacterDrawn[i] && ch.typeRecord) {
        const CharacterType& t = *ch.typeRecord;
        DrawBlobShadow(ch.position.x, ch.position.y, ch.position.z, t.shadowX, t.shadowZ, t.shadowY, ch.yaw, ch.scale);
    }
    d3dSetZWrite(true);
}

// Appends s to d, adding d's old vertex count to every face corner: with 100 vertices in d, corner
// 3 of s becomes 103. Nothing is copied unless both counts fit d's capacities and corners stay
// within 16 bits.
bool MergeShadowMeshes(Model& d, const Model& s) {
    const uint32_t base = d.vertexCount;
    if (!d.positions || !d.faces || !s.positions || !s.faces) return false;
    if (base + s.vertexCount > d.vertexCapacity || d.faceCount + s.faceCount > d.faceCapacity) return false;
    if (base + s.vertexCount > 65536) return false;
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
        d.positions[base + v] = s.positions[v];
        if (d.restPositions && s.restPositions) d.restPositions[base + v] = s.restPositions[v];
    }
    for (uint32_t f = 0; f < s.faceCount; ++f) {
        ModelFace face = s.faces[f];
        for (uint16_t& c : face.corners) c = uint16_t(c + base);
        d.faces[d.faceCount + f] = face;
    }
    d.vertexCount += s.vertexCount;
    d.faceCount += s.faceCount;
    return true;
}

// Projects vertices along the slant (u = x + 0.75 y, v = z + 0.75 y), centres the bounding box and
// keeps half its larger side. Vertices then map into a 64 x 64 grid where that half spans 30
// texels from 32. With a half of 60, a vertex at cu + 60 lands on column 62.
bool CalcShadowProjectionBounds(const Model& model, float& cu, float& cv, float& half) {
    // At most kWorkVertexCapacity vertices are projected; later ones are left out.
    const uint32_t n = std::min(model.positions ? model.vertexCount : 0u, uint32_t(kWorkVertexCapacity));
    gProjectedVertices = 0;
    float umin = 1e6f, vmin = 1e6f, umax = -1e6f, vmax = -1e6f;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = model.positions[i];
        const float u = p.x + kProjectionSlant * p.y, v = p.z + kProjectionSlant * p.y;
        umin = std::min(umin, u);
        umax = std::max(umax, u);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    cu = (umax + umin) * 0.5f;
    cv = (vmax + vmin) * 0.5f;
    half = std::max((umax - umin) * 0.5f, (vmax - vmin) * 0.5f);
    // A single point (or nothing, or a non-finite vertex) has no extent to divide by.
    if (n == 0 || !(half > 0.0f) || !std::isfinite(half)) {
        half = 0.0f;
        return false;
    }
    const float k = 30.0f / half;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& p = model.positions[i];
        gProjection[i][0] = std::clamp(TruncToInt((p.x + kProjectionSlant * p.y - cu) * k + 32.0f), 0, 63);
        gProjection[i][1] = std::clamp(TruncToInt((p.z + kProjectionSlant * p.y - cv) * k + 32.0f), 0, 63);
    }
    gProjectedVertices = n;
    return true;
}

// Walks one edge in 16.16 fixed point, one row per step. Edges going up (y1 <= y0) write each
// row's right end and edges going down its left end, each rounded half a pixel outward.
void StepShadowEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t n = std::abs(y1 - y0) + 1;
    const int32_t step = ((x1 - x0) * 65536) / n;
    const bool right = y1 <= y0;
    int32_t value = x0 * 65536 + (right ? 32768 : -32768);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = right ? y0 - i : y0 + i;
        if (row >= 0 && row < kShadowImageSide) ShadowSpans[row][right ? 1 : 0] = value >> 16;
        value += step;
    }
}

// Fills each accepted triangle into the 64 x 64 16-bit image with 0xFFFF, row by row between the
// spans its three edges wrote.
void RasterizeShadowModel(const Model& model, uint16_t* image) {
    const uint32_t faces = std::min(model.faces ? model.faceCount : 0u, uint32_t(kWorkVertexCapacity));
    for (uint32_t f = 0; f < faces; ++f) {
        const ModelFace& face = model.faces[f];
        if (face.flags & ModelFaceMask) continue;
        if (face.corners[0] >= gProjectedVertices || face.corners[1] >= gProjectedVertices ||
            face.corners[2] >= gProjectedVertices)
            continue;
        const int32_t* p0 = gProjection[face.corners[0]];
        const int32_t* p1 = gProjection[face.corners[1]];
        const int32_t* p2 = gProjection[face.corners[2]];
        // Skips triangles whose projected cross product is positive: corners (0,0), (1,0), (0,1)
        // give 1 * 1 - 0 * 0 = 1 and are skipped.
        if ((p2[1] - p0[1]) * (p1[0] - p0[0]) - (p1[1] - p0[1]) * (p2[0] - p0[0]) > 0) continue;
        const int32_t ymin = std::min({p0[1], p1[1], p2[1]}), ymax = std::max({p0[1], p1[1], p2[1]});
        // The triangle's rows are zeroed first, so spans left by an earlier face cannot widen this
        // one.
        for (int32_t y = ymin; y <= ymax; ++y) ShadowSpans[y][0] = ShadowSpans[y][1] = 0;
        StepShadowEdge(p0[0], p0[1], p1[0], p1[1]);
        StepShadowEdge(p1[0], p1[1], p2[0], p2[1]);
        StepShadowEdge(p2[0], p2[1], p0[0], p0[1]);
        for (int32_t y = ymin; y <= ymax; ++y) {
            const int32_t left = ShadowSpans[y][0], right = std::min(ShadowSpans[y][1], kShadowImageSide - 1);
            // A row whose left end is column 0 or less is skipped, and so is an empty or reversed
            // span.
            if (left <= 0 || right - left + 1 <= 0) continue;
            for (int32_t x = left; x <= right; ++x) image[y * kShadowImageSide + x] = 0xFFFF;
        }
    }
}

// Fills the next ShadowTextures entry. It clears the image, then projects and rasterizes model a
// alone or a and b merged into ShadowModel. It re-uploads the pixels when FindTextureSlot reports
// the entry's slot, and records the size, centre and strength. The count grows only once an image
// was made.
void MakeShadowTexture(float x, float y, float z, float, Model* a, Model* b, int32_t strength) {
    if (ShadowTextureCount < 0 || ShadowTextureCount >= kMaxShadowTextures || !a) return;
    ShadowTextureEntry& e = ShadowTextures[ShadowTextureCount];
    std::memset(e.image, 0, sizeof e.image);
    const Model* model = a;
    if (b && ShadowModel) {
        // The scratch model is emptied first, so the merge starts at vertex 0.
        ShadowModel->vertexCount = ShadowModel->faceCount = 0;
        // A pair too large for the scratch model casts the first model's silhouette alone.
        if (MergeShadowMeshes(*ShadowModel, *a) && MergeShadowMeshes(*ShadowModel, *b)) model = ShadowModel;
    }
    float cu = 0.0f, cv = 0.0f, half = 0.0f;
    // A half-extent of 0 gives no image at all.
    if (!CalcShadowProjectionBounds(*model, cu, cv, half)) return;
    RasterizeShadowModel(*model, e.image);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(e.image);
    // A slot lost with the texture table is made again at the next bind below.
    if (FindTextureSlot(&e.slot, pixels)) d3dReuploadTexture(pixels, &e.slot, kShadowImageSide, kShadowImageSide, 1, 2);
    // The decal's size is 31/32 of the projected half-extent; strength is kept within 0..128.
    e.size = half * 0.96875f;
    e.centre = {x + cu, y, z + cv};
    e.strength = std::clamp(strength, 0, 128);
    ++ShadowTextureCount;
}

// Full strength up to kShadowTextureFade, then a linear fade over 8192 units: 4096 past the fade,
// 128 becomes 64.
int32_t ShadowTextureAlpha(int32_t strength, int32_t d) {
    if (d <= int32_t(kShadowTextureFade)) return strength;
    return ((8192 - (d - int32_t(kShadowTextureFade))) * strength) >> 13;
}

void DrawShadowTexture(int32_t i) {
    if (ShadowTextureCount <= 0 || i < 0 || i >= ShadowTextureCount) return;
    if (!BlobShadowModel) CreateBlobShadowModel();
    UpUp();
    d3dSetZWrite(false);
    ShadowTextureEntry& e = ShadowTextures[i];
    // Distance to the camera in whole units; only entries within kShadowTextureRange are bound and
    // drawn.
    const int32_t d = TruncToInt(Length(Sub(e.centre, Camera.position)));
    if (d >= 0 && d <= int32_t(kShadowTextureRange)) {
        d3dAllocTexture(reinterpret_cast<const uint8_t*>(e.image), &e.slot, kShadowImageSide, kShadowImageSide, 1, 2,
                        kShadowImageFormat);
        // The decal is e.size each way and twice that deep, unrotated.
        BuildDecalModelInSlot(BlobShadowModel, e.centre, e.size, e.size, 2.0f * e.size, 0.0f, 0.0f, 0);
        if (BlobHasFaces()) {
            // Clamped to 0..255, because the fade goes negative beyond kShadowTextureFade + 8192.
            const uint32_t alpha = uint32_t(std::clamp(ShadowTextureAlpha(e.strength, d), 0, 255));
            DrawModel(BlobShadowModel, CameraSpace(e.centre), alpha << 24, 0, Camera.yaw, Camera.pitch, Camera.roll,
                      1.0f);
        }
    }
    d3dSetZWrite(true);
}

void DrawCharacterShadow(int32_t i, Model* drawn, float distance) {
    // Mode 1 draws a blob. Mode 2 builds and draws a silhouette for characters closer than 2500,
    // and any other mode draws nothing.
    if (RenderVars.shadows == 1) {
        DrawCharacterBlobShadow(i);
        return;
    }
    if (RenderVars.shadows != 2 || !(distance < 2500.0f) || i < 0 || i >= CharacterCount || i >= kMaxCharacters)
        return;
    const Character& ch = Characters[i];
    // Full strength up to 1700 units, then down to 0 at 2500: at 2100, (2500 - 2100) * 0.00125 =
    // 0.5.
    float f = distance <= 1700.0f ? 1.0f : std::clamp((2500.0f - distance) * 0.00125f, 0.0f, 1.0f);
    // A character showing only its fading second model casts a fading shadow.
    if (ch.stateBits & kCharacterSecondCorpsePhase) f *= std::clamp(ch.alpha, 0.0f, 255.0f) / 255.0f;
    const float light = ch.lightColour[0] + ch.lightColour[1] + ch.lightColour[2] + 32.0f;
    // Light 100, 100, 100 at full strength gives 332 / 3, truncated to 110; MakeShadowTexture then
    // caps it at 128.
    const int32_t strength = TruncToInt(light * f / 3.0f);
    Model* second = ch.typeRecord ? CharacterSecondModel(*ch.typeRecord) : nullptr;
    const int32_t before = ShadowTextureCount;
    MakeShadowTexture(ch.position.x, ch.position.y, ch.position.z, distance, drawn, second, strength);
    // Only an entry this call added is drawn, so a failed projection draws nothing.
    if (ShadowTextureCount > before) DrawShadowTexture(ShadowTextureCount - 1);
}
