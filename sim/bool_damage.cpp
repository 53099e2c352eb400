/*
 * Cuts a character's or object's model with a knife model through a mesh boolean. The model fills
 * work mesh A, the knife (scaled and placed at a local point) fills B, MeshBoolean writes into the
 * result mesh, and BoolMeshToModel writes that into a private copy, so the shared model is left as
 * it is. FaceClasses carries each face's texture and flags through the operation in the per-face
 * texture index, and FillCut empties it before each cut. PrepareDamageMeshes loads the knife when
 * an area loads, the work meshes are made on the first cut, and FreeDamageMeshes frees both.
 * PrepareCharacterBoolModel splits a type's model into cuttable and never-cut parts once, and
 * MakeBoolDamage maps a traced hit on a posed face back to the rest pose before cutting.
 */
#include "sim/bool_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/characters.h"
#include "sim/gfx_objects.h"
#include "sim/poses.h"
#include "sim/radial_damage.h"
#include "sim/trace.h"
#include "world/world.h"

using namespace vec3;

namespace {

constexpr uint32_t kBoolMeshFlags = 0x10005FF;
// The room of each work mesh, used for its vertex, face and edge counts alike: A holds the model,
// B the knife, and the result the operation's output.
constexpr uint32_t kTargetRoom = 8192;
constexpr uint32_t kKnifeRoom = 1024;
constexpr uint32_t kResultRoom = 10240;
constexpr int kModePlainMerge = 4;
constexpr int kModeCut = 2;
// "make_bool_damage" asks the type for the model level it has at this distance and step.
constexpr float kCutLodDistance = 150.0f;
constexpr float kCutLodStep = 100.0f;
// Marks a vertex with no model object: knife vertices and cut vertices that the propagation in
// BoolMeshToModel has not reached yet.
constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
constexpr const char* kKnifeName = "gfx\\objects\\knifer.cmf";
constexpr const char* kKnifePath = "data\\models\\gfx\\objects\\knifer.cmf";

struct WorkMeshes {
    std::unique_ptr<BoolMesh> a, b, result;
};
WorkMeshes Work;
Model* Knife = nullptr;
int32_t KnifeSlot = 0;

// What a boolean mesh face carries back to the model: its texture and its model face flags,
// through the mesh's per-face texture index, which the operation copies to the result.
struct FaceClass {
    uint32_t texture;
    uint32_t flags;
};
std::vector<FaceClass> FaceClasses;

// Linear search for an existing class. Once the table holds 0xFFFF entries, any new pair is given
// class 0 and so takes the first class's texture and flags.
uint16_t ClassOf(uint32_t texture, uint32_t flags) {
    for (size_t i = 0; i < FaceClasses.size(); ++i)
        if (FaceClasses[i].texture == texture && FaceClasses[i].flags == flags) return static_cast<uint16_t>(i);
    if (FaceClasses.size() >= 0xFFFF) return 0;
    FaceClasses.push_back({texture, flags});
    return static_cast<uint16_t>(FaceClasses.size() - 1);
}

std::unique_ptr<BoolMesh> MakeWorkMesh(uint32_t room) {
    auto mesh = std::make_unique<BoolMesh>();
    BoolMeshInit(*mesh);
    // The counts carry the room into BoolMeshAlloc and are then cleared, so the mesh starts empty.
    mesh->vertexCount = mesh->faceCount = mesh->edgeCount = room;
    BoolMeshAlloc(*mesh, EngineMemory, kBoolMeshFlags);
    MeshClearCounts(*mesh);
    return mesh;
}

// The work meshes are made on the first cut, not with the area: an area that is never cut
// would only fault in their few megabytes during its load.
bool WorkReady() {
    if (!Work.a) Work.a = MakeWorkMesh(kTargetRoom);
    if (!Work.b) Work.b = MakeWorkMesh(kKnifeRoom);
    if (!Work.result) Work.result = MakeWorkMesh(kResultRoom);
    return Work.a && Work.b && Work.result;
}

// The model's face flags word, the first face without kFaceNeverCut decides the material.
uint16_t NewFaceMaterial(const Model& model, uint16_t fallback) {
    // Returns the tag of the first cuttable face, or `fallback` when the model has no faces or all
    // of them are never-cut.
    for (uint32_t f = 0; f < model.faceCount; ++f)
        if (!(model.faces[f].flags & kFaceNeverCut)) return static_cast<uint16_t>(model.faces[f].tag);
    return fallback;
}
// The texture of the first cuttable face, which becomes the texture of the knife's faces and so of
// the new cut surface; 0 without one.
uint32_t NewFaceTexture(const Model& model) {
    for (uint32_t f = 0; f < model.faceCount; ++f)
        if (!(model.faces[f].flags & kFaceNeverCut)) return model.faceTextures ? model.faceTextures[f] : 0;
    return 0;
}

// Fills a work mesh from the model's base positions (scaled, then moved by offset). Knife
// faces (`knife`) take class `knifeClass` and no vertex group; the model's keep their own.
bool ModelToBoolMesh(const Model& model, BoolMesh& mesh, const Vec3& offset, float scale, bool knife,
                     uint16_t knifeClass) {
    MeshClearCounts(mesh);
    mesh.errorCode = 0;
    // Fails before writing anything when the model exceeds the mesh's room (three edges per face)
    // or lacks faces or rest positions.
    if (model.vertexCount > MeshVertexRoom(mesh) || model.faceCount > MeshFaceRoom(mesh) ||
        model.faceCount * 3 > MeshEdgeRoom(mesh) || !model.faces || !model.restPositions)
        return false;
    for (uint32_t v = 0; v < model.vertexCount; ++v) {
        const uint32_t i = MeshAddVertex(mesh, Add(Scale(model.restPositions[v], scale), offset));
        mesh.vertexGroups[i] = knife ? kNoGroup : model.vertexObjects[v];
        mesh.vertexFlags[i] = 0;
    }
    for (uint32_t f = 0; f < model.faceCount; ++f) {
        const ModelFace& face = model.faces[f];
        // A corner out of range stops the fill and leaves the mesh partly filled; callers only
        // pass on the false.
        if (face.corners[0] >= model.vertexCount || face.corners[1] >= model.vertexCount ||
            face.corners[2] >= model.vertexCount)
            return false;
        // Each triangle goes in as a four-corner face whose fourth corner repeats the third.
        const uint32_t i = MeshAddFace(mesh, face.corners[0], face.corners[1], face.corners[2], face.corners[2]);
        mesh.faceFlags[i] = 0;
        // Never-cut model faces are marked fixed, so BoolMeshToModel can give them back
        // kFaceNeverCut and tag 1.
        mesh.faceMarks[i] = (!knife && (face.flags & kFaceNeverCut)) ? uint32_t(BoolFaceFixed) : 0u;
        mesh.faceTextureIndex[i] =
            knife ? knifeClass : ClassOf(model.faceTextures ? model.faceTextures[f] : 0, face.flags);
        // Eight floats per face: the four u values, then the four v values; the fourth corner
        // copies the third corner's coordinates.
        float* uv = mesh.layerUvs[0] + size_t(i) * 8;
        for (int c = 0; c < 4; ++c) {
            const uint32_t t = face.uvIndex[c < 3 ? c : 2];
            const ModelUv value = model.uvs && t < model.uvCount ? model.uvs[t] : ModelUv{0, 0};
            uv[c] = value.u;
            uv[4 + c] = value.v;
        }
    }
    MeshCalcFaceNormals(mesh);
    MeshBuildEdges(mesh);
    BoolMeshSetFaceSides(mesh);
    // Edge flags are cleared after the edges are built, so no flag is left over from the mesh's
    // last fill.
    for (uint32_t e = 0; e < mesh.edgeCount; ++e) mesh.edgeFlags[e] = 0;
    return true;
}

void ScaleKnifeUvs(BoolMesh& mesh, float su, float sv, float du, float dv) {
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        float* uv = mesh.layerUvs[0] + size_t(f) * 8;
        for (int c = 0; c < 4; ++c) {
            // Affine per axis. With su 2 and du 0.5, u 0.25 becomes 1.
            uv[c] = uv[c] * su + du;
            uv[4 + c] = uv[4 + c] * sv + dv;
        }
    }
}

// 512 / the size of the model's first texture, per axis (1 without a texture).
void TextureScale(const Model& model, float& su, float& sv) {
    su = sv = 1.0f;
    const uint32_t slot = model.textureSlots[0];
    if (slot == 0 || slot >= static_cast<uint32_t>(kResourceSlots)) return;
    const TextureImage& image = ExtTextures[slot].image;
    // With a 256-wide texture, su is 2; a zero size leaves that axis at 1.
    if (image.width > 0) su = 512.0f / static_cast<float>(image.width);
    if (image.height > 0) sv = 512.0f / static_cast<float>(image.height);
}

template <class T>
void Regrow(T*& array, uint64_t count) {
    // The old contents are discarded, not copied, so callers must rewrite every element. At least
    // one element is allocated even for a count of 0.
    FreeCounted(array);
    array = static_cast<T*>(AllocCounted(std::max<uint64_t>(count, 1) * sizeof(T)));
}

// Writes the result into the model: vertices grouped by model object (the posing walks each
// object's run), faces as triangles sorted by texture, fresh edges and texture coordinates.
bool BoolMeshToModel(Model& model, const BoolMesh& mesh, uint16_t material) {
    const uint32_t V = mesh.vertexCount;
    uint32_t F = 0;
    // F counts triangles: each quad of the result mesh becomes two.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) F += (mesh.faceFlags[f] & MeshFaceQuad) ? 2 : 1;
    // Face corners and texture coordinate indices are 16-bit, so the F * 3 texture coordinates
    // must fit below 0x10000. The model is left untouched on this failure.
    if (V == 0 || V > kMaxModelVertices || F * 3 > 0xFFFF) return false;
    const uint32_t objects = std::max<uint32_t>(1, std::min(model.objectCount, kMaxModelObjects));

    // Cut vertices without a group take a neighbour's, repeated until nothing changes.
    std::vector<uint32_t> group(V);
    // Groups at or above the object count are treated as none.
    for (uint32_t v = 0; v < V; ++v) group[v] = mesh.vertexGroups[v] < objects ? mesh.vertexGroups[v] : kNoGroup;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const uint32_t* c = mesh.faces[f].corner;
            uint32_t known = kNoGroup;
            // Takes the first corner whose group is known.
            for (int k = 0; k < 4; ++k) known = known == kNoGroup ? group[c[k]] : known;
            if (known == kNoGroup) continue;
            for (int k = 0; k < 4; ++k)
                if (group[c[k]] == kNoGroup) {
                    group[c[k]] = known;
                    changed = true;
                }
        }
    }
    // Vertices no face links to a grouped vertex fall into object 0.
    for (uint32_t& g : group) g = g == kNoGroup ? 0 : g;
    std::vector<uint32_t> firstOf(objects + 1, 0), vertexMap(V);
    // Counting sort by group. With groups {1, 0, 1} and two objects, firstOf becomes {0, 1, 3}, so
    // vertex 1 maps to 0 and vertices 0 and 2 map to 1 and 2.
    for (uint32_t v = 0; v < V; ++v) ++firstOf[group[v] + 1];
    for (uint32_t o = 0; o < objects; ++o) firstOf[o + 1] += firstOf[o];
    std::vector<uint32_t> fill(firstOf.begin(), firstOf.end() - 1);
    for (uint32_t v = 0; v < V; ++v) vertexMap[v] = fill[group[v]]++;

    // Faces by texture, each quad as two triangles.
    std::vector<uint32_t> order(mesh.faceCount);
    for (uint32_t f = 0; f < mesh.faceCount; ++f) order[f] = f;
    auto textureOf = [&](uint32_t f) {
        const uint16_t c = mesh.faceTextureIndex[f];
        return c < FaceClasses.size() ? std::min(FaceClasses[c].texture, kMaxModelTextures - 1) : 0u;
    };
    // Stable, so the operation's face order is kept within each texture.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return textureOf(x) < textureOf(y); });

    // Arrays grow only when the result exceeds the capacity; a smaller result reuses them.
    if (V > model.vertexCapacity) {
        Regrow(model.restPositions, V);
        Regrow(model.positions, V);
        Regrow(model.vertexNormals, V);
        Regrow(model.vertexWordsA, V);
        Regrow(model.vertexWordsB, V);
        Regrow(model.vertexWordsC, V);
        Regrow(model.vertexWordsD, V);
        model.vertexCapacity = V;
    }
    if (F > model.faceCapacity) {
        Regrow(model.faces, F);
        Regrow(model.faceNormals, F);
        Regrow(model.faceTextures, F);
        Regrow(model.edges, uint64_t(F) * 3);
        model.faceCapacity = F;
    }
    // Texture coordinates are stored three per output triangle and are always remade, and the
    // per-face texture coordinate tables are dropped.
    Regrow(model.uvs, uint64_t(F) * 3);
    FreeCounted(model.faceUvs1);
    FreeCounted(model.faceUvs2);
    model.faceUvs1 = model.faceUvs2 = nullptr;

    for (uint32_t v = 0; v < V; ++v) {
        const uint32_t n = vertexMap[v];
        model.restPositions[n] = model.positions[n] = mesh.positions[v];
        model.vertexObjects[n] = static_cast<uint8_t>(group[v]);
        model.vertexNormals[n] = {0, 0, 0};
        model.vertexWordsA[n] = model.vertexWordsB[n] = model.vertexWordsC[n] = model.vertexWordsD[n] = 0;
    }
    for (uint32_t o = 0; o < objects; ++o) model.objectFirstVertex[o] = firstOf[o];

    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeOf;
    uint32_t edges = 0;
    std::fill(std::begin(model.textureFaceCounts), std::end(model.textureFaceCounts), 0u);
    uint32_t out = 0;
    for (uint32_t f : order) {
        const uint32_t* c = mesh.faces[f].corner;
        const bool quad = mesh.faceFlags[f] & MeshFaceQuad;
        const uint16_t cls = mesh.faceTextureIndex[f];
        const bool fixed = mesh.faceMarks[f] & BoolFaceFixed;
        const uint32_t flags = cls < FaceClasses.size() ? FaceClasses[cls].flags : 0;
        const uint32_t texture = textureOf(f);
        const float* uv = mesh.layerUvs[0] + size_t(f) * 8;
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < (quad ? 2 : 1); ++t) {
            ModelFace& face = model.faces[out];
            face = ModelFace{};
            // Fixed faces (never-cut in the source) get kFaceNeverCut back and tag 1; all others
            // lose it and take the cut material.
            face.flags = fixed ? (flags | kFaceNeverCut) : (flags & ~kFaceNeverCut);
            face.tag = static_cast<uint8_t>(fixed ? 1 : material);
            face.tagHigh = 0;
            for (int k = 0; k < 3; ++k) {
                const int corner = triangles[t][k];
                face.corners[k] = static_cast<uint16_t>(vertexMap[c[corner]]);
                face.uvIndex[k] = static_cast<uint16_t>(out * 3 + k);
                model.uvs[out * 3 + k] = {uv[corner], uv[4 + corner]};
            }
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = face.corners[k], b = face.corners[(k + 1) % 3];
                // Edges are keyed by their sorted vertex pair. The first triangle using a pair
                // makes the edge as face1 with the mesh face's normal, the second becomes face2,
                // and any later one gets the edge index but no link.
                const auto key = std::minmax(a, b);
                auto [it, added] = edgeOf.try_emplace({key.first, key.second}, edges);
                if (added) {
                    model.edges[edges] = MeshEdge{mesh.faceNormals[f], a, b, static_cast<int32_t>(out), -1};
                    ++edges;
                } else if (model.edges[it->second].face2 < 0) {
                    model.edges[it->second].face2 = static_cast<int32_t>(out);
                }
                face.edges[k] = static_cast<uint16_t>(it->second);
            }
            model.faceNormals[out] = mesh.faceNormals[f];
            model.faceTextures[out] = texture;
            ++model.textureFaceCounts[texture];
            ++out;
        }
    }
    model.vertexCount = V;
    model.faceCount = F;
    model.activeFaceCount = F;
    model.uvCount = F * 3;
    model.edgeCount = edges;
    // At least one texture is counted even when every face falls in texture 0.
    model.textureCount = std::max(model.textureCount, 1u);
    float radiusSq = 0.0f;
    // The radius is the largest distance of a rest position from the origin.
    for (uint32_t v = 0; v < V; ++v) radiusSq = std::max(radiusSq, Dot(model.restPositions[v], model.restPositions[v]));
    model.radiusSq = radiusSq;
    model.radius = std::sqrt(radiusSq);
    model.flags |= kModelPosedThisFrame;  // the drawing layer takes the new vertices
    return true;
}

// A model with the source's header (counts, tables and names) and arrays of its own for
// `faces` faces and `vertices` vertices, not yet filled.
Model* NewModelLike(const Model& source, uint32_t faces, uint32_t vertices) {
    Model* copy = CreateScratchModel(faces, vertices);
    // Starts from a whole copy of the source's header; then the array pointers, render block and
    // handle, use count and capacities are replaced by the scratch model's own or reset.
    Model header = source;
    // The arrays CreateScratchModel made stay the copy's.
    header.restPositions = copy->restPositions;
    header.positions = copy->positions;
    header.vertexNormals = copy->vertexNormals;
    header.faceNormals = copy->faceNormals;
    header.faces = copy->faces;
    header.edges = copy->edges;
    header.faceTextures = copy->faceTextures;
    header.uvs = copy->uvs;
    header.faceUvs1 = header.faceUvs2 = nullptr;
    header.vertexWordsA = copy->vertexWordsA;
    header.vertexWordsB = copy->vertexWordsB;
    header.vertexWordsC = copy->vertexWordsC;
    header.vertexWordsD = copy->vertexWordsD;
    header.renderBlock = nullptr;
    header.renderHandle = -1;
    header.useCount = 0;
    header.faceCapacity = copy->faceCapacity;
    header.vertexCapacity = copy->vertexCapacity;
    // The copy is not marked as posed until BoolMeshToModel fills it.
    header.flags = source.flags & ~kModelPosedThisFrame;
    *copy = header;
    return copy;
}

// A private copy of the source's header, no content of its own yet.
Model* NewPrivateModel(const Model& source) {
    Model* copy = NewModelLike(source, source.faceCount, source.vertexCount);
    copy->flags |= kModelCutCopy;
    return copy;
}

// A copy of `source` with only its faces with (`flagged`) or without kFaceNeverCut, with
// vertices, texture coordinates and edges of its own. The kept vertices keep their order, so
// each object's run stays whole for the posing.
Model* ExtractFacesByFlags(const Model& source, bool flagged) {
    std::vector<uint32_t> faces;
    // Entries stay -1 for unused vertices and texture coordinates. Used ones are marked 0 first
    // and numbered in the source's order below, so the kept vertices keep their relative order.
    std::vector<int32_t> vertexMap(source.vertexCount, -1), uvMap(source.uvCount, -1);
    for (uint32_t f = 0; f < source.faceCount; ++f) {
        const ModelFace& face = source.faces[f];
        if (((face.flags & kFaceNeverCut) != 0) != flagged) continue;
        faces.push_back(f);
        for (int k = 0; k < 3; ++k) {
            if (face.corners[k] < source.vertexCount) vertexMap[face.corners[k]] = 0;
            if (face.uvIndex[k] < source.uvCount) uvMap[face.uvIndex[k]] = 0;
        }
    }
    uint32_t vertices = 0, uvs = 0;
    for (int32_t& v : vertexMap)
        if (v == 0) v = static_cast<int32_t>(vertices++);
    for (int32_t& t : uvMap)
        if (t == 0) t = static_cast<int32_t>(uvs++);
    Model* out = NewModelLike(source, static_cast<uint32_t>(faces.size()), vertices);
    // Room for at least one texture coordinate, even when no face refers to one.
    out->uvs = static_cast<ModelUv*>(AllocCounted(std::max<uint64_t>(uvs, 1) * sizeof(ModelUv)));
    for (uint32_t v = 0; v < source.vertexCount; ++v) {
        const int32_t n = vertexMap[v];
        if (n < 0) continue;
        out->restPositions[n] = source.restPositions[v];
        out->positions[n] = source.positions ? source.positions[v] : source.restPositions[v];
        out->vertexNormals[n] = source.vertexNormals ? source.vertexNormals[v] : Vec3{0, 0, 0};
        out->vertexObjects[n] = source.vertexObjects[v];
        uint32_t* const to[] = {out->vertexWordsA, out->vertexWordsB, out->vertexWordsC, out->vertexWordsD};
        const uint32_t* const from[] = {source.vertexWordsA, source.vertexWordsB, source.vertexWordsC,
                                        source.vertexWordsD};
        for (int w = 0; w < 4; ++w) to[w][n] = from[w] ? from[w][v] : 0;
    }
    for (uint32_t t = 0; t < source.uvCount; ++t)
        if (uvMap[t] >= 0) out->uvs[uvMap[t]] = source.uvs[t];
    // Each object's first vertex: the kept vertices before its old first one.
    const uint32_t objects = std::min(source.objectCount, kMaxModelObjects);
    for (uint32_t o = 0; o < objects; ++o) {
        uint32_t first = 0;
        // With kept flags {1, 0, 1, 1} and an old first vertex of 2, the object's new first vertex
        // is 1.
        for (uint32_t v = 0; v < std::min(source.objectFirstVertex[o], source.vertexCount); ++v)
            first += vertexMap[v] >= 0 ? 1 : 0;
        out->objectFirstVertex[o] = first;
    }
    std::fill(std::begin(out->textureFaceCounts), std::end(out->textureFaceCounts), 0u);
    out->markedFaceCount = 0;
    for (uint32_t i = 0; i < faces.size(); ++i) {
        const uint32_t f = faces[i];
        ModelFace face = source.faces[f];
        for (int k = 0; k < 3; ++k) {
            face.corners[k] = static_cast<uint16_t>(vertexMap[face.corners[k]]);
            face.uvIndex[k] = static_cast<uint16_t>(face.uvIndex[k] < source.uvCount ? uvMap[face.uvIndex[k]] : 0);
        }
        out->faces[i] = face;
        out->faceNormals[i] = source.faceNormals ? source.faceNormals[f] : Vec3{0, 0, 0};
        const uint32_t texture = source.faceTextures ? std::min(source.faceTextures[f], kMaxModelTextures - 1) : 0;
        out->faceTextures[i] = texture;
        ++out->textureFaceCounts[texture];
        // markedFaceCount counts the never-cut faces kept in the copy.
        if (face.flags & kFaceNeverCut) ++out->markedFaceCount;
    }
    out->vertexCount = vertices;
    out->faceCount = out->activeFaceCount = static_cast<uint32_t>(faces.size());
    out->uvCount = uvs;
    // The edges are rebuilt from the new faces rather than copied.
    BuildModelEdges(*out);
    return out;
}

// Every edge of each face that `check` selects has two faces and names the face among them.
bool FacesLinked(const Model& m, bool (*check)(const ModelFace&), uint32_t& badFace, bool& backLinkBroken) {
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const ModelFace& face = m.faces[f];
        if (!check(face)) continue;
        for (uint16_t e : face.edges) {
            // backLinkBroken reports only the last edge checked, so after a false return it tells
            // whether that edge fails to name the face, as opposed to missing or having one face.
            backLinkBroken = e >= m.edgeCount || (m.edges[e].face1 != int32_t(f) && m.edges[e].face2 != int32_t(f));
            if (e >= m.edgeCount || m.edges[e].face1 < 0 || m.edges[e].face2 < 0 || backLinkBroken) {
                badFace = f;
                return false;
            }
        }
    }
    return true;
}

// Cuttable: the face lacks kFaceNeverCut.
bool CuttableFace(const ModelFace& f) { return !(f.flags & kFaceNeverCut); }
// A plain face: cuttable and no variant part (flag bits 16 to 31).
bool PlainFace(const ModelFace& f) { return CuttableFace(f) && !(f.flags & kFaceVariantBits); }

// Runs the operation on the filled work meshes; true when the result is usable.
bool RunBoolean(int mode) {
    BoolMesh& result = *Work.result;
    MeshClearCounts(result);
    result.errorCode = 0;
    MeshBoolean(result, *Work.a, *Work.b, mode);
    // Both radii go back to 0 after each run, so only CutObjectModel's run sees the 16-times radii
    // it sets.
    Work.a->radiusSq = Work.b->radiusSq = 0.0f;
    // An error code or an empty result counts as failure, and the model is then left unchanged.
    return result.errorCode == 0 && result.faceCount > 0;
}

// Fills A with the model and B with the knife at `local`; false when either does not fit.
bool FillCut(const Model& model, const Vec3& local, float knifeScale, float du, float dv, bool wound) {
    // The class table is emptied first, so class indices name only this cut's model and knife
    // faces.
    FaceClasses.clear();
    if (!ModelToBoolMesh(model, *Work.a, {0, 0, 0}, 1.0f, false, 0)) return false;
    // The knife's faces take the model's first cuttable texture with flags 0, so the cut surface
    // looks like that texture.
    const uint16_t knifeClass = ClassOf(NewFaceTexture(model), 0);
    if (!ModelToBoolMesh(*Knife, *Work.b, local, knifeScale, true, knifeClass)) return false;
    float su, sv;
    TextureScale(model, su, sv);
    // The knife's coordinates are scaled by the model's texture scale. A wound is also offset by
    // the type's map offsets in the same scale: with su 2 and du 0.25, u becomes 2u + 0.5.
    ScaleKnifeUvs(*Work.b, su, sv, wound ? su * du : 0.0f, wound ? sv * dv : 0.0f);
    Work.a->centre = {0, 0, 0};
    Work.b->centre = local;
    return true;
}

Character* CharacterAt(int32_t index) {
    // Null for an index outside the list or the array, a character with aiState 0, or one without
    // a type.
    if (index < 0 || index >= CharacterCount || index >= kMaxCharacters) return nullptr;
    Character& c = Characters[index];
    return c.aiState != 0 && c.typeRecord ? &c : nullptr;
}

Model* CharacterModel(Character& c) {
    // A character that was already cut uses its private copy, so cuts accumulate on it.
    if (c.privateModels.models[0]) return c.privateModels.models[0];
    return c.typeRecord ? c.typeRecord->modelSet.models[0] : nullptr;
}

// Cutting needs a nonzero face link result on the character's type.
bool CutReady(const Character& c) { return c.typeRecord && c.typeRecord->faceLinkResult != 0; }

// Rows (e1, e1 x e2, e2) of a face made orthonormal, from three corner positions.
Mat3 FaceFrame(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    const Vec3 e1 = Sub(c1, c0), e2 = Sub(c2, c0);
    Mat3 m;
    SetRow(m, 0, e1);
    SetRow(m, 1, Cross(e1, e2));
    SetRow(m, 2, e2);
    OrthonormalizeMatrix3(m);
    return m;
}

} // namespace

void PrepareDamageMeshes() {
    // Frees whatever a previous area left, so repeated loads do not stack work meshes or part
    // damage.
    FreeDamageMeshes();
    ClearCharacterPartDamage();
    // The knife is optional data: without it cutting is off, the area still loads.
    if (platform::FileExists(kKnifePath)) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", kKnifeName);
        GetModel(name, &KnifeSlot);
        // The knife is taken from the lookup that GetModel has just filled.
        Knife = ResourceLookup.currentModel;
    }
}

void FreeDamageMeshes() {
    // Each work mesh's buffers are freed before its owner is reset.
    for (auto* mesh : {&Work.a, &Work.b, &Work.result})
        if (*mesh) {
            BoolMeshFree(**mesh);
            mesh->reset();
        }
    Knife = nullptr;
    FaceClasses.clear();
    ClearCharacterPartDamage();
}

Model* BoolKnife() { return Knife; }
void SetBoolKnife(Model* knife) { Knife = knife; }

int32_t CutObjectModel(Model*& privateSlot, Model* model, const Vec3& local) {
    // Returns 1 on a cut and 0 otherwise; a failed cut leaves the model and `privateSlot` as they
    // were.
    if (!model || !Knife || model->faceCount == 0 || !WorkReady()) return 0;
    if (!FillCut(*model, local, kKnifeScaleEntity, 0, 0, false)) return 0;
    // 16 times the squared radius is four times the radius.
    Work.a->radiusSq = 16.0f * model->radiusSq;
    Work.b->radiusSq = 16.0f * Knife->radiusSq;
    // The plain merge (the knife added as a visible piece) is a debugging aid only.
    if (!RunBoolean(DebugVars.boolMerge ? kModePlainMerge : kModeCut)) return 0;
    const uint16_t material = NewFaceMaterial(*model, kCutMaterialEntity);
    // An existing private copy is cut again; otherwise a new one is made and released if writing
    // the result fails.
    Model* target = privateSlot ? privateSlot : NewPrivateModel(*model);
    if (!BoolMeshToModel(*target, *Work.result, material)) {
        if (!privateSlot) ReleaseScratchModel(target);
        return 0;
    }
    privateSlot = target;
    return 1;
}

int32_t CutCharacterModel(Character& character, Model* model, const Vec3& local) {
    if (!model || !Knife || model->faceCount == 0 || !WorkReady() || !character.typeRecord) return 0;
    const CharacterType& type = *character.typeRecord;
    if (!FillCut(*model, local, kKnifeScaleCharacter, type.boolMapX, type.boolMapY, true)) return 0;
    const uint16_t material = NewFaceMaterial(*model, kCutMaterialCharacter);
    if (!RunBoolean(kModeCut)) return 0;
    ModelSet& own = character.privateModels;
    // The first cut gives the character its own model set: the shared set's model count and scale,
    // and a private copy of the model. If that cut fails, the set is emptied again.
    const bool first = own.models[0] == nullptr;
    if (first) {
        const ModelSet& shared = type.modelSet;
        own.modelCount = shared.modelCount;
        own.scale = shared.scale;
        own.models[0] = NewPrivateModel(*model);
    }
    if (!BoolMeshToModel(*own.models[0], *Work.result, material)) {
        if (first) {
            ReleaseScratchModel(own.models[0]);
            own = ModelSet{};
        }
        return 0;
    }
    return 1;
}

int32_t ComputeCharacterCutPoint(Character& character, Vec3& point, int32_t face) {
    if (!CutReady(character) || !Knife) return 0;
    Model* model = CharacterModel(character);
    if (!model || face < 0 || static_cast<uint32_t>(face) >= model->faceCount) return 0;
    const ModelFace& f = model->faces[face];
    for (uint16_t c : f.corners)
        if (c >= model->vertexCount) return 0;
    // The character is posed first, so the face's posed positions match the moment of the hit.
    PoseCharacter(character, model);
    // The hit point is taken relative to the character's position before it is placed in the posed
    // face's frame.
    const Vec3 d = Sub(point, character.position);
    const Vec3* posed = model->positions;
    const Vec3* bind = model->restPositions;
    const Mat3 now = FaceFrame(posed[f.corners[0]], posed[f.corners[1]], posed[f.corners[2]]);
    const Vec3 local = Mul(now, Sub(d, posed[f.corners[0]]));
    const Mat3 rest = FaceFrame(bind[f.corners[0]], bind[f.corners[1]], bind[f.corners[2]]);
    // The same face-local coordinates are rebuilt in the face's rest frame around its rest first
    // corner, which gives the rest-pose point where the knife goes.
    point = Add(MulT(rest, local), bind[f.corners[0]]);
    return 1;
}

bool MakeBoolDamage(int32_t index, int32_t segment, bool addEvent) {
    Character* c = CharacterAt(index);
    if (!c || segment < 0 || segment >= kTraceSegments) return false;
    const TraceSegmentRecord& s = SharedTrace.segments[segment];
    // Only a hit on the character's first model names one of its faces.
    if (s.hitKind != static_cast<int32_t>(kTraceCharacters) || s.hitA != index) return false;
    // A type with no model at the close-range level of detail is not cut.
    if (!c->typeRecord || !SelectLOD(c->typeRecord->modelSet, kCutLodDistance, kCutLodStep, nullptr)) return false;
    Vec3 point = s.hitPoint;
    if (!ComputeCharacterCutPoint(*c, point, s.hitD)) return false;  // the face a trace hit
    if (addEvent) {
        // With `addEvent` it only queues the event at the rest-pose point and returns true; no cut
        // is made here.
        QueueGameEvent(kGameEventDamageEffects, point.x, point.y, point.z, index, 0, 0);
        return true;
    }
    if (!CutCharacterModel(*c, CharacterModel(*c), point)) return false;
    // The blood effect goes at the world hit point, not at the rest-pose point.
    SpawnGfxObject("bool_blood", s.hitPoint);
    return true;
}

bool MakeBoolDamageAt(int32_t index, int32_t x, int32_t y, int32_t z, bool turn) {
    Character* c = CharacterAt(index);
    if (!c || !CutReady(*c)) return false;
    Vec3 point = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    if (turn) {
        // When `turn` is set, the point is multiplied by the transpose of the matrix calclmatrix
        // builds from the character's yaw.
        calclmatrix(c->yaw, 0.0f, 0.0f);
        point = MulT(lmatrix, point);
    }
    return CutCharacterModel(*c, CharacterModel(*c), point) != 0;
}

int32_t PrepareCharacterBoolModel(const CharacterType& type, ModelSet& set, ModelSet& second) {
    Model* model = set.modelCount ? set.models[0] : nullptr;
    if (!model || !model->faces || !model->restPositions) return 0;
    uint32_t neverCut = 0;
    for (uint32_t f = 0; f < model->faceCount; ++f) neverCut += (model->faces[f].flags & kFaceNeverCut) ? 1 : 0;
    // Without faces of either kind there is nothing to split.
    if (neverCut == 0 || neverCut == model->faceCount) return 0;
    const char* name = type.model ? type.model : type.name;
    uint32_t bad = 0;
    bool backLink = false;
    // Before the split, every plain face must have fully linked edges; a failure halts with the
    // face's number.
    if (!FacesLinked(*model, PlainFace, bad, backLink)) {
        AbnormalHalt("Unlinked/douplicated face found in model '%s', face = %d", name, static_cast<int>(bad));
        return 0;
    }
    Model* cuttable = ExtractFacesByFlags(*model, false);
    Model* rest = ExtractFacesByFlags(*model, true);
    BuildFaceUvTable(*cuttable);
    BuildFaceUvTable(*rest);
    // The type's first model becomes the cuttable part, and the never-cut part becomes the only
    // model of `second`, whose earlier models are released first.
    ReleaseScratchModel(set.models[0]);
    set.models[0] = cuttable;
    if (second.modelCount) ReleaseModelSet(second);
    second = ModelSet{};
    second.modelCount = 1;
    second.scale = set.scale;
    second.models[0] = rest;
    // Variant parts come and go with the character's part bits: cuts leave them alone.
    for (uint32_t f = 0; f < cuttable->faceCount; ++f)
        if ((cuttable->faces[f].flags & kFaceVariantBits) && !(cuttable->faces[f].flags & kFaceNeverCut)) {
            cuttable->faces[f].flags |= kFaceNeverCut;
            ++cuttable->markedFaceCount;
        }
    // The second check covers only the faces still cuttable after that marking; backLink chooses
    // which message the halt gives.
    if (!FacesLinked(*cuttable, CuttableFace, bad, backLink)) {
        if (backLink) AbnormalHalt("Boolean body: Bad link found, character: %s", type.name);
        else AbnormalHalt("Unlinked/douplicated face found in model '%s'", name);
        return 0;
    }
    return 1;
}
