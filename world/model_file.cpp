/*
 * Loads chunked model files into a ModelSet and prepares each model for use. LoadModelFile reads
 * the top-level chunks (header, texture count and names, objects); each object chunk becomes a
 * Model read by ReadModelObject, whose arrays are allocated when its faces chunk arrives, using
 * the counts read before it. After the file closes, textures are loaded into shared slots, faces
 * are counted per texture, and PrepareModel checks corner indices, then computes radius, normals,
 * edges, first vertex per object and welded texture coordinates. Release, scratch-model and object
 * query helpers work on the same Model arrays.
 */
#include "world/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "world/model_file_local.h"
#include "world/resource_services.h"
#include "world/resource_tables.h"

// Three edges a face, indexed by 16-bit edge numbers.
constexpr uint32_t kMaxModelFaces = 21845;
// At most this many welded texture coordinates per model; one more is fatal, and every index fits
// the 16-bit uvIndex.
constexpr uint32_t kWeldTableSize = 32768;
constexpr uint32_t kModelTextureNameSize = 128;

// Face flag bit of faces the damage code never cuts.
constexpr uint32_t kFaceNeverCut = 0x10;

// Allocates every array for the model's counts; with reset, clears the edge and active-face
// counts and sets renderHandle and furTexture to -1.
static void AllocModelArrays(Model& model, bool reset);

namespace {

enum : uint32_t {
    kChunkObject = 1,
    kChunkTextureCount = 2,
    kChunkTextureNames = 3,
    kChunkHeader = 0xF001,
    kChunkFaceCount = 0x2011,
    kChunkVertexCount = 0x2012,
    kChunkFaces = 0x2013,
    kChunkFaceFlags = 0x2017,
    kChunkFaceTextures = 0x201C,
    kChunkUvs1 = 0x2020,
    kChunkUvs2 = 0x2021,
    kChunkPositions = 0x2023,
    kChunkObjectCount = 0xF010,
    kChunkObjectNames = 0xF011,
    kChunkObjectGroups = 0xF012,
    kChunkObjectWords = 0xF014,
    kChunkFaceTags = 0xF022,
    kChunkFaceFlagsHigh = 0xF023,
    kChunkVertexObjects = 0xF030,
    kChunkObjectEnd = 0x3000,
};

// Word 4 holds the scale as a float and words 7 to 10 the four model parameters.
constexpr int kHeaderWords = 11;
constexpr float kMinScale = 0.01f;
constexpr float kMaxScale = 16.0f;
// Two coordinates of one vertex are welded when |du| + |dv| is below this.
constexpr float kWeldTolerance = 0.000390625f;

// What a model file holds besides its model objects.
struct ModelFileState {
    const char* path = nullptr;
    uint32_t header[kHeaderWords] = {};
    uint32_t textureCount = 0;
    char textureNames[kMaxModelTextures][kModelTextureNameSize] = {};
};

// Every damaged-file check ends here; callers go on as if the check had passed.
[[noreturn]] void Damaged(const char* path) {
    AbnormalHalt("Model file damaged: %s", path);
    __builtin_unreachable();
}

template <typename T>
T* AllocArray(uint64_t count) {
    // The byte count is computed in 64 bits before it is narrowed.
    return static_cast<T*>(AllocCounted(size_t(count * sizeof(T))));
}

// Reads a fixed-size value from the current chunk and skips the rest of its payload.
bool ReadCount(ChunkFile& cf, uint32_t& value) {
    return ChunkFileRead(cf, &value, 4) && ChunkFileSkipPayload(cf);
}

// Reads at most `room` bytes of the current chunk's payload into buffer, skips the rest.
bool ReadBounded(ChunkFile& cf, void* buffer, uint64_t room) {
    int64_t payload = ChunkFilePayloadRemaining(cf);
    uint64_t take = uint64_t(payload) < room ? uint64_t(payload) : room;
    if (take && !ChunkFileRead(cf, buffer, size_t(take))) return false;
    return ChunkFileSkipPayload(cf);
}

// Reads `count` elements of `elementSize` bytes from the current chunk into the elements of
// `base` at `stride`, at most as many as the payload holds; skips the rest.
bool ReadStridedBounded(ChunkFile& cf, void* base, size_t elementSize, uint64_t count,
                        size_t stride) {
    // Only whole elements are read. Example: 10 payload bytes of 4-byte elements give 2.
    uint64_t inPayload = uint64_t(ChunkFilePayloadRemaining(cf)) / elementSize;
    uint64_t take = inPayload < count ? inPayload : count;
    if (take && !ChunkFileReadStrided(cf, base, elementSize, size_t(take), stride)) return false;
    return ChunkFileSkipPayload(cf);
}

// Face texture coordinates arrive as u of corners 0 to 3, then v of corners 0 to 3; they are
// kept as (u, v) pairs.
bool ReadFaceUvs(ChunkFile& cf, float*& target, uint32_t faces) {
    // The target is allocated on first use at 8 floats a face; the zero-filled raw buffer leaves
    // coordinates past a short payload at 0. Example: a face stored as u0 u1 u2 u3 v0 v1 v2 v3 is
    // kept as u0 v0 u1 v1 u2 v2 u3 v3.
    if (!target) target = AllocArray<float>(uint64_t(faces) * 8);
    std::vector<float> raw(size_t(faces) * 8);
    if (!ReadBounded(cf, raw.data(), raw.size() * sizeof(float))) return false;
    for (uint32_t f = 0; f < faces; ++f)
        for (int c = 0; c < 4; ++c) {
            target[f * 8 + c * 2] = raw[f * 8 + c];
            target[f * 8 + c * 2 + 1] = raw[f * 8 + 4 + c];
        }
    return true;
}

// One model object's sub-chunks, up to its end chunk. False when the file is damaged.
bool ReadModelObject(ChunkFile& cf, Model& m, const char* path) {
    uint32_t id = 0, size = 0;
    while (ChunkFileReadHeader(cf, id, size) == 4) {
        // Capacities are taken before the chunk is handled, so every array read below is bounded
        // by what was allocated.
        const uint32_t F = m.faceCapacity, V = m.vertexCapacity;
        // The arrays exist once a faces chunk has been handled; per-face and per-vertex chunks
        // arriving before that are skipped and lost.
        const bool allocated = m.faces != nullptr;
        bool ok = true;
        switch (id) {
        case kChunkObjectEnd:
            // restObjects keeps the objects as read, as the rest state.
            std::memcpy(m.restObjects, m.objects, sizeof(m.objects));
            return true;
        case kChunkFaceCount:
        case kChunkVertexCount: {
            uint32_t value = 0;
            ok = ReadCount(cf, value);
            // Counts arriving after the arrays exist cannot raise what they were sized for.
            if (ok && !allocated) (id == kChunkFaceCount ? m.faceCount : m.vertexCount) = value;
            break;
        }
        case kChunkObjectCount: {
            uint32_t value = 0;
            ok = ReadCount(cf, value);
            // objectCount bounds the strided reads into objects below, so a larger count is fatal.
            if (value > kMaxModelObjects) Damaged(path);
            m.objectCount = value;
            break;
        }
        case kChunkFaces: {
            // The faces chunk allocates the arrays from the counts read so far; counts above the
            // limits are fatal.
            if (!allocated) {
                if (m.faceCount > kMaxModelFaces || m.vertexCount > kMaxModelVertices) Damaged(path);
                AllocModelArrays(m, true);
            }
            const uint32_t faces = m.faceCapacity;
            // Faces are stored as four 32-bit words; only the first three are kept, truncated to
            // 16-bit corners, and CheckFaces later rejects out-of-range ones.
            std::vector<uint32_t> raw(size_t(faces) * 4);
            ok = ReadBounded(cf, raw.data(), raw.size() * 4);
            for (uint32_t f = 0; f < faces; ++f)
                for (int c = 0; c < 3; ++c) m.faces[f].corners[c] = uint16_t(raw[f * 4 + c]);
            break;
        }
        case kChunkFaceFlags:
            // 4 bytes per face go into each face's flags, at the stride of ModelFace.
            ok = allocated ? ReadStridedBounded(cf, &m.faces[0].flags, 4, F, sizeof(ModelFace))
                           : ChunkFileSkipPayload(cf);
            break;
        case kChunkFaceFlagsHigh:
            // This chunk overwrites only bytes 2 and 3 of each face's flags word, so it must come
            // after the face flags chunk to take effect.
            ok = allocated ? ReadStridedBounded(cf, reinterpret_cast<uint8_t*>(&m.faces[0].flags) + 2,
                                                2, F, sizeof(ModelFace))
                           : ChunkFileSkipPayload(cf);
            break;
        case kChunkFaceTags:
            ok = allocated ? ReadStridedBounded(cf, &m.faces[0].tag, 1, F, sizeof(ModelFace))
                           : ChunkFileSkipPayload(cf);
            break;
        case kChunkFaceTextures:
            ok = allocated ? ReadBounded(cf, m.faceTextures, uint64_t(F) * 4) : ChunkFileSkipPayload(cf);
            break;
        case kChunkUvs1:
        case kChunkUvs2:
            ok = allocated ? ReadFaceUvs(cf, id == kChunkUvs1 ? m.faceUvs1 : m.faceUvs2, F)
                           : ChunkFileSkipPayload(cf);
            break;
        case kChunkPositions:
            if (allocated) {
                // Stored positions become the rest positions and, copied, the current positions.
                ok = ReadBounded(cf, m.restPositions, uint64_t(V) * sizeof(Vec3));
                std::memcpy(m.positions, m.restPositions, size_t(V) * sizeof(Vec3));
            } else {
                ok = ChunkFileSkipPayload(cf);
            }
            break;
        case kChunkObjectNames:
            ok = ReadStridedBounded(cf, m.objects[0].name, kModelObjectNameSize, m.objectCount,
                                    sizeof(ModelObject));
            // Each name is cut to its field, so every name stays terminated.
            for (uint32_t o = 0; o < m.objectCount; ++o) m.objects[o].name[kModelObjectNameSize - 1] = 0;
            break;
        case kChunkObjectGroups:
            // The first 12 bytes of each object's group words; ModelObjectPivot reads them as a
            // point.
            ok = ReadStridedBounded(cf, m.objects[0].groupWords, 12, m.objectCount, sizeof(ModelObject));
            break;
        case kChunkObjectWords:
            ok = ReadStridedBounded(cf, &m.objects[0].objectWord, 2, m.objectCount, sizeof(ModelObject));
            break;
        case kChunkVertexObjects: {
            // 16-bit entries of which the low byte is kept.
            uint32_t room = allocated ? V : m.vertexCount;
            if (room > kMaxModelVertices) room = kMaxModelVertices;
            std::vector<uint16_t> raw(room);
            ok = ReadBounded(cf, raw.data(), uint64_t(room) * 2);
            for (uint32_t v = 0; v < room; ++v) m.vertexObjects[v] = uint8_t(raw[v]);
            break;
        }
        default:
            ok = ChunkFileSkipPayload(cf);
            break;
        }
        if (!ok) return false;
    }
    // A file ending without the object's end chunk still keeps its rest objects; the result
    // depends only on whether the chunk file failed.
    std::memcpy(m.restObjects, m.objects, sizeof(m.objects));
    return !ChunkFileFailed(cf);
}

void CheckFaces(const Model& m, const char* path) {
    for (uint32_t f = 0; f < m.faceCount; ++f)
        for (int c = 0; c < 3; ++c)
            if (m.faces[f].corners[c] >= m.vertexCount) Damaged(path);
}

// Vertex normals are normalised sums of the normals of the faces that use the vertex, where
// faces with flag bit 0 (double-sided) take no part; a face normal is
// normalise((v1 - v0) x (v2 - v0)).
void ComputeNormals(Model& m) {
    // Face normals come from the rest positions, not the current ones.
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        const ModelFace& face = m.faces[f];
        const Vec3& p0 = m.restPositions[face.corners[0]];
        Vec3 a, b, n;
        Vec3Sub(m.restPositions[face.corners[1]], a, p0);
        Vec3Sub(m.restPositions[face.corners[2]], b, p0);
        Vec3Cross(a, n, b);
        Vec3Normalized(n, m.faceNormals[f]);
    }
    for (uint32_t v = 0; v < m.vertexCount; ++v) m.vertexNormals[v] = Vec3{0, 0, 0};
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        if (m.faces[f].flags & 1) continue;
        for (int c = 0; c < 3; ++c) {
            Vec3& vn = m.vertexNormals[m.faces[f].corners[c]];
            Vec3Add(vn, vn, m.faceNormals[f]);
        }
    }
    for (uint32_t v = 0; v < m.vertexCount; ++v) Vec3Normalize(m.vertexNormals[v]);
}

// Edges of the model: a side shared with an earlier face in the reverse direction joins that
// face's edge; every other side makes an edge of its own.
struct EdgeBuilder {
    Model& m;
    std::unordered_map<uint32_t, uint32_t> firstByEnds;  // (a << 16 | b) -> first such edge

    // Returns the edge number for the side a to b. A side whose ends coincide makes no edge and
    // returns 0. A match on the reversed key b, a joins the earlier edge: their normals are summed
    // and renormalised, and this face becomes face2. Example: face 0's side (0, 1) makes edge 0;
    // face 1's side (1, 0) looks up 0 << 16 | 1 and returns edge 0.
    uint16_t Add(const Vec3& normal, uint32_t a, uint32_t b, uint32_t face) {
        if (a == b) return 0;
        auto found = firstByEnds.find(b << 16 | a);
        if (found != firstByEnds.end()) {
            MeshEdge& e = m.edges[found->second];
            Vec3Add(e.normal, e.normal, normal);
            Vec3Normalize(e.normal);
            e.face2 = int32_t(face);
            return uint16_t(found->second);
        }
        uint32_t index = m.edgeCount++;
        m.edges[index] = MeshEdge{normal, a, b, int32_t(face), -1};
        // Corners are 16-bit, so the key is unique per direction; emplace keeps the first edge
        // when a later side runs the same way.
        firstByEnds.emplace(a << 16 | b, index);
        return uint16_t(index);
    }
};

} // namespace

void BuildModelEdges(Model& m) {
    EdgeBuilder builder{m, {}};
    builder.firstByEnds.reserve(size_t(m.faceCount) * 3);
    // Edges are rebuilt from scratch, so a repeated call does not append.
    m.edgeCount = 0;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        ModelFace& face = m.faces[f];
        for (int s = 0; s < 3; ++s)
            face.edges[s] = builder.Add(m.faceNormals[f], face.corners[s], face.corners[(s + 1) % 3], f);
    }
}

namespace {

// Texture coordinates welded per vertex: an entry of the same vertex within the tolerance
// (|du| + |dv|) is shared. Entries of a vertex are searched in the order they were made.
struct UvWelder {
    // Entries of one vertex form a list through next, with first and last per vertex so a new
    // entry is appended in constant time.
    struct Entry {
        uint32_t vertex;
        float u, v;
        int32_t next;  // next entry of the same vertex, -1 none
    };
    std::vector<Entry> entries;
    std::vector<int32_t> first, last;  // per vertex

    explicit UvWelder(uint32_t vertices) : first(vertices, -1), last(vertices, -1) {
        entries.reserve(kWeldTableSize);
    }

    // Index of the welded coordinate; -1 when the table is full.
    int32_t Weld(float u, float v, uint32_t vertex) {
        for (int32_t i = first[vertex]; i >= 0; i = entries[size_t(i)].next) {
            const Entry& e = entries[size_t(i)];
            // Example: (0.5, 0.5) and (0.5001, 0.5002) differ by 0.0003 in total, below the
            // tolerance, so the earlier entry is shared.
            if (std::fabs(u - e.u) + std::fabs(v - e.v) < kWeldTolerance) return i;
        }
        if (entries.size() >= kWeldTableSize) return -1;
        int32_t index = int32_t(entries.size());
        entries.push_back({vertex, u, v, -1});
        if (last[vertex] >= 0) entries[size_t(last[vertex])].next = index;
        else first[vertex] = index;
        last[vertex] = index;
        return index;
    }
};

void WeldUvs(Model& m, const char* path) {
    UvWelder welder(m.vertexCount);
    for (uint32_t f = 0; f < m.faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            // A model without face coordinates welds every corner to (0, 0), one entry per vertex
            // used.
            float u = m.faceUvs1 ? m.faceUvs1[f * 8 + c * 2] : 0.0f;
            float v = m.faceUvs1 ? m.faceUvs1[f * 8 + c * 2 + 1] : 0.0f;
            int32_t index = welder.Weld(u, v, m.faces[f].corners[c]);
            if (index < 0) Damaged(path);
            m.faces[f].uvIndex[c] = uint16_t(index);
        }
    m.uvCount = uint32_t(welder.entries.size());
    // The previous table is replaced by one of exactly the welded count, in entry order, so
    // uvIndex values index it directly.
    FreeCounted(m.uvs);
    m.uvs = AllocArray<ModelUv>(m.uvCount);
    for (uint32_t i = 0; i < m.uvCount; ++i) m.uvs[i] = {welder.entries[i].u, welder.entries[i].v};
}

void PrepareModel(Model& m, const char* path) {
    CheckFaces(m, path);
    // radiusSq is the largest squared distance of a rest vertex from the origin.
    m.radiusSq = 0;
    for (uint32_t v = 0; v < m.vertexCount; ++v) {
        float d = Vec3Dot(m.restPositions[v], m.restPositions[v]);
        if (d > m.radiusSq) m.radiusSq = d;
    }
    m.radius = std::sqrt(m.radiusSq);
    ComputeNormals(m);
    BuildModelEdges(m);

    // Each object gets its lowest vertex index; an object with no vertex gets 0.
    const uint32_t objects = m.objectCount < kMaxModelObjects ? m.objectCount : kMaxModelObjects;
    for (uint32_t o = 0; o < kMaxModelObjects; ++o) m.objectFirstVertex[o] = UINT32_MAX;
    for (uint32_t v = 0; v < m.vertexCount && v < kMaxModelVertices; ++v) {
        uint32_t o = m.vertexObjects[v];
        if (o < objects && m.objectFirstVertex[o] == UINT32_MAX) m.objectFirstVertex[o] = v;
    }
    for (uint32_t o = 0; o < kMaxModelObjects; ++o)
        if (m.objectFirstVertex[o] == UINT32_MAX) m.objectFirstVertex[o] = 0;

    // A model without textures counts all its faces under texture 0.
    if (m.textureCount == 0) {
        m.textureCount = 1;
        m.textureFaceCounts[0] = m.faceCount;
    }
    WeldUvs(m, path);
    m.markedFaceCount = 0;
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        if (m.faces[f].flags & kFaceNeverCut) ++m.markedFaceCount;
        // The specular and environment bits of any face are raised on the model, with the same bit
        // values.
        m.flags |= m.faces[f].flags & (kModelHasSpecularFaces | kModelHasEnvironmentFaces);
    }
    m.specularLevel = kDefaultSpecularLevel;
    m.environmentLevel = kDefaultEnvironmentLevel;
    m.furShellFactor = 0.0f;
    m.furShellLength = kDefaultFurShellLength;
}

} // namespace

void AllocModelArrays(Model& m, bool reset) {
    // Arrays are sized from the current counts, which become the capacities that later reads and
    // copies are clamped to. Face coordinate tables are not allocated here; they are made on first
    // use.
    const uint64_t F = m.faceCount, V = m.vertexCount;
    m.restPositions = AllocArray<Vec3>(V);
    m.faces = AllocArray<ModelFace>(F);
    m.positions = AllocArray<Vec3>(V);
    m.vertexNormals = AllocArray<Vec3>(V);
    m.faceNormals = AllocArray<Vec3>(F);
    m.edges = AllocArray<MeshEdge>(F * 3);
    m.faceTextures = AllocArray<uint32_t>(F);
    if (m.uvCount) m.uvs = AllocArray<ModelUv>(m.uvCount);
    m.vertexWordsA = AllocArray<uint32_t>(V);
    m.vertexWordsB = AllocArray<uint32_t>(V);
    m.vertexWordsC = AllocArray<uint32_t>(V);
    m.vertexWordsD = AllocArray<uint32_t>(V);
    m.faceCapacity = m.faceCount;
    m.vertexCapacity = m.vertexCount;
    if (reset) {
        m.edgeCount = 0;
        m.activeFaceCount = 0;
        m.renderHandle = -1;
        m.furTexture = -1;
    }
}

void ReleaseModel(Model* m) {
    if (!m) return;
    // Every array is freed and its pointer cleared before the use count is checked.
    void* arrays[] = {m->restPositions, m->positions,    m->vertexNormals, m->faceNormals,
                      m->faces,         m->uvs,          m->vertexWordsA,  m->vertexWordsB,
                      m->vertexWordsC,  m->vertexWordsD, m->edges,         m->faceTextures,
                      m->renderBlock,   m->faceUvs1,     m->faceUvs2};
    for (void* block : arrays) FreeCounted(block);
    m->restPositions = m->positions = m->vertexNormals = m->faceNormals = nullptr;
    m->faces = nullptr;
    m->uvs = nullptr;
    m->vertexWordsA = m->vertexWordsB = m->vertexWordsC = m->vertexWordsD = nullptr;
    m->edges = nullptr;
    m->faceTextures = nullptr;
    m->renderBlock = nullptr;
    m->faceUvs1 = m->faceUvs2 = nullptr;
    // A model still in use halts after losing its arrays, and its own block is not freed.
    if (m->useCount != 0) {
        AbnormalHalt("DEBUG: Error releasing model!");
        return;
    }
    FreeCounted(m);
}

Model* ShadowModel = nullptr;

Model* CreateScratchModel(uint32_t faces, uint32_t vertices) {
    Model* model = static_cast<Model*>(AllocCounted(sizeof(Model)));
    // Zeroing first leaves every pointer and count the arrays do not set at zero.
    std::memset(model, 0, sizeof(Model));
    model->faceCount = faces;
    model->vertexCount = vertices < kMaxModelVertices ? vertices : kMaxModelVertices;
    AllocModelArrays(*model, true);
    // Capacities keep the requested room, and the counts start empty.
    model->faceCount = 0;
    model->vertexCount = 0;
    return model;
}

void ReleaseScratchModel(Model*& model) {
    ReleaseModel(model);
    model = nullptr;
}

void ReleaseModelSet(ModelSet& set) {
    // Every slot is passed to ReleaseModel, which returns at once on a null slot.
    for (Model*& model : set.models) {
        ReleaseModel(model);
        model = nullptr;
    }
    set.modelCount = 0;
}

int32_t FindModelObject(Model& model, char* name) {
    // The search lowercases both the given name and each object name in place, so it ignores case
    // and leaves the names lowercased; the first match wins.
    LowerCase(name);
    const uint32_t objects = model.objectCount < kMaxModelObjects ? model.objectCount : kMaxModelObjects;
    for (uint32_t o = 0; o < objects; ++o) {
        LowerCase(model.objects[o].name);
        if (std::strcmp(model.objects[o].name, name) == 0) return int32_t(o);
    }
    return -1;
}

Vec3 ModelObjectPivot(const Model& model, uint32_t object) {
    const uint32_t objects = model.objectCount < kMaxModelObjects ? model.objectCount : kMaxModelObjects;
    if (object >= objects) return {0.0f, 0.0f, 0.0f};
    Vec3 p;
    std::memcpy(&p, model.objects[object].groupWords, sizeof p);
    // A finite point in the first 12 group bytes is the pivot. Otherwise it is the centre of the
    // bounding box of the object's current vertices. Example: x values 2 and 6 give 4. An object
    // without vertices gives the origin.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) return p;
    bool any = false;
    Vec3 lo{}, hi{};
    const uint32_t vertices = model.vertexCount < kMaxModelVertices ? model.vertexCount : kMaxModelVertices;
    for (uint32_t v = 0; v < vertices && model.positions; ++v) {
        if (model.vertexObjects[v] != object) continue;
        const Vec3& q = model.positions[v];
        if (!any) lo = hi = q;
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        any = true;
    }
    if (!any) return {0.0f, 0.0f, 0.0f};
    return {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
}

int32_t ModelObjectParent(const Model& model, uint32_t object) {
    const uint32_t objects = model.objectCount < kMaxModelObjects ? model.objectCount : kMaxModelObjects;
    if (object >= objects) return -1;
    // objectWord is read as signed 16 bits, so 0xFFFF gives -1; a parent out of range or equal to
    // the object itself also gives -1.
    const int32_t parent = int16_t(model.objects[object].objectWord);
    return parent >= 0 && uint32_t(parent) < objects && uint32_t(parent) != object ? parent : -1;
}

void BuildFaceUvTable(Model& m) {
    // An existing table is kept, so this builds from the welded coordinates only when none was
    // read from the file.
    if (m.faceUvs1) return;
    m.faceUvs1 = AllocArray<float>(uint64_t(m.faceCount) * 8);
    // The fourth corner repeats corner 2, matching the triangle-as-quad layout.
    static constexpr int kCorner[4] = {0, 1, 2, 2};
    for (uint32_t f = 0; f < m.faceCount; ++f)
        for (int c = 0; c < 4; ++c) {
            uint32_t i = m.faces[f].uvIndex[kCorner[c]];
            ModelUv uv = i < m.uvCount ? m.uvs[i] : ModelUv{0, 0};
            m.faceUvs1[f * 8 + c * 2] = uv.u;
            m.faceUvs1[f * 8 + c * 2 + 1] = uv.v;
        }
}

void LoadModel(ModelSet& set, const char* name) {
    std::string path = name;
    LowerCase(path);
    // A name without "data\" gets the models folder in front. Example: "crate.3df" becomes
    // "data\models\crate.cmf".
    if (!Contains(path, "data\\")) path = std::string("data\\models\\") + name;
    size_t cut = path.find(".3df");
    if (cut != std::string::npos) path = path.substr(0, cut) + ".cmf";
    LoadModelFile(set, path.c_str());
}

void LoadModelFile(ModelSet& set, const char* path) {
    // Models from an earlier load are released; scale stays 0 until the load completes.
    ReleaseModelSet(set);
    set.scale = 0;
    ModelFileState file;
    file.path = path;

    ChunkFile cf;
    if (!ChunkFileOpen(cf, path, "rb")) {
        AbnormalHalt("Error opening file: %s", path);
        return;
    }
    uint32_t id = 0, size = 0;
    // A file whose first chunk is not ChunkIdUbfc leaves the set empty.
    if (ChunkFileReadHeader(cf, id, size) != 4 || id != ChunkIdUbfc) return;

    while (ChunkFileReadHeader(cf, id, size) == 4) {
        bool ok = true;
        switch (id) {
        case kChunkHeader:
            ok = ReadBounded(cf, file.header, sizeof(file.header));
            break;
        case kChunkTextureCount:
            ok = ReadCount(cf, file.textureCount);
            // textureCount bounds the slot loop and the per-texture counts below, so a larger
            // count is fatal.
            if (file.textureCount > kMaxModelTextures) Damaged(path);
            break;
        case kChunkTextureNames:
            ok = ReadBounded(cf, file.textureNames, sizeof(file.textureNames));
            for (auto& n : file.textureNames) n[kModelTextureNameSize - 1] = 0;
            break;
        case kChunkObject: {
            // Objects past kMaxSetModels are fatal.
            if (set.modelCount >= kMaxSetModels) Damaged(path);
            Model* model = static_cast<Model*>(AllocCounted(sizeof(Model)));
            // Set before reading, because the object may never reach the faces chunk that would
            // reset them.
            model->renderHandle = -1;
            model->furTexture = -1;
            set.models[set.modelCount++] = model;
            ok = ReadModelObject(cf, *model, path);
            break;
        }
        default:
            ok = ChunkFileSkipPayload(cf);
            break;
        }
        if (!ok) Damaged(path);
    }
    if (ChunkFileFailed(cf)) Damaged(path);
    ChunkFileClose(cf);

    float scale;
    // Header word 4 holds the scale as a float; values outside 0.01..16, NaN included, become 1.
    std::memcpy(&scale, &file.header[4], 4);
    if (!(scale >= kMinScale && scale <= kMaxScale)) scale = 1.0f;

    std::string lower = path;
    LowerCase(lower);
    size_t models = lower.find("data\\models\\");
    // The procedure is looked up by the name after "data\models\" (12 characters), or by the whole
    // lowercased path. Example: "data\models\crate.cmf" looks up "crate.cmf".
    uint32_t procedure = FindProcedureQuietly(models == std::string::npos ? lower.c_str()
                                                                          : lower.c_str() + models + 12);

    uint32_t slots[kMaxModelTextures] = {};
    int32_t fur = -1;
    for (uint32_t t = 0; t < file.textureCount; ++t) {
        std::string textureName = std::string("data\\") + file.textureNames[t];
        slots[t] = uint32_t(LoadExtTexture(textureName.c_str()));
        // The last texture whose name contains "fur" becomes the fur texture.
        if (std::strstr(file.textureNames[t], "fur")) fur = int32_t(t);
    }

    for (uint32_t i = 0; i < set.modelCount; ++i) {
        Model& m = *set.models[i];
        if (!m.faces) {  // an object whose faces never came
            if (m.faceCount > kMaxModelFaces || m.vertexCount > kMaxModelVertices) Damaged(path);
            AllocModelArrays(m, true);
        }
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            // Each face's texture must index the file's slots; its face is counted for that
            // texture.
            if (m.faceTextures[f] >= kMaxModelTextures) {
                AbnormalHalt("Too many textures or faces not sorted");
                return;
            }
            ++m.textureFaceCounts[m.faceTextures[f]];
        }
        // Every model in the file shares its texture slots, fur texture, procedure and parameters.
        std::memcpy(m.textureSlots, slots, sizeof(slots));
        m.furTexture = fur;
        m.procedure = procedure;
        m.param1 = file.header[7];
        m.param2 = file.header[8];
        m.param3 = file.header[9];
        m.param4 = file.header[10];
        m.activeFaceCount = m.faceCount;
        m.textureCount = file.textureCount;
        PrepareModel(m, path);
    }
    set.scale = scale;
}
