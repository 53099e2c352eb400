/*
 * Computes per-vertex light words for models and moves model vertices in place. Static lighting
 * averages face normals into each vertex and fills up to four tables, one per quarter turn about
 * the vertical axis. The sun and dynamic passes read NormalBuffer and ViewVertexBuffer per working
 * vertex, so those must already hold the model's normals and camera-space vertices. The sun pass
 * overwrites vertexWordsA and the dynamic pass adds onto it, so the sun pass must run first or its
 * colours replace the dynamic light.
 */
#include "render/vertex_lighting_local.h"

#include <cmath>
#include <vector>

#include "core/core.h"
#include "render/model_mappings_local.h"
#include "render/scene_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using namespace vec3;

constexpr uint32_t kFaceDoubleSided = 0x1;
constexpr uint32_t kUnlitStaticLight = 30;
constexpr float kQuarterTurn = 1.5707964f;

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// q must lie in 0..3; a null entry means that table is not kept.
uint32_t* LightTable(Model& model, int q) {
    uint32_t* tables[4] = {model.vertexWordsA, model.vertexWordsB, model.vertexWordsC, model.vertexWordsD};
    return tables[q];
}

} // namespace

// Works on the low three bytes only; the top byte of the result is always zero. Example: a channel
// of 240 plus 40 gives 280, stored as the ceiling.
uint32_t AddChannelsSaturated(uint32_t colour, const int32_t add[3], int32_t ceiling) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t c = int32_t((colour >> (8 * i)) & 0xFF) + add[i];
        out |= uint32_t(ClampInt(c, 0, ceiling)) << (8 * i);
    }
    return out;
}

void LightModelStatic(Model& model) {
    if (!model.positions || !model.faces) return;
    const Vec3 sun{Sun.sunDirection[0], Sun.sunDirection[1], Sun.sunDirection[2]};
    const Vec3 l = Normalised(Vec3{-sun.x, -0.5f * sun.y, -sun.z});
    const uint32_t vertices = WorkVertexCount(model);
    // A nonzero faceCapacity caps the face count.
    const uint32_t faces = model.faceCapacity && model.faceCount > model.faceCapacity ? model.faceCapacity
                                                                                       : model.faceCount;
    // Sized from the model: a load-time cost, and no face count can outgrow it.
    std::vector<Vec3> sums(vertices, Vec3{0.0f, 0.0f, 0.0f});
    std::vector<uint8_t> lit(vertices, 0);
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model.faces[i];
        // Faces naming a vertex past the working count are skipped, which keeps sums and lit in
        // range.
        if (f.corners[0] >= vertices || f.corners[1] >= vertices || f.corners[2] >= vertices) continue;
        if (f.flags & kFaceDoubleSided) continue;
        const Vec3& a = model.positions[f.corners[0]];
        // Normalising before summing gives each face equal weight whatever its area.
        const Vec3 n = Normalised(Cross(Sub(model.positions[f.corners[1]], a), Sub(model.positions[f.corners[2]], a)));
        for (uint16_t c : f.corners) {
            sums[c] = Add(sums[c], n);
            lit[c] = 1;
        }
    }
    for (int q = 0; q < 4; ++q) {
        uint32_t* table = LightTable(model, q);
        if (!table) continue;
        // Table q rotates the normal by minus q quarter turns about y, giving the lighting for the
        // model turned by q quarter turns.
        const float a = -float(q) * kQuarterTurn;
        const float c = std::cos(a), s = std::sin(a);
        for (uint32_t v = 0; v < vertices; ++v) {
            if (!lit[v]) {
                table[v] = kUnlitStaticLight;
                continue;
            }
            const Vec3 n = Normalised(sums[v]);
            const float x = n.x * c - n.z * s, z = n.z * c + n.x * s;
            float value = 128.0f * (x * l.x + n.y * l.y + z * l.z);
            // A normal facing straight at the light gives 128, clamped to 80. The height term adds
            // y/16, up to 40: y = 320 adds 20.
            value = value < -80.0f ? -80.0f : (value > 80.0f ? 80.0f : value);
            float h = model.positions[v].y * 0.0625f;
            if (h > 40.0f) h = 40.0f;
            table[v] = uint32_t(TruncToInt(h + value));
        }
    }
}

void CalcSunVertexColours(Model& model, uint32_t colour) {
    if (!model.vertexWordsA) return;
    const Vec3 l = Normalised(Scale(SceneState.sunDirectionView, -1.0f));
    int32_t ch[3], swing[3];
    int32_t m = 1;
    for (int i = 0; i < 3; ++i) {
        ch[i] = int32_t((colour >> (8 * i)) & 0xFF);
        if (ch[i] > m) m = ch[i];
    }
    // Example channels (200, 100, 50): m = 200, k = 60, swing = (60, 30, 15).
    const int32_t k = ClampInt(m - 90, 0, 60);
    for (int i = 0; i < 3; ++i) swing[i] = k * ch[i] / m;
    const uint32_t vertices = WorkVertexCount(model);
    for (uint32_t v = 0; v < vertices; ++v) {
        float d = Dot(l, NormalBuffer[v]);
        if (d < 0.0f) d = 0.0f;
        // f runs from -1 (d clamped to 0, facing away) to +1, so each channel spans its value
        // minus to plus its swing.
        const float f = 2.0f * (d - 0.5f);
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i)
            out |= uint32_t(ClampInt(TruncToInt(float(ch[i]) + float(swing[i]) * f), 0, kVertexLightCeiling)) << (8 * i);
        model.vertexWordsA[v] = out;
    }
}

void LightModelDynamicWith(Model& model, const Vec3& position, const DynamicLight* lights, int32_t count,
                           const float (*amounts)[3]) {
    if (count <= 0 || !lights || !model.vertexWordsA) return;
    const uint32_t vertices = WorkVertexCount(model);
    int applied = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DynamicLight& light = lights[i];
        Vec3 lc;
        transformtocamera(lc, Sub(light.position, Camera.position));
        // position is compared with the light in camera space; the light is culled when the
        // model's centre lies beyond both radii.
        const float reach = light.radius + model.radius;
        const Vec3 d = Sub(position, lc);
        if (reach * reach < Dot(d, d)) continue;
        // Only lights passing the reach test count; a zero-radius light still uses one of the
        // kMaxModelLights places.
        if (++applied > kMaxModelLights) break;
        const float r2 = light.radius * light.radius;
        if (r2 <= 0.0f) continue;
        for (uint32_t v = 0; v < vertices; ++v) {
            const Vec3 to = Sub(ViewVertexBuffer[v], lc);
            const float q = Dot(to, to) / r2;
            if (q > 1.0f || Dot(to, NormalBuffer[v]) < 0.0f) continue;
            // Falloff is 1 - d²/r²: at half the radius q = 0.25 and f = 0.75. Vertices facing away
            // from the light are skipped. amounts index 2 feeds the low byte.
            const float f = 1.0f - q;
            const int32_t add[3] = {TruncToInt(f * amounts[i][2]), TruncToInt(f * amounts[i][1]),
                                    TruncToInt(f * amounts[i][0])};
            model.vertexWordsA[v] = AddChannelsSaturated(model.vertexWordsA[v], add, kVertexLightCeiling);
        }
    }
}

void LightModelDynamic(Model& model, const Vec3& position) {
    // Only the first kMaxDynamicLights lights are used.
    const int32_t count = DynamicLights.count < kMaxDynamicLights ? DynamicLights.count : kMaxDynamicLights;
    if (count <= 0) return;
    float amounts[kMaxDynamicLights][3];
    for (int32_t i = 0; i < count; ++i) DynamicLightAmounts(DynamicLights.lights[i], amounts[i]);
    LightModelDynamicWith(model, position, DynamicLights.lights, count, amounts);
}

void TransformToCameraSpace(Model* model, float x, float y, float z) {
    if (!model || !model->positions) return;
    Vec3 o;
    // The offset is taken once; each vertex is rotated and shifted, overwriting positions, so a
    // second call transforms them again.
    transformtocamera(o, Sub(Vec3{x, y, z}, Camera.position));
    const uint32_t vertices = WorkVertexCount(*model);
    for (uint32_t v = 0; v < vertices; ++v) {
        Vec3 c;
        transformtocamera(c, model->positions[v]);
        model->positions[v] = Add(c, o);
    }
}

void ScaleModelAboutPoint(Model& model, const Vec3& point, float sx, float sy, float sz) {
    if (!model.positions) return;
    const uint32_t vertices = WorkVertexCount(model);
    for (uint32_t v = 0; v < vertices; ++v) {
        const Vec3 d = Sub(model.positions[v], point);
        // Each axis scales separately about point; a factor of 1 leaves that axis unchanged.
        model.positions[v] = Add(point, Vec3{d.x * sx, d.y * sy, d.z * sz});
    }
}

void AddVectorField(const Model& model, const Vec3* vectors, float factor) {
    if (!vectors) return;
    const uint32_t vertices = WorkVertexCount(model);
    // vectors must hold at least one entry per working vertex.
    for (uint32_t i = 0; i < vertices; ++i) ViewVertexBuffer[i] = vec3::Add(ViewVertexBuffer[i], vec3::Scale(vectors[i], factor));
}
