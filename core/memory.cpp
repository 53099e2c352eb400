/*
 * Counts heap use: each block carries its accounted size in a hidden prefix, so frees and
 * reallocations adjust the MemoryStats counters by exactly what was recorded. The counters are
 * atomics updated with relaxed ordering, so they give totals, not ordering between threads. The
 * mesh helpers allocate, copy, size-check and release a Mesh's arrays through ForEachMeshArray
 * visitors. mesh.memory records which statistics the arrays came from, so later releases return
 * them to the same ones. A Mesh must start zeroed by MeshInit so its pointers and mesh.memory
 * begin null.
 */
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
// MemAlloc raises smaller requests to this size: MemAlloc(stats, 10) accounts 1024 bytes, while
// MemAllocExact accounts 10.
constexpr size_t MinimumBlock = 1024;

// Only valid for pointers returned by AllocCounted or MemRealloc, which sit BlockPrefix bytes past
// the heap block.
unsigned char* BaseOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - BlockPrefix;
}

// memcpy writes the size without alignment or aliasing concerns; a size_t fits in the 16-byte
// prefix.
void SetBlockSize(unsigned char* base, size_t size) { std::memcpy(base, &size, sizeof size); }

void Count(std::atomic<uint32_t>& counter, size_t amount) {
    // The counters are 32-bit and wrap; the unsigned subtraction in MemoryInUse still gives the
    // right figure after a wrap, as long as the real amount in use fits in 32 bits.
    counter.fetch_add(uint32_t(amount), std::memory_order_relaxed);
}

void* AllocCounted(MemoryStats& stats, size_t size) {
    // An oversized request returns null before anything is allocated or counted.
    if (size > MemMaxBlockSize) return nullptr;
    // calloc hands out fresh pages from the system untouched (they are zero already), so a
    // large block costs its page faults only where it is used, not all at once here.
    auto* base = static_cast<unsigned char*>(std::calloc(1, size + BlockPrefix));
    if (!base) return nullptr;
    SetBlockSize(base, size);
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
    // The size is read from the prefix before the block is freed.
    Count(stats.bytesFreed, MemBlockSize(block));
    std::free(BaseOf(block));
}

void* MemRealloc(MemoryStats& stats, void* block, size_t size) {
    // A null block goes through MemAlloc and gets the 1024-byte minimum; resizing an existing
    // block uses the exact size.
    if (!block) return MemAlloc(stats, size);
    if (size > MemMaxBlockSize) return nullptr;
    // Read before realloc, which may move the block and release the old memory.
    const size_t oldSize = MemBlockSize(block);
    auto* base = static_cast<unsigned char*>(std::realloc(BaseOf(block), size + BlockPrefix));
    // On failure the old block and the counters stay as they were.
    if (!base) return nullptr;
    SetBlockSize(base, size);
    // The new tail is zeroed so grown blocks read as zero like calloc'd ones: growing 1024 to 1500
    // clears bytes 1024 to 1499.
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
    // Nulling the pointer makes a second Release a no-op, since MemFree ignores null.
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
    // The size is computed in size_t so the product cannot overflow 32 bits; a count of 0 still
    // gets a 1024-byte block through MemAlloc.
    array = static_cast<T*>(AllocOrHalt(stats, size_t(count) * perElement * sizeof(T)));
}

uint32_t SpanCount(const Mesh& mesh, MeshSpan span) {
    switch (span) {
    case MeshSpan::Vertices: return mesh.vertexCount;
    case MeshSpan::Faces: return mesh.faceCount;
    case MeshSpan::Edges: return mesh.edgeCount;
    case MeshSpan::Groups: return mesh.groupCount;
    }
    return 0;
}

// The smallest room, in elements, of the allocated arrays sized by `span`.
uint32_t Room(const Mesh& mesh, MeshSpan span) {
    uint32_t room = 0;
    bool any = false;
    auto smallest = [&](MeshSpan of, size_t perElement, uint32_t, const auto* array) {
        if (of != span || !array) return;
        // Blocks can be larger than the count needs (the 1024-byte minimum), so the room is at
        // least the count: a 1024-byte block of 16-byte elements gives 64.
        const size_t n = MemBlockSize(array) / (perElement * sizeof *array);
        const uint32_t clipped = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
        // The smallest room over every array of the span, so adding within it overruns none of
        // them; with no such array allocated it stays 0.
        room = any ? std::min(room, clipped) : clipped;
        any = true;
    };
    ForEachMeshArray(smallest, MeshLayerCount, mesh);
    return room;
}

// Copies the arrays `selected` picks, for the mesh's counts, where both meshes have them.
void CopyArrays(Mesh& mesh, const Mesh& source, uint32_t selected) {
    auto copy = [&](MeshSpan span, size_t perElement, uint32_t select, auto* to, const auto* from) {
        if (!(select & selected) || !to || !from) return;
        const size_t bytes = size_t(SpanCount(mesh, span)) * perElement * sizeof *to;
        // Clipping to both block sizes keeps a short source or destination from being overrun.
        std::memcpy(to, from, std::min({bytes, MemBlockSize(to), MemBlockSize(from)}));
    };
    ForEachMeshArray(copy, 0, mesh, source);
}

} // namespace

void MeshInit(Mesh& mesh) { std::memset(&mesh, 0, sizeof mesh); }

void MeshAlloc(Mesh& mesh, MemoryStats& stats, uint32_t flags) {
    MemoryStats* const old = mesh.memory;
    const int layers = (flags & MeshAllocFaces) ? 4 : 3;
    auto allocate = [&](MeshSpan span, size_t perElement, uint32_t select, auto*& array) {
        // Arrays with a select of 0 are always (re)allocated, others only when their flag is in
        // flags; Allocate replaces any existing array with a fresh zeroed one, so the old contents
        // are lost.
        if (select == 0 || (flags & select)) Allocate(old, stats, array, SpanCount(mesh, span), perElement);
    };
    ForEachMeshArray(allocate, layers, mesh);
    // Set only afterwards so the releases above use the statistics the old arrays came from.
    mesh.memory = &stats;
}

// Every layer slot is released, not only the ones MeshAlloc makes: a layer's value array may
// outlive its UV array through outside code.
void MeshFree(Mesh& mesh) {
    // A mesh never allocated has nothing to release; the pointers are nulled, while mesh.memory
    // and the counts are left as they are.
    if (!mesh.memory) return;
    MemoryStats& stats = *mesh.memory;
    auto release = [&](MeshSpan, size_t, uint32_t, auto*& array) { Release(stats, array); };
    ForEachMeshArray(release, MeshLayerCount, mesh);
}

void MeshClearCounts(Mesh& mesh) {
    mesh.edgeCount = 0;
    mesh.faceCount = 0;
    mesh.vertexCount = 0;
    mesh.groupCount = 0;
}

void MeshRenewGeometry(Mesh& mesh, MemoryStats& stats, uint32_t vertices, uint32_t faces, uint32_t edges) {
    MemoryStats* const old = mesh.memory;
    auto release = [&](MeshSpan, size_t, uint32_t select, auto*& array) {
        if (select & (MeshAllocBasic | MeshAllocEdgeFlags)) Release(*old, array);
    };
    // The release step runs only when the mesh has statistics; it drops the edge-flag arrays too,
    // and these are not allocated again below.
    if (old) ForEachMeshArray(release, 0, mesh);
    mesh.vertexCount = vertices;
    mesh.faceCount = faces;
    mesh.edgeCount = edges;
    auto allocate = [&](MeshSpan span, size_t perElement, uint32_t select, auto*& array) {
        if (select & MeshAllocBasic) Allocate(old, stats, array, SpanCount(mesh, span), perElement);
    };
    // The basic arrays are null after the release, so Allocate makes fresh zeroed ones sized by
    // the new counts.
    ForEachMeshArray(allocate, 0, mesh);
    mesh.memory = &stats;
}

void MeshCopyGeometry(Mesh& mesh, MemoryStats& stats, const Mesh& source) {
    MeshRenewGeometry(mesh, stats, source.vertexCount, source.faceCount, source.edgeCount);
    CopyArrays(mesh, source, MeshAllocBasic);
}

void MeshCopy(Mesh& mesh, MemoryStats& stats, const Mesh& source) {
    // Releasing first frees every array through the mesh's own statistics before the new ones come
    // from stats.
    MeshFree(mesh);
    MeshCopyGeometry(mesh, stats, source);
    // Set before MeshAlloc so the group arrays are sized by the source's group count.
    mesh.groupCount = source.groupCount;
    MeshAlloc(mesh, stats, MeshAllocGroups | MeshAllocVertexGroups);
    // Arrays missing on either mesh are skipped.
    CopyArrays(mesh, source,
               MeshAllocVertexGroups | MeshAllocGroups | MeshAllocFaceWordD | MeshAllocFaceWordE |
                   MeshAllocFaceWordF | MeshAllocFaceWordG);
}

uint32_t MeshVertexRoom(const Mesh& mesh) { return Room(mesh, MeshSpan::Vertices); }
uint32_t MeshFaceRoom(const Mesh& mesh) { return Room(mesh, MeshSpan::Faces); }
uint32_t MeshEdgeRoom(const Mesh& mesh) { return Room(mesh, MeshSpan::Edges); }

uint32_t MeshAddVertex(Mesh& mesh, const Vec3& position) {
    if (!mesh.positions || mesh.vertexCount >= MeshVertexRoom(mesh)) return MeshNoIndex;
    mesh.positions[mesh.vertexCount] = position;
    // Returns the index the vertex was stored at: with 5 vertices it is written to slot 5, 5 is
    // returned and the count becomes 6.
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

// Removal moves the last face's entries in faces, faceNormals and faceFlags into the freed slot:
// with 4 faces, removing face 1 moves face 3 to slot 1 and leaves 3 faces. References to the old
// last index must then point at the removed index.
void MeshRemoveFace(Mesh& mesh, uint32_t face) {
    if (face >= mesh.faceCount) return;
    const uint32_t last = mesh.faceCount - 1;
    if (mesh.faces) mesh.faces[face] = mesh.faces[last];
    if (mesh.faceNormals) mesh.faceNormals[face] = mesh.faceNormals[last];
    if (mesh.faceFlags) mesh.faceFlags[face] = mesh.faceFlags[last];
    mesh.faceCount = last;
}
