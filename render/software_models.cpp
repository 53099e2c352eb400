/*
 * Draws the current model (ModelBeingDrawn) on the processor path from the work arrays:
 * camera-space positions, projected screen positions and outcodes. MarkVisibleModelFaces,
 * DrawModelPass0 and DrawModelVertexLit test each face and set kModelFaceVisible on those that
 * pass. The mapped drawers draw only faces already so marked, so a test pass must come before them
 * for the same model. ModelBatch appends faces to DeviceState.batch and, through
 * SharedCornerCache, reuses a written vertex for a repeated key. DrawScreenSprite adds a quad of
 * two triangles to the same batch.
 */
#include "render/software_models_local.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/device_state_local.h"
#include "render/scene_local.h"
#include "render/script_drawing.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "sim/sim.h"
#include "world/world.h"

float ScreenVertices[kWorkVertexCapacity][2];
uint16_t SharedCornerCache[kWorkVertexCapacity];
uint32_t ModelColour = 0;
int32_t ColourVariant = 0;
int32_t TextureOverrideObject = -1;

namespace {

using namespace vec3;

// Face flag that skips the facing test; such a face is rejected only by the outcode test.
constexpr uint32_t kFaceDoubleSided = 0x1;
// Includes kOutTooNear (0x80) but no portal bits, so a face whose three corners are all too near
// is rejected.
constexpr uint32_t kOutScreenSides = 0xFF;
// Model flag that makes ModelAllowsTNL refuse the hardware path.
constexpr uint32_t kProcessorOnly = 0x10000;
// The sprite's texture coordinates run from kSpriteInset to kSpriteFar, an equal margin (1 -
// kSpriteFar = kSpriteInset) inside each texture edge.
constexpr float kSpriteInset = 0.009765625f;
constexpr float kSpriteFar = 0.990234375f;

// Where each corner of a face takes its batch vertex from.
enum class Emission { PerCorner, ByUv, ByVertex };

// The face test: rejected when all corners lie beyond one screen side, or (unless
// double-sided) when it faces away: judged in camera space when a corner is too near to be
// projected, else by the sign of its screen area (reversed in a mirror when `mirrored`).
bool FacePasses(const ModelFace& f, bool mirrored) {
    const uint32_t o0 = VertexOutcodes[f.corners[0]], o1 = VertexOutcodes[f.corners[1]],
                   o2 = VertexOutcodes[f.corners[2]];
    if ((o0 & o1 & o2) & kOutScreenSides) return false;
    if (f.flags & kFaceDoubleSided) return true;
    // Projected positions are unreliable when a corner is too near, so the camera-space normal is
    // used instead; a face passes when Dot(n, v0) >= 0.
    if ((o0 | o1 | o2) & kOutTooNear) {
        const Vec3& v0 = ViewVertexBuffer[f.corners[0]];
        const Vec3 n = Cross(Sub(ViewVertexBuffer[f.corners[1]], v0), Sub(ViewVertexBuffer[f.corners[2]], v0));
        return Dot(n, v0) >= 0.0f;
    }
    const float* s0 = ScreenVertices[f.corners[0]];
    const float* s1 = ScreenVertices[f.corners[1]];
    const float* s2 = ScreenVertices[f.corners[2]];
    // This is the 2-D cross product of two edges. For example, corners (0,0), (10,0) and (10,10)
    // give 100 > 0, which passes unmirrored and fails mirrored. A zero area passes both ways.
    const float area = (s1[0] - s0[0]) * (s2[1] - s1[1]) - (s1[1] - s0[1]) * (s2[0] - s1[0]);
    return mirrored ? !(area > 0.0f) : !(area < 0.0f);
}

// Marks the face (0x2000) when it passes; false when rejected or its corners are out of range.
bool TestFace(ModelFace& f, uint32_t vertices, bool mirrored) {
    // Cleared first, so a face rejected now does not keep an earlier pass's mark.
    f.flags &= ~kModelFaceVisible;
    if (f.corners[0] >= vertices || f.corners[1] >= vertices || f.corners[2] >= vertices) return false;
    if (!FacePasses(f, mirrored)) return false;
    f.flags |= kModelFaceVisible;
    return true;
}

// The open batch for the model drawers: it keeps room for one more face, flushing and
// reopening (with the shared corners forgotten) when fewer than three vertices or three
// indices remain.
struct ModelBatch {
    Emission emission;
    // The number of cache entries this batch may use; these are cleared each time the batch opens.
    uint32_t cacheSize;

    void Open() {
        d3dSetVertexMode(kBatchIndexed);
        ClearCache();
    }
    void ClearCache() {
        // PerCorner never reads or writes the cache.
        if (emission != Emission::PerCorner && cacheSize)
            std::memset(SharedCornerCache, 0, sizeof(uint16_t) * cacheSize);
    }
    void MakeRoom() {
        const VertexBatch& b = DeviceState.batch;
        // Cached entries name indices in the batch being flushed, so reopening also clears them.
        if (kBatchVertexCapacity - b.vertexCount >= 3 && kBatchIndexCapacity - b.indexCount >= 3) return;
        d3dFlushBatch();
        Open();
    }
    // Writes one corner: the vertex from `make` unless the cache already holds its key.
    template <typename Make>
    void Corner(uint32_t key, Make make) {
        VertexBatch& b = DeviceState.batch;
        // Entries store index + 1, so 0 means empty. A corner first written at batch index 0 is
        // stored as 1 and later reused as index 0.
        if (emission != Emission::PerCorner && SharedCornerCache[key]) {
            b.indices[b.indexCount++] = uint16_t(SharedCornerCache[key] - 1);
            return;
        }
        const uint16_t index = uint16_t(b.vertexCount);
        *b.writeVertex++ = make();
        ++b.vertexCount;
        b.indices[b.indexCount++] = index;
        if (emission != Emission::PerCorner) SharedCornerCache[key] = uint16_t(index + 1);
    }
};

BatchVertex Vertex(const Vec3& p, uint32_t colour, float u, float v) { return BatchVertex{p.x, p.y, p.z, colour, 0, u, v}; }

uint32_t TableColour(const Model& m, uint32_t v) {
    // A variant with no table yields colour 0 for every vertex.
    const uint32_t* table = ModelColourTable(m, ColourVariant);
    return table ? table[v] : 0u;
}

// Missing or out-of-range coordinates become (0, 0).
ModelUv ModelUvAt(const Model& m, uint32_t t) { return m.uvs && t < m.uvCount ? m.uvs[t] : ModelUv{0.0f, 0.0f}; }

bool DrawerReady(const Model* m) { return m && m->faces && m->positions && DeviceState.device; }

// The faces of texture group `group` (the faces are sorted by group), as [first, end).
void GroupFaces(const Model& m, int32_t group, uint32_t faces, uint32_t& first, uint32_t& end) {
    first = 0;
    // Faces are grouped in order, so a group begins after all earlier groups. For example, counts
    // {4, 6, 2} give group 2 the range [10, 12). Both ends are clamped to the face count.
    for (int32_t g = 0; g < group && g < int32_t(kMaxModelTextures); ++g) first += m.textureFaceCounts[g];
    end = first + m.textureFaceCounts[group];
    if (first > faces) first = faces;
    if (end > faces) end = faces;
}

uint32_t TextureGroups(const Model& m) {
    // A model with no textures still has one group; the count is capped at kMaxModelTextures,
    // which keeps textureFaceCounts indexing in range.
    const uint32_t n = m.textureCount ? m.textureCount : 1u;
    return n < kMaxModelTextures ? n : kMaxModelTextures;
}

// Pass 0 and the vertex-lit pass: per texture group, the faces that pass the test and the
// skip mask, with the colour `colour(v)`.
template <typename Colour>
void DrawGroups(Model& m, Emission emission, bool useOverride, Colour colour) {
    const uint32_t vertices = WorkVertexCount(m), faces = WorkFaceCount(m);
    const bool mirrored = MirrorState.mirrorActive != 0;
    // Only an in-range override counts. It draws a single group, group 0's faces, with the
    // override slot's texture.
    const bool overriding = useOverride && TextureOverrideObject >= 0 && TextureOverrideObject < int32_t(kMaxModelTextures);
    const uint32_t groups = overriding ? 1u : TextureGroups(m);
    ModelBatch batch{emission, m.uvCount < uint32_t(kWorkVertexCapacity) ? m.uvCount : uint32_t(kWorkVertexCapacity)};
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t texture = m.textureSlots[overriding ? uint32_t(TextureOverrideObject) : g];
        // Slot 0 binds nothing, so the texture bound before stays in use.
        if (texture != 0) BindTextureById(int32_t(texture));
        // The batch is flushed at the end of each group, so each group reopens it and starts with
        // an empty cache.
        batch.Open();
        uint32_t first, end;
        GroupFaces(m, int32_t(g), faces, first, end);
        for (uint32_t i = first; i < end; ++i) {
            ModelFace& f = m.faces[i];
            if (!TestFace(f, vertices, mirrored)) continue;
            // A face skipped here keeps its visible mark from TestFace, so the mapped passes may
            // still draw it.
            if ((f.flags | kModelFaceVisible) & ModelFaceMask) continue;
            // ByUv keys the cache by texture-coordinate index, so indices beyond the cache size
            // would write outside it.
            if (batch.emission == Emission::ByUv &&
                (f.uvIndex[0] >= batch.cacheSize || f.uvIndex[1] >= batch.cacheSize || f.uvIndex[2] >= batch.cacheSize))
                continue;
            batch.MakeRoom();
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = f.corners[k], t = f.uvIndex[k];
                // Under ByUv, corners with the same texture-coordinate index reuse the vertex
                // written first, position and colour included.
                batch.Corner(t, [&] {
                    const ModelUv uv = ModelUvAt(m, t);
                    return Vertex(ViewVertexBuffer[v], colour(v), uv.u, uv.v);
                });
            }
        }
        d3dFlushBatch();
    }
}

// The mapped passes: the faces marked visible that share a bit with the mask (any face for
// mask 0), coloured by the per-vertex table plus the pass colour when the list asked for the
// table, else by the pass colour alone.
template <typename Uv>
void DrawMapped(uint32_t mask, uint32_t colour, Emission emission, Uv uv) {
    Model* m = ModelBeingDrawn;
    if (!DrawerReady(m)) return;
    const uint32_t vertices = WorkVertexCount(*m), faces = WorkFaceCount(*m);
    // A non-zero colourSource selects the per-vertex table plus tableAdd; otherwise every corner
    // takes the pass colour.
    const bool fromTable = ShaderCommands.colourSource != 0;
    // Takes alpha from the pass colour and RGB from ModelColour. For example, 0x80FFFFFF with
    // 0x00102030 adds 0x80102030 to each table colour.
    const uint32_t tableAdd = (colour & 0xFF000000u) | (ModelColour & 0xFFFFFFu);
    // The cache is keyed by vertex index here, so its size is the vertex count.
    ModelBatch batch{emission, vertices};
    batch.Open();
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = m->faces[i];
        // Mask 0 accepts any face marked visible.
        if (!(f.flags & kModelFaceVisible) || (mask && !(f.flags & mask))) continue;
        if (f.corners[0] >= vertices || f.corners[1] >= vertices || f.corners[2] >= vertices) continue;
        batch.MakeRoom();
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = f.corners[k];
            batch.Corner(v, [&] {
                float u, w;
                uv(i, k, v, u, w);
                return Vertex(ViewVertexBuffer[v], fromTable ? AddColoursSaturated(TableColour(*m, v), tableAdd) : colour,
                              u, w);
            });
        }
    }
    d3dFlushBatch();
}

} // namespace

uint32_t AddColoursSaturated(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // For example, 0x00F00010 + 0x00200010 gives bytes 0x20, 0x00 and 0x110 → 0xFF, so the
        // result is 0x00FF0020.
        const uint32_t c = ((a >> (8 * i)) & 0xFF) + ((b >> (8 * i)) & 0xFF);
        out |= (c > 255 ? 255u : c) << (8 * i);
    }
    return out;
}

const uint32_t* ModelColourTable(const Model& model, int32_t variant) {
    // Only the low two bits count; for example, -1 & 3 = 3 selects the fourth table.
    switch (variant & 3) {
    case 0: return model.vertexWordsA;
    case 1: return model.vertexWordsB;
    case 2: return model.vertexWordsC;
    default: return model.vertexWordsD;
    }
}

void MarkVisibleModelFaces() {
    Model* m = ModelBeingDrawn;
    if (!m || !m->faces) return;
    const uint32_t vertices = WorkVertexCount(*m), faces = WorkFaceCount(*m);
    for (uint32_t i = 0; i < faces; ++i) {
        ModelFace& f = m->faces[i];
        f.flags &= ~kModelFaceVisible;
        // Faces sharing a bit with ModelFaceMask are left unmarked and untested, and the test here
        // is never mirrored.
        if (f.flags & ModelFaceMask) continue;
        TestFace(f, vertices, false);
    }
}

void DrawModelPass0() {
    Model* m = ModelBeingDrawn;
    if (!DrawerReady(m)) return;
    // With one coordinate per vertex or three per face, nothing is shared, so each corner writes
    // its own vertex.
    const bool perCorner = m->uvCount == m->vertexCount || m->uvCount == 3 * m->faceCount;
    // Table colour plus ModelColour, saturated per channel; the texture override is honoured only
    // in this pass.
    DrawGroups(*m, perCorner ? Emission::PerCorner : Emission::ByUv, true,
               [m](uint32_t v) { return AddColoursSaturated(TableColour(*m, v), ModelColour); });
}

void DrawModelVertexLit() {
    Model* m = ModelBeingDrawn;
    if (!DrawerReady(m)) return;
    // Colours come from VertexColourBuffer; this pass always shares by texture-coordinate index
    // and ignores the override.
    DrawGroups(*m, Emission::ByUv, false, [](uint32_t v) { return VertexColourBuffer[v]; });
}

void DrawModelVertexMapped(uint32_t mask, uint32_t colour) {
    DrawMapped(mask, colour, Emission::ByVertex, [](uint32_t, int, uint32_t v, float& u, float& w) {
        // Coordinates per vertex, so corners that share a vertex also share a batch vertex.
        u = MappingBuffer[v][0];
        w = MappingBuffer[v][1];
    });
}

void DrawModelFaceMapped(uint32_t mask, uint32_t colour) {
    DrawMapped(mask, colour, Emission::PerCorner, [](uint32_t f, int k, uint32_t, float& u, float& w) {
        // Coordinates per face corner, so nothing is shared between faces.
        u = FaceUVBuffer[f][2 * k];
        w = FaceUVBuffer[f][2 * k + 1];
    });
}

void DrawModelFx(int32_t mask, uint32_t colour, bool perVertex) {
    if (perVertex) DrawModelVertexMapped(uint32_t(mask), colour);
    else DrawModelFaceMapped(uint32_t(mask), colour);
}

bool ModelAllowsTNL(const Model* model) { return model && !(model->flags & kProcessorOnly); }

void DrawScreenSprite(const Vec3& position, float w, float h, float r, float g, float b, float a, int32_t mode) {
    if (!DeviceState.device) return;
    const float halfW = float(VideoVars.sx) * 0.5f, halfH = float(VideoVars.sy) * 0.5f;
    // These convert camera x and y into units of half the screen; a zero screen size gives 0
    // rather than a division by zero.
    const float kx = halfW > 0.0f ? Camera.projScaleX / halfW : 0.0f;
    const float ky = halfH > 0.0f ? Camera.projScaleY / halfH : 0.0f;
    const float z = position.z;
    // A sprite outside this bound draws nothing, but the batch is still flushed below unless
    // keepStates is set.
    if (std::fabs(kx * position.x) <= 256.0f - z && std::fabs(ky * position.y) <= 256.0f - z) {
        // The components are truncated and packed as ARGB by multiplication, alpha in the top
        // byte.
        const uint32_t colour = uint32_t(TruncToInt(a)) * 0x1000000u + uint32_t(TruncToInt(r)) * 0x10000u +
                                uint32_t(TruncToInt(g)) * 0x100u + uint32_t(TruncToInt(b));
        Vec3 corners[4] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
        ShaderDrawContextRecord& ctx = ShaderDrawContext;
        const float roll = ctx.angles.z;
        // Roll turns the corners about the view axis; below 0.001 the turn is skipped.
        if (std::fabs(roll) > 0.001f) {
            const float c = std::cos(roll), s = std::sin(roll);
            for (Vec3& p : corners) p = Vec3{p.x * c - p.y * s, p.x * s + p.y * c, 0.0f};
        }
        if (mode == 1) {
            calclmatrix(0.0f, -ctx.angles.y, 0.0f);
            for (Vec3& p : corners) {
                const Vec3 q = p;
                RotateByLMatrix(p, q);
            }
            // The value -1024 is replaced by Camera.yaw in the shared context, and the replacement
            // stays. Camera.yaw - angles.x is then 0.
            if (ctx.angles.x == -1024.0f) ctx.angles.x = Camera.yaw;
            calclmatrix(Camera.yaw - ctx.angles.x, Camera.pitch, Camera.roll);
            for (Vec3& p : corners) {
                const Vec3 q = p;
                RotateByLMatrix(p, q);
            }
        }
        const float sw = float(VideoVars.sx), sh = float(VideoVars.sy);
        uint32_t all = 0xFF;
        for (Vec3& p : corners) {
            p = Add(p, Vec3{position.x, position.y, position.z + 16.0f});
            // The same projection as the sky's outcodes; all starts at 0xFF and keeps only the
            // edge bits that every corner shares.
            const float sx = halfW - p.x / p.z * Camera.projScaleX, sy = p.y / p.z * Camera.projScaleY + halfH;
            uint32_t code = 0;
            if (sx >= sw) code |= 1;
            if (sx <= 0.0f) code |= 2;
            if (sy >= sh) code |= 4;
            if (sy <= 0.0f) code |= 8;
            all &= code;
        }
        VertexBatch& batch = DeviceState.batch;
        if (all == 0) {
            // The mode is set only when the batch is empty or in another mode, so sprites in a row
            // share one open batch.
            if (batch.indexCount == 0 || DeviceState.mode != kBatchIndexed) d3dSetVertexMode(kBatchIndexed);
            // A quad needs 4 vertices and 6 indices; with less room left, the batch is flushed and
            // reopened.
            if (kBatchVertexCapacity - batch.vertexCount < 4 || kBatchIndexCapacity - batch.indexCount < 6) {
                d3dFlushBatch();
                d3dSetVertexMode(kBatchIndexed);
            }
            const float us[4] = {kSpriteInset, kSpriteFar, kSpriteFar, kSpriteInset};
            const float vs[4] = {kSpriteInset, kSpriteInset, kSpriteFar, kSpriteFar};
            const uint16_t n = uint16_t(batch.vertexCount);
            for (int k = 0; k < 4; ++k) *batch.writeVertex++ = Vertex(corners[k], colour, us[k], vs[k]);
            batch.vertexCount += 4;
            // The two triangles are 0-1-2 and 0-2-3, both sharing the quad's first vertex.
            const uint16_t idx[6] = {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)};
            for (uint16_t i : idx) batch.indices[batch.indexCount++] = i;
        }
    }
    // With keepStates set, the quad stays in the open batch for later sprites.
    if (!ShaderCommands.keepStates) d3dFlushBatch();
}
