// The counting allocator every variable-size engine payload comes from, and the editable
// polygon mesh record that the mesh operations, the boolean operation and the collision code
// work on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/vector_math.h"

// Allocation statistics. Memory in use is bytesAllocated - bytesFreed. The counters wrap as
// unsigned 32-bit values and are never reset. They are atomic (relaxed): allocation happens
// on the main thread and, for queued physics-body changes, on the thread that runs the
// physics step, so the counts stay exact whichever thread allocates.
struct MemoryStats {
    std::atomic<uint32_t> bytesAllocated{0};
    std::atomic<uint32_t> bytesFreed{0};
    std::atomic<uint32_t> allocCount{0};   // blocks handed out by MemAlloc
    std::atomic<uint32_t> freeCount{0};    // blocks given back
    std::atomic<uint32_t> reallocCount{0}; // successful resizes
};
static_assert(sizeof(MemoryStats) == 20);

// The program-wide statistics every engine allocation names; zero before main runs.
extern MemoryStats EngineMemory;

// bytesAllocated - bytesFreed, wrapping.
uint32_t MemoryInUse(const MemoryStats& stats);

// Largest block the allocator hands out; larger requests are refused like a heap failure, so
// sizes computed from damaged data fail cleanly and every block fits the 32-bit counters.
inline constexpr size_t MemMaxBlockSize = 0x7FFFFFFF;

// Blocks from these functions must be released with MemFree (or resized with MemRealloc), never
// with free(): each carries its accounted size in front of it. Blocks are 16-byte aligned.

// A new zero-filled block of max(size, 1024) bytes, or null when the heap refuses (counters
// untouched). Counts the block's size in bytesAllocated and one allocation.
void* MemAlloc(MemoryStats& stats, size_t size);
// Like MemAlloc without the 1024-byte minimum (tables sized exactly, such as a pair table).
void* MemAllocExact(MemoryStats& stats, size_t size);
// Null is ignored; otherwise counts one free and the block's size in bytesFreed, then releases.
void MemFree(MemoryStats& stats, void* block);
// A null block is served by MemAlloc. Otherwise resizes to exactly `size` bytes (no minimum);
// bytes beyond the old size are zero. On success counts the old size freed, the new size
// allocated and one resize. On failure returns null, the old block stays valid and nothing is
// counted.
void* MemRealloc(MemoryStats& stats, void* block, size_t size);
// The accounted size of a block from this allocator (0 for null).
size_t MemBlockSize(const void* block);

// For callers that cannot go on without the memory: a refusal halts the program through
// AbnormalHalt with "Memory allocation error" / "Memory ReAllocation error".
void* AllocOrHalt(MemoryStats& stats, size_t size);
void* ReallocOrHalt(MemoryStats& stats, void* block, size_t size);

// ---------------------------------------------------------------------------------------------
// Mesh record

// The normal is the normalised sum of the normals of the faces sharing the edge.
struct MeshEdge {
    Vec3 normal;
    uint32_t a;     // first end vertex
    uint32_t b;     // second end vertex
    int32_t face1;  // the face that created the edge
    int32_t face2;  // the second face, -1 while there is none
};
static_assert(sizeof(MeshEdge) == 28);

// Four corner indices into positions. A triangle repeats its third corner (corner 3 ==
// corner 2); faceFlags bit 0 tells the kinds apart. The face normal is
// normalise((c2 - c0) x (c1 - c0)): corners run clockwise seen from the side the normal faces.
struct MeshFace {
    uint32_t corner[4];
};
static_assert(sizeof(MeshFace) == 16);

// The three group words of a model object, kept for the simulation and not interpreted here.
struct MeshGroup {
    uint32_t words[3];
};
static_assert(sizeof(MeshGroup) == 12);

inline constexpr int MeshLayerCount = 8;
inline constexpr uint32_t MeshFaceQuad = 0x1;  // faceFlags bit 0

// A mesh owns its arrays, allocated for the counts it held at allocation through `memory`. A
// null pointer means the array is not allocated. Indices stored in faces and edges stay below
// the matching count; an edge's face1 is a valid face and face2 is -1 or a valid face.
//
// Filling incrementally: set the counts to the wanted capacities, MeshAlloc, MeshClearCounts,
// then add with MeshAddVertex / MeshAddFace / MeshAddEdge. The adders check the room of the
// arrays and refuse (MeshNoIndex) instead of writing past them.
//
// Every array must come from MemAlloc/MemRealloc on `memory`: the room of an array is read from
// its block, so code that resizes an array keeps the checks right without further bookkeeping.
struct Mesh {
    uint32_t edgeCount;
    uint32_t faceCount;
    uint32_t vertexCount;
    MeshEdge* edges;
    MeshFace* faces;
    Vec3* positions;
    Vec3* faceNormals;
    Vec3* vertexNormals;
    uint32_t* faceFlags;    // bit 0: quad
    uint32_t* vertexFlags;  // working marks of the mesh algorithms
    uint32_t* edgeFlags;    // working marks of the mesh algorithms
    MemoryStats* memory;    // where the arrays came from; null until the first allocation
    uint32_t groupCount;
    MeshGroup* groups;
    uint32_t* vertexGroups;                // per vertex: its group (model object)
    uint32_t* layerValues[MeshLayerCount]; // per texture layer, one word per face
    float* layerUvs[MeshLayerCount];       // per layer, per face: u of corners 0-3, then v 0-3
    float* faceVec4;                       // four floats per face
    uint32_t* faceWordA;
    uint32_t* faceWordB;
    uint32_t* faceWordC;
    uint32_t* faceWordD;  // the collision code keeps a per-face value here
    uint32_t* faceWordE;
    uint32_t* faceWordF;
    uint32_t* faceWordG;
    uint32_t* faceTripleA;  // three words per face (the boolean operation: one word per edge)
    uint32_t* faceWordH;
    uint32_t* faceTripleB;  // three words per face
    uint16_t* faceTextureIndex;  // per face: texture index 0-7 in the model it came from
};

// MeshAlloc selection bits (V, F, E, G: the counts at allocation).
enum MeshAllocFlags : uint32_t {
    MeshAllocFaces = 0x1,           // faces, F; also selects four texture layers instead of three
    MeshAllocEdges = 0x2,           // edges, E
    MeshAllocPositions = 0x4,       // V
    MeshAllocFaceNormals = 0x8,     // F
    MeshAllocVertexNormals = 0x10,  // V
    MeshAllocFaceFlags = 0x20,      // F
    MeshAllocVertexFlags = 0x40,    // V
    MeshAllocEdgeFlags = 0x80,      // E
    MeshAllocVertexGroups = 0x100,  // V
    MeshAllocFaceTripleA = 0x400,   // F
    MeshAllocFaceWordA = 0x800,
    MeshAllocFaceWordB = 0x1000,
    MeshAllocFaceWordC = 0x2000,
    MeshAllocFaceWordD = 0x4000,
    MeshAllocFaceWordE = 0x8000,
    MeshAllocFaceWordF = 0x10000,
    MeshAllocFaceWordG = 0x20000,
    MeshAllocFaceVec4 = 0x40000,
    MeshAllocFaceWordH = 0x100000,
    MeshAllocFaceTripleB = 0x200000,
    MeshAllocGroups = 0x400000,     // G
    MeshAllocBasic = 0x7F,          // the basic geometry without edgeFlags
};

// The count an array of the mesh holds elements for.
enum class MeshSpan : uint8_t { Vertices, Faces, Edges, Groups };

// The one list of the mesh's arrays: for each, visit(span, perElement, select, array...)
// with `span` the count it is sized by, `perElement` the T's per vertex, face, edge or group,
// `select` the MeshAlloc bit that selects it (0 for faceTextureIndex and the texture layers,
// which MeshAlloc always makes) and then that array of every mesh given, as the pointer
// member itself (assignable through a non-const mesh). The layers come last, only the first
// `layers` of them.
template <class Visit, class... Meshes>
void ForEachMeshArray(Visit&& visit, int layers, Meshes&... mesh) {
    visit(MeshSpan::Vertices, 1, MeshAllocPositions, mesh.positions...);
    visit(MeshSpan::Vertices, 1, MeshAllocVertexNormals, mesh.vertexNormals...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceNormals, mesh.faceNormals...);
    visit(MeshSpan::Faces, 1, MeshAllocFaces, mesh.faces...);
    visit(MeshSpan::Edges, 1, MeshAllocEdges, mesh.edges...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceFlags, mesh.faceFlags...);
    visit(MeshSpan::Vertices, 1, MeshAllocVertexFlags, mesh.vertexFlags...);
    visit(MeshSpan::Edges, 1, MeshAllocEdgeFlags, mesh.edgeFlags...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordH, mesh.faceWordH...);
    visit(MeshSpan::Faces, 3, MeshAllocFaceTripleB, mesh.faceTripleB...);
    visit(MeshSpan::Groups, 1, MeshAllocGroups, mesh.groups...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordA, mesh.faceWordA...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordB, mesh.faceWordB...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordC, mesh.faceWordC...);
    visit(MeshSpan::Faces, 4, MeshAllocFaceVec4, mesh.faceVec4...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordD, mesh.faceWordD...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordE, mesh.faceWordE...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordF, mesh.faceWordF...);
    visit(MeshSpan::Faces, 1, MeshAllocFaceWordG, mesh.faceWordG...);
    visit(MeshSpan::Vertices, 1, MeshAllocVertexGroups, mesh.vertexGroups...);
    visit(MeshSpan::Faces, 3, MeshAllocFaceTripleA, mesh.faceTripleA...);
    visit(MeshSpan::Faces, 1, 0u, mesh.faceTextureIndex...);
    for (int i = 0; i < layers; ++i) {
        visit(MeshSpan::Faces, 8, 0u, mesh.layerUvs[i]...);
        visit(MeshSpan::Faces, 1, 0u, mesh.layerValues[i]...);
    }
}

// Returned by the adders when the arrays have no room for another element.
inline constexpr uint32_t MeshNoIndex = 0xFFFFFFFFu;

void MeshInit(Mesh& mesh);  // zeroes every count and pointer
// Records &stats in memory and allocates the arrays the flags select for the current counts,
// plus faceTextureIndex and the texture layers (four when MeshAllocFaces is set, else three).
// Every array is zero-filled and at least 1024 bytes. An array that is already allocated is
// released first. Bits 24 to 27 and the unused bits allocate nothing. A refusal halts with
// "Memory allocation error".
void MeshAlloc(Mesh& mesh, MemoryStats& stats, uint32_t flags);
// Releases every array through memory and clears the pointers; counts stay. Does nothing when
// memory is null, and nothing twice.
void MeshFree(Mesh& mesh);
// Counts (edges, faces, vertices, groups) to 0; the arrays and their contents stay.
void MeshClearCounts(Mesh& mesh);
// Releases this mesh's basic arrays and edgeFlags through memory, takes the three counts and
// allocates positions, vertexNormals, faceNormals, faces, edges, faceFlags and vertexFlags
// (not edgeFlags) from stats, zero-filled.
void MeshRenewGeometry(Mesh& mesh, MemoryStats& stats, uint32_t vertices, uint32_t faces, uint32_t edges);
// MeshRenewGeometry with the source's three counts, then copies each basic array the source
// has.
void MeshCopyGeometry(Mesh& mesh, MemoryStats& stats, const Mesh& source);
// MeshFree, MeshCopyGeometry, the source's groupCount, MeshAlloc(0x400100), then copies
// vertexGroups, groups and, where both meshes have them, faceWordD to faceWordG. Texture
// layers, faceTextureIndex and faceTripleA of the copy are fresh zeroed arrays.
void MeshCopy(Mesh& mesh, MemoryStats& stats, const Mesh& source);

// Elements every allocated array of that kind has room for (0 when none is allocated).
uint32_t MeshVertexRoom(const Mesh& mesh);
uint32_t MeshFaceRoom(const Mesh& mesh);
uint32_t MeshEdgeRoom(const Mesh& mesh);

// Each stores at index count and returns it, then increments the count; MeshNoIndex (nothing
// written) when the arrays are full. A triangle passes d == c. MeshAddEdge leaves the normal.
uint32_t MeshAddVertex(Mesh& mesh, const Vec3& position);
uint32_t MeshAddFace(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t MeshAddEdge(Mesh& mesh, uint32_t a, uint32_t b, int32_t face1, int32_t face2);
// Moves the last face's corners, normal and flags word into the slot and decrements faceCount;
// references to the moved face are the caller's to mend. A face at or past the count is ignored.
void MeshRemoveFace(Mesh& mesh, uint32_t face);
