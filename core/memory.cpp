#include "core/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/halt.h"

MemoryStats EngineMemory;

namespace {

// Each block carries its accounted size in a 16-byte prefix, which keeps the user part 16-byte
// aligned and makes the counters independent of the heap's rounding.
constexpr size_t BlockPrefix = 16;
constexpr size_t MinimumBlock = 1024;

unsigned char* BaseOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - BlockPrefix;
}

void SetBlockSize(unsigned char* base, size_t size) { std::memcpy(base, &size, sizeof size); }

void Count(std::atomic<uint32_t>& counter, size_t amount) {
    counter.fetch_add(uint32_t(amount), std::memory_order_relaxed);
}

void* AllocCounted(MemoryStats& stats, size_t size) {
    if (size > MemMaxBlockSize) return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(size + BlockPrefix));
    if (!base) return nullptr;
    SetBlockSize(base, size);
    std::memset(base + BlockPrefix, 0, size);
    Count(stats.bytesAllocated, size);
    Count(stats.allocCount, 1);
    return base + BlockPrefix;
}

} // namespace

uint32_t MemoryInUse(const MemoryStats& stats) {
    return stats.bytesAllocated.load(std::memory_order_relaxed) -
           stats.bytesFreed.load(std::memory_order_relaxed);
}

void* MemAlloc(MemoryStats& stats, size_t size) {
    return AllocCounted(stats, std::max(size, MinimumBlock));
}

void* MemAllocExact(MemoryStats& stats, size_t size) { return AllocCounted(stats, size); }

void MemFree(MemoryStats& stats, void* block) {
    if (!block) return;
    Count(stats.freeCount, 1);
    Count(stats.bytesFreed, MemBlockSize(block));
    std::free(BaseOf(block));
}

void* MemRealloc(MemoryStats& stats, void* block, size_t size) {
    if (!block) return MemAlloc(stats, size);
    if (size > MemMaxBlockSize) return nullptr;
    const size_t oldSize = MemBlockSize(block);
    auto* base = static_cast<unsigned char*>(std::realloc(BaseOf(block), size + BlockPrefix));
    if (!base) return nullptr;
    SetBlockSize(base, size);
    if (size > oldSize) std::memset(base + BlockPrefix + oldSize, 0, size - oldSize);
    Count(stats.bytesFreed, oldSize);
    Count(stats.bytesAllocated, size);
    Count(stats.reallocCount, 1);
    return base + BlockPrefix;
}

size_t MemBlockSize(const void* block) {
    if (!block) return 0;
    size_t size;
    std::memcpy(&size, BaseOf(block), sizeof size);
    return size;
}

void* AllocOrHalt(MemoryStats& stats, size_t size) {
    void* block = MemAlloc(stats, size);
    if (!block) AbnormalHalt("Memory allocation error");
    return block;
}

void* ReallocOrHalt(MemoryStats& stats, void* block, size_t size) {
    void* resized = MemRealloc(stats, block, size);
    if (!resized) AbnormalHalt("Memory ReAllocation error");
    return resized;
}

// ---------------------------------------------------------------------------------------------

namespace {

template <class T>
void Release(MemoryStats& stats, T*& array) {
    MemFree(stats, array);
    array = nullptr;
}

// (Re)allocates one array of `count` elements of `perElement` T's from stats, zero-filled, at
// least 1024 bytes. An array already present is released first, through the statistics it
// came from (`old`, or stats when the mesh had none).
template <class T>
void Allocate(MemoryStats* old, MemoryStats& stats, T*& array, uint32_t count,
              size_t perElement = 1) {
    if (array) Release(old ? *old : stats, array);
    array = static_cast<T*>(AllocOrHalt(stats, size_t(count) * perElement * sizeof(T)));
}

// Room of one array in elements of `elementBytes`; `room` keeps the smallest seen.
void Room(const void* array, size_t elementBytes, uint32_t& room, bool& any) {
    if (!array) return;
    const size_t n = MemBlockSize(array) / elementBytes;
    const uint32_t clipped = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
    room = any ? std::min(room, clipped) : clipped;
    any = true;
}

void CopyArray(void* to, const void* from, size_t bytes) {
    if (!to || !from) return;
    bytes = std::min({bytes, MemBlockSize(to), MemBlockSize(from)});
    std::memcpy(to, from, bytes);
}

} // namespace

void MeshInit(Mesh& mesh) { std::memset(&mesh, 0, sizeof mesh); }

void MeshAlloc(Mesh& mesh, MemoryStats& stats, uint32_t flags) {
    const uint32_t v = mesh.vertexCount, f = mesh.faceCount, e = mesh.edgeCount;
    MemoryStats* const old = mesh.memory;
    auto alloc = [&](auto*& array, uint32_t count, size_t perElement = 1) {
        Allocate(old, stats, array, count, perElement);
    };

    if (flags & MeshAllocPositions) alloc(mesh.positions, v);
    if (flags & MeshAllocVertexNormals) alloc(mesh.vertexNormals, v);
    if (flags & MeshAllocFaceNormals) alloc(mesh.faceNormals, f);
    if (flags & MeshAllocFaces) alloc(mesh.faces, f);
    if (flags & MeshAllocEdges) alloc(mesh.edges, e);
    if (flags & MeshAllocFaceFlags) alloc(mesh.faceFlags, f);
    if (flags & MeshAllocVertexFlags) alloc(mesh.vertexFlags, v);
    if (flags & MeshAllocEdgeFlags) alloc(mesh.edgeFlags, e);
    if (flags & MeshAllocFaceWordH) alloc(mesh.faceWordH, f);
    if (flags & MeshAllocFaceTripleB) alloc(mesh.faceTripleB, f, 3);
    if (flags & MeshAllocGroups) alloc(mesh.groups, mesh.groupCount);
    if (flags & MeshAllocFaceWordA) alloc(mesh.faceWordA, f);
    if (flags & MeshAllocFaceWordB) alloc(mesh.faceWordB, f);
    if (flags & MeshAllocFaceWordC) alloc(mesh.faceWordC, f);
    if (flags & MeshAllocFaceVec4) alloc(mesh.faceVec4, f, 4);
    if (flags & MeshAllocFaceWordD) alloc(mesh.faceWordD, f);
    if (flags & MeshAllocFaceWordE) alloc(mesh.faceWordE, f);
    if (flags & MeshAllocFaceWordF) alloc(mesh.faceWordF, f);
    if (flags & MeshAllocFaceWordG) alloc(mesh.faceWordG, f);
    if (flags & MeshAllocVertexGroups) alloc(mesh.vertexGroups, v);
    if (flags & MeshAllocFaceTripleA) alloc(mesh.faceTripleA, f, 3);
    alloc(mesh.faceTextureIndex, f);
    const int layers = (flags & MeshAllocFaces) ? 4 : 3;
    for (int i = 0; i < layers; ++i) {
        alloc(mesh.layerUvs[i], f, 8);
        alloc(mesh.layerValues[i], f);
    }
    mesh.memory = &stats;
}

void MeshFree(Mesh& mesh) {
    if (!mesh.memory) return;
    MemoryStats& stats = *mesh.memory;
    Release(stats, mesh.positions);
    Release(stats, mesh.vertexNormals);
    Release(stats, mesh.faceNormals);
    Release(stats, mesh.faces);
    Release(stats, mesh.faceFlags);
    Release(stats, mesh.vertexFlags);
    Release(stats, mesh.edgeFlags);
    Release(stats, mesh.edges);
    Release(stats, mesh.faceWordH);
    Release(stats, mesh.faceTripleB);
    Release(stats, mesh.faceWordA);
    Release(stats, mesh.faceWordB);
    Release(stats, mesh.faceWordC);
    Release(stats, mesh.faceVec4);
    Release(stats, mesh.vertexGroups);
    Release(stats, mesh.groups);
    Release(stats, mesh.faceTextureIndex);
    Release(stats, mesh.faceWordD);
    Release(stats, mesh.faceWordE);
    Release(stats, mesh.faceWordF);
    Release(stats, mesh.faceWordG);
    Release(stats, mesh.faceTripleA);
    // Layers are allocated from the first on; a layer's value array may outlive its UV array
    // only through outside code, so every slot is checked.
    for (int i = 0; i < MeshLayerCount; ++i) {
        Release(stats, mesh.layerUvs[i]);
        Release(stats, mesh.layerValues[i]);
    }
}

void MeshClearCounts(Mesh& mesh) {
    mesh.edgeCount = 0;
    mesh.faceCount = 0;
    mesh.vertexCount = 0;
    mesh.groupCount = 0;
}

void MeshCopyGeometry(Mesh& mesh, MemoryStats& stats, const Mesh& source) {
    MemoryStats* const old = mesh.memory;
    if (old) {
        Release(*old, mesh.positions);
        Release(*old, mesh.vertexNormals);
        Release(*old, mesh.faceNormals);
        Release(*old, mesh.faces);
        Release(*old, mesh.faceFlags);
        Release(*old, mesh.vertexFlags);
        Release(*old, mesh.edgeFlags);
        Release(*old, mesh.edges);
    }
    mesh.vertexCount = source.vertexCount;
    mesh.faceCount = source.faceCount;
    mesh.edgeCount = source.edgeCount;
    const uint32_t v = mesh.vertexCount, f = mesh.faceCount, e = mesh.edgeCount;
    Allocate(old, stats, mesh.positions, v);
    Allocate(old, stats, mesh.vertexNormals, v);
    Allocate(old, stats, mesh.faceNormals, f);
    Allocate(old, stats, mesh.faces, f);
    Allocate(old, stats, mesh.edges, e);
    Allocate(old, stats, mesh.faceFlags, f);
    Allocate(old, stats, mesh.vertexFlags, v);
    mesh.memory = &stats;
    CopyArray(mesh.positions, source.positions, size_t(v) * sizeof(Vec3));
    CopyArray(mesh.vertexNormals, source.vertexNormals, size_t(v) * sizeof(Vec3));
    CopyArray(mesh.faceNormals, source.faceNormals, size_t(f) * sizeof(Vec3));
    CopyArray(mesh.faces, source.faces, size_t(f) * sizeof(MeshFace));
    CopyArray(mesh.edges, source.edges, size_t(e) * sizeof(MeshEdge));
    CopyArray(mesh.faceFlags, source.faceFlags, size_t(f) * sizeof(uint32_t));
    CopyArray(mesh.vertexFlags, source.vertexFlags, size_t(v) * sizeof(uint32_t));
}

void MeshCopy(Mesh& mesh, MemoryStats& stats, const Mesh& source) {
    MeshFree(mesh);
    MeshCopyGeometry(mesh, stats, source);
    mesh.groupCount = source.groupCount;
    MeshAlloc(mesh, stats, MeshAllocGroups | MeshAllocVertexGroups);
    const size_t v = mesh.vertexCount, f = mesh.faceCount;
    CopyArray(mesh.vertexGroups, source.vertexGroups, v * sizeof(uint32_t));
    CopyArray(mesh.groups, source.groups, size_t(mesh.groupCount) * sizeof(MeshGroup));
    CopyArray(mesh.faceWordD, source.faceWordD, f * sizeof(uint32_t));
    CopyArray(mesh.faceWordE, source.faceWordE, f * sizeof(uint32_t));
    CopyArray(mesh.faceWordF, source.faceWordF, f * sizeof(uint32_t));
    CopyArray(mesh.faceWordG, source.faceWordG, f * sizeof(uint32_t));
}

uint32_t MeshVertexRoom(const Mesh& mesh) {
    uint32_t room = 0;
    bool any = false;
    Room(mesh.positions, sizeof(Vec3), room, any);
    Room(mesh.vertexNormals, sizeof(Vec3), room, any);
    Room(mesh.vertexFlags, sizeof(uint32_t), room, any);
    Room(mesh.vertexGroups, sizeof(uint32_t), room, any);
    return room;
}

uint32_t MeshFaceRoom(const Mesh& mesh) {
    uint32_t room = 0;
    bool any = false;
    Room(mesh.faces, sizeof(MeshFace), room, any);
    Room(mesh.faceNormals, sizeof(Vec3), room, any);
    Room(mesh.faceFlags, sizeof(uint32_t), room, any);
    for (int i = 0; i < MeshLayerCount; ++i) {
        Room(mesh.layerValues[i], sizeof(uint32_t), room, any);
        Room(mesh.layerUvs[i], 8 * sizeof(float), room, any);
    }
    Room(mesh.faceVec4, 4 * sizeof(float), room, any);
    for (const uint32_t* word : {mesh.faceWordA, mesh.faceWordB, mesh.faceWordC, mesh.faceWordD,
                                 mesh.faceWordE, mesh.faceWordF, mesh.faceWordG, mesh.faceWordH}) {
        Room(word, sizeof(uint32_t), room, any);
    }
    Room(mesh.faceTripleA, 3 * sizeof(uint32_t), room, any);
    Room(mesh.faceTripleB, 3 * sizeof(uint32_t), room, any);
    Room(mesh.faceTextureIndex, sizeof(uint16_t), room, any);
    return room;
}

uint32_t MeshEdgeRoom(const Mesh& mesh) {
    uint32_t room = 0;
    bool any = false;
    Room(mesh.edges, sizeof(MeshEdge), room, any);
    Room(mesh.edgeFlags, sizeof(uint32_t), room, any);
    return room;
}

uint32_t MeshAddVertex(Mesh& mesh, const Vec3& position) {
    if (!mesh.positions || mesh.vertexCount >= MeshVertexRoom(mesh)) return MeshNoIndex;
    mesh.positions[mesh.vertexCount] = position;
    return mesh.vertexCount++;
}

uint32_t MeshAddFace(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (!mesh.faces || mesh.faceCount >= MeshFaceRoom(mesh)) return MeshNoIndex;
    mesh.faces[mesh.faceCount] = MeshFace{{a, b, c, d}};
    return mesh.faceCount++;
}

uint32_t MeshAddEdge(Mesh& mesh, uint32_t a, uint32_t b, int32_t face1, int32_t face2) {
    if (!mesh.edges || mesh.edgeCount >= MeshEdgeRoom(mesh)) return MeshNoIndex;
    MeshEdge& edge = mesh.edges[mesh.edgeCount];
    edge.a = a;
    edge.b = b;
    edge.face1 = face1;
    edge.face2 = face2;
    return mesh.edgeCount++;
}

void MeshRemoveFace(Mesh& mesh, uint32_t face) {
    if (face >= mesh.faceCount) return;
    const uint32_t last = mesh.faceCount - 1;
    if (mesh.faces) mesh.faces[face] = mesh.faces[last];
    if (mesh.faceNormals) mesh.faceNormals[face] = mesh.faceNormals[last];
    if (mesh.faceFlags) mesh.faceFlags[face] = mesh.faceFlags[last];
    mesh.faceCount = last;
}
