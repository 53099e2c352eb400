/*
 * Builds normals, texture coordinates and vertex colours for the shader commands of models and
 * sector faces, in work arrays shared by every pass. Vertex or face normals go into NormalBuffer,
 * per-vertex coordinate pairs into MappingBuffer, and per-face corner pairs into FaceUVBuffer.
 * Sector passes act on the current sector and on the face run of one material in the current
 * layer. CalcGroupNormals must run first, because it flags the run's vertices in
 * MaterialVertexFlags and leaves the camera-space normals that the sector environment and
 * reflection passes read. Model passes act on ResourceLookup.currentModel or on the model they are
 * given, and every count is clamped by WorkVertexCount or WorkFaceCount so no loop runs past the
 * work arrays.
 */
#include "render/model_mappings_local.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "render/scene_local.h"
#include "render/sector_drawing.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/sky_gradients.h"
#include "world/world.h"

// Per-vertex normals, or per-face normals after CalcModelFaceNormals, which indexes it by face and
// overwrites what was there.
Vec3 NormalBuffer[kWorkVertexCapacity];
float MappingBuffer[kWorkVertexCapacity][2];
// Eight floats per face, as interleaved u,v pairs: four corners for sector faces, or three (slots
// 0..5) for model faces.
float FaceUVBuffer[kWorkVertexCapacity][8];
// Nonzero only for vertices of the material run marked by the last CalcGroupNormals; the sector
// environment, reflection and per-vertex mapping passes touch only these vertices.
uint8_t MaterialVertexFlags[kWorkVertexCapacity];
// Eighteen-bit clock value set by SkyMapping; divided by 262144 it gives a scroll in [0,1).
uint32_t SkyScroll = 0;
Model* ModelBeingDrawn = nullptr;

namespace {

using namespace vec3;

// 2/pi maps an angle in [-pi/2, pi/2] to [-1,1], and (x+1)/2 then maps that to [0,1].
constexpr float kTwoOverPi = 0.63661975f;
constexpr uint32_t kFaceDoubleSided = 0x1;
// Either of the two smooth-group bits admits a face to CalcSmoothNormals.
constexpr uint32_t kFaceSmoothGroups = 0x60;

// Caps n at capacity when capacity is nonzero (zero means no cap), then at room. Example: n=10,
// capacity 8 gives 8; n=10, capacity 0, room 4 gives 4.
uint32_t Clamp(uint32_t n, uint32_t capacity, uint32_t room) {
    if (capacity && n > capacity) n = capacity;
    return n < room ? n : room;
}

// Normal of (b-a)x(c-a), so its direction follows the corner winding.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) { return Normalised(Cross(Sub(b, a), Sub(c, a))); }

// Faces with a corner past the clamped vertex count are skipped, so no position or normal read
// goes out of range.
bool CornersIn(const ModelFace& f, uint32_t vertices) {
    return f.corners[0] < vertices && f.corners[1] < vertices && f.corners[2] < vertices;
}

// Sums the face normals of the faces passing `use` into NormalBuffer and normalises every
// vertex.
template <typename Use>
void SumModelNormals(const Model& model, const Vec3* positions, Use use) {
    const uint32_t vertices = WorkVertexCount(model);
    for (uint32_t i = 0; i < vertices; ++i) NormalBuffer[i] = Vec3{0.0f, 0.0f, 0.0f};
    if (!positions || !model.faces) return;
    const uint32_t faces = WorkFaceCount(model);
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model.faces[i];
        if (!use(f) || !CornersIn(f, vertices)) continue;
        const Vec3 n = FaceNormal(positions[f.corners[0]], positions[f.corners[1]], positions[f.corners[2]]);
        // Each face adds its unit normal once per corner, unweighted by area or angle.
        for (uint16_t c : f.corners) NormalBuffer[c] = Add(NormalBuffer[c], n);
    }
    for (uint32_t i = 0; i < vertices; ++i) NormalBuffer[i] = Normalised(NormalBuffer[i]);
}

// The reflected direction of the camera-space ray to P about N, back in world orientation.
Vec3 ReflectedWorld(const Vec3& p, const Vec3& n) {
    // The epsilon keeps a zero-length normal from dividing by zero.
    const float k = 2.0f * Dot(p, n) / std::sqrt(Dot(n, n) + kLengthEpsilon);
    const Vec3 r = Normalised(Add(p, Scale(n, k)));
    Vec3 w;
    TransformFromCamera(w, r);
    return w;
}

void EnvXZ(const Vec3& w, float* uv) {
    // u comes from the angle about the vertical against |z|, and v from the elevation. Example:
    // w=(0,0,1) gives (0.5,0.5); w=(1,0,0) gives u=1.
    uv[0] = (std::atan2(w.x, std::fabs(w.z)) * kTwoOverPi + 1.0f) * 0.5f;
    uv[1] = (-std::atan2(w.y, std::sqrt(w.x * w.x + w.z * w.z)) * kTwoOverPi + 1.0f) * 0.5f;
}
void EnvX(const Vec3& w, float* uv) {
    uv[0] = (std::atan2(w.z, std::fabs(w.x)) * kTwoOverPi + 1.0f) * 0.5f;
    uv[1] = (-std::atan2(w.y, std::sqrt(w.x * w.x + w.z * w.z)) * kTwoOverPi + 1.0f) * 0.5f;
}
// Both angles use a signed second argument and so span [-pi,pi], which gives values in [-0.5,1.5]
// rather than [0,1].
void EnvY(const Vec3& w, float* uv) {
    uv[0] = (std::atan2(w.y, w.x) * kTwoOverPi + 1.0f) * 0.5f;
    uv[1] = (-std::atan2(w.y, w.z) * kTwoOverPi + 1.0f) * 0.5f;
}
// Linear in x and z with y ignored. Example: w=(1,0,0) gives (1.54,1.54).
void EnvPlain(const Vec3& w, float* uv) {
    uv[0] = 2.0f * (0.77f * w.x - 0.77f * w.z);
    uv[1] = 2.0f * (0.77f * w.x + 0.77f * w.z);
}

template <typename Map>
void ModelEnv(const Model& model, const Vec3* normals, Map map) {
    const uint32_t vertices = WorkVertexCount(model);
    // Uses the camera-space vertices of ViewVertexBuffer, so `normals` must be per-vertex and in
    // camera space.
    for (uint32_t i = 0; i < vertices; ++i) map(ReflectedWorld(ViewVertexBuffer[i], normals[i]), MappingBuffer[i]);
}

// ---- Sector side ----------------------------------------------------------------------

Sector* ShadedSector() {
    const int32_t s = CurrentSectorIndex();
    // With no current sector, every sector pass returns without work.
    return s >= 0 ? &Sectors[s] : nullptr;
}

int32_t SectorVertexCount(const Sector& s) {
    // The count is capped at kMaxSectorVertices and is zero when the sector has no positions.
    const int32_t n = s.vertexCount < kMaxSectorVertices ? s.vertexCount : kMaxSectorVertices;
    return n > 0 && s.positions ? n : 0;
}

// The material byte of the current layer.
int32_t FaceMaterialOf(const SectorFace& f) { return int32_t((f.shaderWord >> (8 * (SectorDrawState.layer & 3))) & 0xFF); }

// Calls fn(face index) for the run of faces of `material` in the current layer, from its
// first face on for as long as the faces carry it.
template <typename Fn>
void ForMaterialRun(const Sector& s, int32_t material, Fn fn) {
    const int32_t first = MaterialRunFirstFace(s, material, SectorDrawState.layer);
    if (first < 0) return;
    // The run must be contiguous: it stops at the first face with another material, and at
    // kWorkVertexCapacity, since FaceUVBuffer is indexed by face.
    for (int32_t f = first; f < s.faceCount && f < kWorkVertexCapacity; ++f) {
        if (FaceMaterialOf(s.faces[f]) != material) break;
        fn(f);
    }
}

bool SectorCornersIn(const SectorFace& f, int32_t vertices) {
    for (uint16_t c : f.corners)
        if (c >= vertices) return false;
    return true;
}

// Adds a sector face's normal to its corners (the fourth only when it differs from the
// third); false when a corner is out of range.
bool AddSectorFaceNormal(const SectorFace& f, const Vec3* positions, int32_t vertices) {
    if (!SectorCornersIn(f, vertices)) return false;
    const Vec3 n = FaceNormal(positions[f.corners[0]], positions[f.corners[1]], positions[f.corners[2]]);
    for (int k = 0; k < 3; ++k) NormalBuffer[f.corners[k]] = Add(NormalBuffer[f.corners[k]], n);
    // A fourth corner equal to the third marks a triangle, and the check keeps that vertex from
    // getting the normal twice.
    if (f.corners[3] != f.corners[2]) NormalBuffer[f.corners[3]] = Add(NormalBuffer[f.corners[3]], n);
    return true;
}

template <typename Fn>
void ForFlaggedVertices(const Sector& s, Fn fn) {
    const int32_t vertices = SectorVertexCount(s);
    for (int32_t v = 0; v < vertices; ++v)
        if (MaterialVertexFlags[v]) fn(v);
}

template <typename Map>
void SectorEnv(Map map) {
    const Sector* s = ShadedSector();
    if (!s) return;
    // Needs the NormalBuffer and MaterialVertexFlags left by CalcGroupNormals for the same
    // material.
    ForFlaggedVertices(*s, [&](int32_t v) { map(ReflectedWorld(CameraVertices[v], NormalBuffer[v]), MappingBuffer[v]); });
}

// c = |normalise(P) . N| of a flagged vertex, handed to `grey` for its level.
template <typename Grey>
void SectorReflection(Grey grey) {
    const Sector* s = ShadedSector();
    if (!s) return;
    ForFlaggedVertices(*s, [&](int32_t v) {
        // c is the cosine between the view ray and the normal: 1 head-on, 0 at grazing angles.
        const float c = std::fabs(Dot(Normalised(CameraVertices[v]), NormalBuffer[v]));
        int32_t level = grey(c);
        level = level < 0 ? 0 : (level > 255 ? 255 : level);
        // The grey level goes into all three colour bytes, and alpha is left zero.
        VertexColourBuffer[v] = uint32_t(level) * 0x010101u;
    });
}

// Applies fn(u, v) to the pairs the last mapping wrote: per vertex after a per-vertex
// mapping, per face of the material run otherwise.
template <typename Fn>
void ForMappedPairs(int32_t material, Fn fn) {
    const Sector* s = ShadedSector();
    if (!s) return;
    // A value of 1 means the last mapping was per-vertex in MappingBuffer; any other value means
    // FaceUVBuffer of the run, as DuplicateMapping sets with 2.
    if (ShaderCommands.uvModified == 1) {
        ForFlaggedVertices(*s, [&](int32_t v) { fn(MappingBuffer[v][0], MappingBuffer[v][1]); });
        return;
    }
    ForMaterialRun(*s, material, [&](int32_t f) {
        for (int k = 0; k < 4; ++k) fn(FaceUVBuffer[f][2 * k], FaceUVBuffer[f][2 * k + 1]);
    });
}

// ---- Current model side ----------------------------------------------------------------

template <typename Fn>
void ForModelFacePairs(Fn fn) {
    const Model* m = ResourceLookup.currentModel;
    if (!m) return;
    const uint32_t faces = WorkFaceCount(*m);
    for (uint32_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) fn(f, k, FaceUVBuffer[f][2 * k], FaceUVBuffer[f][2 * k + 1]);
}

void SkyCoordinates(Model& model, int32_t n) {
    // An n of 0 returns at once, which avoids the division below.
    if (n == 0 || !model.uvs || !model.faces || !model.positions) return;
    const uint32_t vertices = WorkVertexCount(model);
    const uint32_t faces = WorkFaceCount(model);
    // Planar mapping from x and z. Example: n=2 gives a cell of 1/1024, so x=512 maps to 0.5 plus
    // the scroll.
    const float cell = 1.0f / (float(n) * 512.0f);
    const float scroll = float(SkyScroll) / 262144.0f;
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model.faces[i];
        for (int k = 0; k < 3; ++k) {
            if (f.corners[k] >= vertices || f.uvIndex[k] >= model.uvCount) continue;
            const Vec3& p = model.positions[f.corners[k]];
            // Writes into the model's own uv array, so the change outlives this draw.
            model.uvs[f.uvIndex[k]] = ModelUv{p.x * cell + scroll, p.z * cell + scroll};
        }
    }
}

// The sky fade of a vertex: full alpha near the camera, falling off with distance.
uint32_t SkyAlpha(const Vec3& p, float alpha) {
    // The fade starts 70 units out with fastsky and 1400 otherwise; the floor of 5 bounds the
    // division.
    float d = Length(p) - (RenderVars.fastsky ? 70.0f : 1400.0f);
    if (d < 5.0f) d = 5.0f;
    // alpha*(550/d - 1/12). Example: alpha 255 and d=550 give 233; at d=6600 the value reaches 0.
    const int32_t a = TruncToInt(alpha * 550.0f / d - alpha * 0.083333336f);
    // Capped at the requested alpha, then held in 0..255.
    int32_t out = a < 0 ? 0 : (float(a) > alpha ? TruncToInt(alpha) : a);
    out = out < 0 ? 0 : (out > 255 ? 255 : out);
    return uint32_t(out) << 24;
}

template <typename Colour>
void SkyMapping(Model* model, int32_t n, float alpha, Colour rgb) {
    if (!model) return;
    // The game clock: ShaderTime during the sky pass is whatever the last object left.
    SkyScroll = uint32_t((int64_t(FrameTime.gameMs) * n / 4) & 0x3FFFF);
    SkyCoordinates(*model, n);
    if (!model->positions) return;
    const uint32_t vertices = WorkVertexCount(*model);
    // Fade alpha in the top byte, and the colour from `rgb` in the low 24 bits.
    for (uint32_t i = 0; i < vertices; ++i) VertexColourBuffer[i] = SkyAlpha(model->positions[i], alpha) | rgb(i);
}

} // namespace

uint32_t WorkVertexCount(const Model& model) {
    return Clamp(model.vertexCount, model.vertexCapacity, uint32_t(kWorkVertexCapacity));
}
uint32_t WorkFaceCount(const Model& model) {
    return model.faces ? Clamp(model.faceCount, model.faceCapacity, uint32_t(kWorkVertexCapacity)) : 0u;
}

// Reads `vertices` when given, else the model positions. Faces with bad corners get a zero normal.
// Returns the number of face normals written.
uint32_t CalcModelFaceNormals(const Model& model, const Vec3* vertices) {
    const Vec3* p = vertices ? vertices : model.positions;
    if (!p || !model.faces) return 0;
    const uint32_t faces = WorkFaceCount(model);
    const uint32_t count = WorkVertexCount(model);
    for (uint32_t i = 0; i < faces; ++i) {
        const ModelFace& f = model.faces[i];
        NormalBuffer[i] = CornersIn(f, count) ? FaceNormal(p[f.corners[0]], p[f.corners[1]], p[f.corners[2]])
                                              : Vec3{0.0f, 0.0f, 0.0f};
    }
    return faces;
}

// Works from the camera-space ViewVertexBuffer, so the normals match what ModelEnv and
// CalcPhongMappingOf expect; double-sided faces are left out.
void CalcVertexNormals(const Model& model) {
    SumModelNormals(model, ViewVertexBuffer, [](const ModelFace& f) { return !(f.flags & kFaceDoubleSided); });
}

void CalcSmoothNormals(const Model& model) {
    SumModelNormals(model, ViewVertexBuffer, [](const ModelFace& f) {
        return !(f.flags & kFaceDoubleSided) && (f.flags & kFaceSmoothGroups);
    });
}

// Model-space normals from the stored positions.
void CalcModelNormals(const Model& model) {
    SumModelNormals(model, model.positions, [](const ModelFace& f) { return !(f.flags & kFaceDoubleSided); });
}

// Uses the sector's own positions over all its faces; corners out of range are skipped.
void CalcMeshNormals(const Sector& sector) {
    const int32_t vertices = SectorVertexCount(sector);
    for (int32_t i = 0; i < vertices; ++i) NormalBuffer[i] = Vec3{0.0f, 0.0f, 0.0f};
    if (!sector.faces) return;
    for (int32_t f = 0; f < sector.faceCount; ++f) AddSectorFaceNormal(sector.faces[f], sector.positions, vertices);
    for (int32_t i = 0; i < vertices; ++i) NormalBuffer[i] = Normalised(NormalBuffer[i]);
}

void CalcGroupNormals(int32_t material) {
    const Sector* s = ShadedSector();
    if (!s) return;
    const int32_t vertices = SectorVertexCount(*s);
    // Clears the flags left by the previous material before marking this run.
    std::memset(MaterialVertexFlags, 0, size_t(vertices));
    for (int32_t i = 0; i < vertices; ++i) NormalBuffer[i] = Vec3{0.0f, 0.0f, 0.0f};
    ForMaterialRun(*s, material, [&](int32_t f) {
        const SectorFace& face = s->faces[f];
        if (!AddSectorFaceNormal(face, CameraVertices, vertices)) return;
        // Marks all four corners, the repeated one of a triangle included.
        for (uint16_t c : face.corners) MaterialVertexFlags[c] = 1;
    });
    ForFlaggedVertices(*s, [](int32_t v) { NormalBuffer[v] = Normalised(NormalBuffer[v]); });
}

void CalcPhongMappingOf(const Model& model, const Vec3* normals) {
    // l points toward the sun, and h is the half vector between the view ray and l.
    const Vec3 l = Normalised(Scale(SceneState.sunDirectionView, -1.0f));
    const uint32_t vertices = WorkVertexCount(model);
    for (uint32_t i = 0; i < vertices; ++i) {
        const Vec3 v = Normalised(ViewVertexBuffer[i]);
        const Vec3 h = Normalised(Add(v, l));
        // When l.z is negative, the fixed axis (1,1,0) takes the place of the view ray in building
        // the tangent.
        const Vec3 t = Normalised(Cross(h, l.z >= 0.0f ? v : Vec3{1.0f, 1.0f, 0.0f}));
        const Vec3 b = Normalised(Cross(h, t));
        // The normal's projections on t and b are mapped from [-1,1] to [0,1]. Example: a normal
        // equal to t gives (1, 0.5).
        MappingBuffer[i][0] = (Dot(t, normals[i]) + 1.0f) * 0.5f;
        MappingBuffer[i][1] = (Dot(b, normals[i]) + 1.0f) * 0.5f;
    }
}

void CalcPhongMapping() {
    // Needs NormalBuffer to hold per-vertex normals of ModelBeingDrawn.
    if (ModelBeingDrawn) CalcPhongMappingOf(*ModelBeingDrawn, NormalBuffer);
}

void CalcEnvMapping(const Model& model, const Vec3* normals) { ModelEnv(model, normals, EnvPlain); }
void CalcEnvMappingXZ(const Model& model, const Vec3* normals) { ModelEnv(model, normals, EnvXZ); }

// The material argument is unused; these act on the vertices flagged by the last CalcGroupNormals.
void CalcEnvMappingX(int32_t) { SectorEnv(EnvX); }
void CalcEnvMappingY(int32_t) { SectorEnv(EnvY); }
void CalcEnvMappingZ(int32_t) { SectorEnv(EnvXZ); }

void CalcReflection(int32_t, float strength) {
    SectorReflection([strength](float c) {
        // d=|1-2c|, so the level is 250 at c of 0 or 1 and 250-strength at c=0.5. Example:
        // strength 100 and c=0.5 give 150.
        const float d = 2.0f * std::fabs(0.5f - c);
        return TruncToInt(d * d * strength + (250.0f - strength));
    });
}

void CalcReflection45(int32_t) {
    SectorReflection([](float c) {
        // The level peaks at 250 when c=0.5 and is 0 at c of 0 or 1. Example: c=0.25 gives d=0.5
        // and a level of 62.
        const float d = 2.0f * (0.5f - std::fabs(0.5f - c));
        return TruncToInt(d * d * 250.0f);
    });
}

void CalcSkyMapping(Model* model, int32_t n, float alpha) {
    SkyMapping(model, n, alpha, [](uint32_t) { return 0xFFFFFFu; });
}

void CalcSkyMappingGrad(Model* model, int32_t n, float alpha) {
    SkyMapping(model, n, alpha, [](uint32_t i) {
        // Vertices beyond the gradient's count or kSkyVertexColours get black.
        return int32_t(i) < SkyPlaneGradient.vertexCount && i < uint32_t(kSkyVertexColours)
                   ? SkyPlaneGradient.vertexColours[i] & 0xFFFFFFu
                   : 0u;
    });
}

void DuplicateMapping(int32_t material, int32_t set) {
    const Sector* s = ShadedSector();
    // Set 0 copies the surface coordinates and set 1 the light map ones; other values do nothing.
    if (!s || set < 0 || set >= 2) return;
    // Later scroll, scale and rotate calls then edit FaceUVBuffer rather than MappingBuffer.
    ShaderCommands.uvModified = 2;
    float(*source)[8] = set == 0 ? s->uvs : s->lightMapUvs;
    if (!source) return;
    ForMaterialRun(*s, material, [&](int32_t f) {
        for (int k = 0; k < 4; ++k) {
            // The source stores four u then four v per face, and the copy interleaves them.
            FaceUVBuffer[f][2 * k] = source[f][k];
            FaceUVBuffer[f][2 * k + 1] = source[f][4 + k];
        }
    });
}

void ScrollMapping(int32_t material, float du, float dv) {
    ForMappedPairs(material, [&](float& u, float& v) {
        u += du;
        v += dv;
    });
}

void ScaleMapping(int32_t material, float su, float sv) {
    ForMappedPairs(material, [&](float& u, float& v) {
        u *= su;
        v *= sv;
    });
}

void RotateMapping(int32_t material, float speed, float cu, float cv) {
    // The angle is taken from the game clock, so speed is radians per second. Example: speed pi/2
    // at gameMs 1000 sends (cu+1,cv) to (cu,cv+1).
    const float a = float(FrameTime.gameMs) * speed * 0.001f;
    const float c = std::cos(a), s = std::sin(a);
    ForMappedPairs(material, [&](float& u, float& v) {
        const float du = u - cu, dv = v - cv;
        u = cu + du * c - dv * s;
        v = cv + du * s + dv * c;
    });
}

void DuplicateModelMapping(int32_t layer) {
    const Model* m = ResourceLookup.currentModel;
    if (!m) return;
    // A negative layer copies the model's indexed coordinates, with (0,0) for an index past
    // uvCount; 0 and 1 pick faceUvs1 and faceUvs2; any other layer does nothing.
    if (layer < 0) {
        if (!m->uvs) return;
        ForModelFacePairs([&](uint32_t f, int k, float& u, float& v) {
            const uint16_t t = m->faces[f].uvIndex[k];
            const ModelUv uv = t < m->uvCount ? m->uvs[t] : ModelUv{0.0f, 0.0f};
            u = uv.u;
            v = uv.v;
        });
        return;
    }
    const float* extra = layer == 0 ? m->faceUvs1 : (layer == 1 ? m->faceUvs2 : nullptr);
    if (!extra) return;
    ForModelFacePairs([&](uint32_t f, int k, float& u, float& v) {
        // The extra arrays hold eight floats per face, with corner k at 2k.
        u = extra[f * 8 + uint32_t(k) * 2];
        v = extra[f * 8 + uint32_t(k) * 2 + 1];
    });
}

void ScaleModelMapping(float su, float sv) {
    ForModelFacePairs([&](uint32_t, int, float& u, float& v) {
        u *= su;
        v *= sv;
    });
}

void ScrollModelMapping(float du, float dv) {
    // Only the fractional part is added. Example: 2.75 adds 0.75, and -1.25 adds -0.25 because
    // trunc rounds toward zero.
    const float fu = du - std::trunc(du), fv = dv - std::trunc(dv);
    ForModelFacePairs([&](uint32_t, int, float& u, float& v) {
        u += fu;
        v += fv;
    });
}

void CalcModelMapping(int32_t kind) {
    const Model* m = ResourceLookup.currentModel;
    if (!m) return;
    // The normals are camera-space, so ViewVertexBuffer must hold this model's vertices. Kind 0
    // gives the plain mapping, 1 the XZ mapping and any other value Phong.
    CalcVertexNormals(*m);
    if (kind == 0) CalcEnvMapping(*m, NormalBuffer);
    else if (kind == 1) CalcEnvMappingXZ(*m, NormalBuffer);
    else CalcPhongMappingOf(*m, NormalBuffer);
}

void PushModelAlongNormals(float distance) {
    Model* m = ResourceLookup.currentModel;
    if (!m || !m->positions) return;
    // The working vertices move, so the normals come from them (not from the camera-space
    // copy, which would turn the offsets by the camera).
    CalcModelNormals(*m);
    const uint32_t vertices = WorkVertexCount(*m);
    for (uint32_t i = 0; i < vertices; ++i) {
        const Vec3& n = NormalBuffer[i];
        // Moves each vertex by -distance along its unit normal, changing the model's stored
        // positions. Example: distance 2 and normal (0,1,0) lower y by about 2.
        m->positions[i] = Add(m->positions[i], Scale(n, -distance / std::sqrt(Dot(n, n) + kLengthEpsilon)));
    }
}
