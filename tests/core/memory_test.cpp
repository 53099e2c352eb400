/*
 * Tests for a counting allocator and for the Mesh array set built on it. MemAlloc is expected to
 * round small requests up to a zeroed, 16-byte-aligned block of 1024 bytes. MemAllocExact and
 * resizes count exactly what was asked. Each call updates 32-bit counters in a MemoryStats, and
 * MemoryInUse must return to zero once every block is freed. The Mesh tests check which arrays
 * MeshAlloc creates for a flag word, and that MeshFree and MeshCopy release what they replace.
 * They also check that MeshAddVertex, MeshAddFace and MeshAddEdge refuse with MeshNoIndex once the
 * allocated blocks are full.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "support/test_support.h"

namespace {

// Scans byte by byte and stops at the first nonzero byte; a size of zero gives true.
bool AllZero(const void* block, size_t size) {
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (p[i]) return false;
    return true;
}

// Copies the five counters so that a later snapshot can be compared with this one after more calls
// on the same stats.
struct Counts {
    uint32_t allocated, freed, allocs, frees, reallocs;
    explicit Counts(const MemoryStats& s)
        : allocated(s.bytesAllocated), freed(s.bytesFreed), allocs(s.allocCount),
          frees(s.freeCount), reallocs(s.reallocCount) {}
};

TEST(MemAlloc, SmallRequestsGetAZeroedBlockOf1024Bytes) {
    // A size of 0 must still give a real block, and 1024 is the boundary where no rounding
    // happens.
    for (size_t size : {size_t(0), size_t(1), size_t(1024)}) {
        MemoryStats stats;
        void* block = MemAlloc(stats, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(MemBlockSize(block), 1024u);
        EXPECT_TRUE(AllZero(block, 1024));
        EXPECT_EQ(uintptr_t(block) % 16, 0u);
        EXPECT_EQ(stats.bytesAllocated, 1024u);
        EXPECT_EQ(stats.allocCount, 1u);
        MemFree(stats, block);
        EXPECT_EQ(stats.bytesFreed, 1024u);
        EXPECT_EQ(stats.freeCount, 1u);
        EXPECT_EQ(MemoryInUse(stats), 0u);
    }
    MemoryStats stats;
    // The exact variant skips the 1024-byte floor: 10 bytes asked gives a block size of 10 and 10
    // bytes counted.
    void* exact = MemAllocExact(stats, 10);
    EXPECT_EQ(MemBlockSize(exact), 10u);
    EXPECT_EQ(stats.bytesAllocated, 10u);
    MemFree(stats, exact);
}

// A block the heap hands out again after a free, small or large, is zero all the same.
TEST(MemAlloc, BlocksReusedAfterAFreeAreZeroedAgain) {
    // Both sizes lie above the 1024-byte floor: 2000 bytes and 3 << 20 = 3145728 bytes. The 0xA5
    // fill makes any stale byte in a reused block fail AllZero.
    for (size_t size : {size_t(2000), size_t(3) << 20}) {
        MemoryStats stats;
        auto* first = static_cast<unsigned char*>(MemAlloc(stats, size));
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xA5, size);
        MemFree(stats, first);
        auto* second = static_cast<unsigned char*>(MemAlloc(stats, size));
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(AllZero(second, size)) << size;
        MemFree(stats, second);
    }
}

TEST(MemFree, NullChangesNoCounter) {
    MemoryStats stats;
    MemFree(stats, nullptr);
    EXPECT_EQ(stats.freeCount, 0u);
    EXPECT_EQ(stats.bytesFreed, 0u);
}

TEST(MemRealloc, NullIsAnAllocationAndResizesCountOldAndNewSizes) {
    MemoryStats stats;
    // A null old pointer turns MemRealloc into a plain allocation, so it gets the 1024 floor and
    // counts under allocCount, not reallocCount.
    void* block = MemRealloc(stats, nullptr, 10);
    EXPECT_EQ(MemBlockSize(block), 1024u);
    EXPECT_EQ(stats.allocCount, 1u);
    EXPECT_EQ(stats.reallocCount, 0u);
    MemFree(stats, block);

    MemoryStats s2;
    auto* big = static_cast<unsigned char*>(MemAlloc(s2, 4096));
    big[99] = 7;
    auto* small = static_cast<unsigned char*>(MemRealloc(s2, big, 100));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(s2.bytesFreed, 4096u);
    // A resize frees the old size and allocates the new one exactly: 4096 + 100 = 4196, with no
    // rounding to 1024. allocCount stays 1 because the resize counts only under reallocCount.
    EXPECT_EQ(s2.bytesAllocated, 4096u + 100u);
    EXPECT_EQ(s2.reallocCount, 1u);
    EXPECT_EQ(s2.allocCount, 1u);
    EXPECT_EQ(small[99], 7);
    small[0] = 1;
    // Growing from 100 to 300 keeps the first 100 bytes and zeroes bytes 100 to 299.
    auto* grown = static_cast<unsigned char*>(MemRealloc(s2, small, 300));
    EXPECT_EQ(grown[0], 1);
    EXPECT_EQ(grown[99], 7);
    EXPECT_TRUE(AllZero(grown + 100, 200));  // the grown part is zero
    MemFree(s2, grown);
    EXPECT_EQ(MemoryInUse(s2), 0u);
}

TEST(MemAlloc, RefusalsCountNothingAndKeepTheOldBlock) {
    MemoryStats stats;
    EXPECT_EQ(MemAlloc(stats, MemMaxBlockSize + 1), nullptr);
    EXPECT_EQ(MemAllocExact(stats, size_t(-1)), nullptr);
    void* block = MemAlloc(stats, 64);
    static_cast<char*>(block)[5] = 'k';
    // The snapshot is taken after the 64-byte block, so only the refused resize is compared.
    const Counts before(stats);
    // A refused resize returns null and leaves the old block and its contents in place.
    EXPECT_EQ(MemRealloc(stats, block, MemMaxBlockSize + 1), nullptr);
    EXPECT_EQ(static_cast<char*>(block)[5], 'k');
    const Counts after(stats);
    EXPECT_EQ(after.allocated, before.allocated);
    EXPECT_EQ(after.freed, before.freed);
    EXPECT_EQ(after.reallocs, before.reallocs);
    EXPECT_EQ(after.allocs, 1u);

    // Unlike the plain calls, the OrHalt variants are expected to halt with these messages when
    // refused.
    EXPECT_HALT(AllocOrHalt(stats, MemMaxBlockSize + 1), "Memory allocation error");
    EXPECT_HALT(ReallocOrHalt(stats, block, MemMaxBlockSize + 1), "Memory ReAllocation error");
    MemFree(stats, block);
    EXPECT_EQ(MemoryInUse(stats), 0u);
}

TEST(MemoryStats, CountersWrapAsUnsigned32Bit) {
    MemoryStats stats;
    stats.bytesAllocated = 0xFFFFFF00u;
    stats.bytesFreed = 0xFFFFFF00u;
    void* block = MemAlloc(stats, 0);
    // 0xFFFFFF00 + 0x400 wraps past 2^32 to 0x300. MemoryInUse then gives 0x300 - 0xFFFFFF00 mod
    // 2^32 = 0x400, which is 1024.
    EXPECT_EQ(stats.bytesAllocated, 0x300u);
    EXPECT_EQ(MemoryInUse(stats), 1024u);
    MemFree(stats, block);
    EXPECT_EQ(MemoryInUse(stats), 0u);
}

TEST(MemoryStats, CountsStayExactAcrossThreads) {
    MemoryStats stats;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stats] {
            // Four threads each do 2000 alloc/free pairs, so 8000 of each. Each 8-byte request
            // counts 1024 bytes, giving 8192000, which still fits in 32 bits.
            for (int i = 0; i < 2000; ++i) MemFree(stats, MemAlloc(stats, 8));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(stats.allocCount, 8000u);
    EXPECT_EQ(stats.freeCount, 8000u);
    EXPECT_EQ(stats.bytesAllocated, 8000u * 1024u);
    EXPECT_EQ(MemoryInUse(stats), 0u);
}

// ---------------------------------------------------------------------------------------------

int LayerPairs(const Mesh& mesh) {
    // Counts the leading layers that have both a UV array and a value array, stopping at the first
    // gap or at MeshLayerCount.
    int n = 0;
    while (n < MeshLayerCount && mesh.layerUvs[n] && mesh.layerValues[n]) ++n;
    return n;
}

TEST(Mesh, AllocationAndReleaseBalanceTheCounters) {
    // EngineMemory is shared with the rest of the program, so only differences from these start
    // values are checked.
    const uint32_t startInUse = MemoryInUse(EngineMemory);
    const Counts start(EngineMemory);
    Mesh mesh;
    MeshInit(mesh);
    mesh.vertexCount = 500;
    mesh.faceCount = 300;
    mesh.edgeCount = 900;
    mesh.groupCount = 2;
    MeshAlloc(mesh, EngineMemory, 0x10005FF);
    EXPECT_EQ(mesh.memory, &EngineMemory);
    EXPECT_NE(mesh.faceTripleA, nullptr);
    EXPECT_NE(mesh.vertexGroups, nullptr);
    // This flag word allocates vertexGroups but not groups, even with groupCount set to 2.
    EXPECT_EQ(mesh.groups, nullptr);
    EXPECT_EQ(MemBlockSize(mesh.edges), 900 * sizeof(MeshEdge));
    // The UV block takes 32 bytes a face per layer, so 300 faces need 9600 bytes.
    EXPECT_EQ(MemBlockSize(mesh.layerUvs[0]), 300 * 32u);
    EXPECT_GT(MemoryInUse(EngineMemory), startInUse);

    MeshFree(mesh);
    EXPECT_EQ(MemoryInUse(EngineMemory), startInUse);
    const Counts end(EngineMemory);
    EXPECT_EQ(end.allocs - start.allocs, end.frees - start.frees);
    EXPECT_EQ(mesh.positions, nullptr);
    EXPECT_EQ(mesh.layerUvs[0], nullptr);
    // MeshFree nulls the array pointers but leaves the element counts set.
    EXPECT_EQ(mesh.vertexCount, 500u);  // counts stay

    // The pointers are already null, so a second free counts no frees; the same holds for a mesh
    // that was never allocated.
    MeshFree(mesh);  // a second release releases nothing
    EXPECT_EQ(Counts(EngineMemory).frees, end.frees);

    Mesh never;
    MeshInit(never);
    MeshFree(never);
    EXPECT_EQ(Counts(EngineMemory).frees, end.frees);
}

TEST(Mesh, EmptyCountsStillGiveValidBlocksAndTheLayerCountFollowsBit1) {
    struct Case {
        uint32_t flags;
        int layers;
        uint32_t arrays;  // blocks in all
    } cases[] = {{0x7F, 4, 7 + 1 + 8}, {0x7E, 3, 6 + 1 + 6}, {0x0, 3, 1 + 6}};
    for (const Case& c : cases) {
        MemoryStats stats;
        Mesh mesh;
        MeshInit(mesh);
        MeshAlloc(mesh, stats, c.flags);
        EXPECT_EQ(LayerPairs(mesh), c.layers) << c.flags;
        EXPECT_EQ(stats.allocCount, c.arrays) << c.flags;
        EXPECT_EQ(stats.bytesAllocated, c.arrays * 1024u) << c.flags;
        EXPECT_EQ(MemBlockSize(mesh.faceTextureIndex), 1024u);
        // Positions exist only when bit 0x4 is set, so their contents are checked only then.
        if (c.flags & 0x4) {
            EXPECT_TRUE(AllZero(mesh.positions, 1024));
        }
        EXPECT_EQ(mesh.edgeFlags, nullptr);
        MeshFree(mesh);
        EXPECT_EQ(MemoryInUse(stats), 0u);
    }
}

TEST(Mesh, ReallocatingOverExistingArraysReleasesThemFirst) {
    MemoryStats stats;
    Mesh mesh;
    MeshInit(mesh);
    mesh.vertexCount = 10;
    MeshAlloc(mesh, stats, 0x7F);
    // The second MeshAlloc runs over live arrays, and the balanced counts at the end show it freed
    // them first.
    mesh.vertexCount = 400;
    MeshAlloc(mesh, stats, 0x7F);
    // 400 positions is 4800 bytes, above the 1024 floor, so the block is sized exactly.
    EXPECT_EQ(MemBlockSize(mesh.positions), 400 * sizeof(Vec3));
    MeshFree(mesh);
    EXPECT_EQ(MemoryInUse(stats), 0u);
    EXPECT_EQ(stats.allocCount, stats.freeCount);
}

TEST(Mesh, FillingByTheCapacityConvention) {
    MemoryStats stats;
    Mesh mesh;
    MeshInit(mesh);
    mesh.vertexCount = 200;
    mesh.faceCount = 10;
    mesh.edgeCount = 100;
    MeshAlloc(mesh, stats, 0x7F);
    mesh.positions[0] = Vec3{9, 9, 9};
    // Only the counts go back to zero; array contents stay for the adders to overwrite.
    MeshClearCounts(mesh);
    EXPECT_EQ(mesh.positions[0].x, 9.0f);  // contents stay

    EXPECT_EQ(MeshAddVertex(mesh, Vec3{1, 2, 3}), 0u);
    EXPECT_EQ(mesh.positions[0].y, 2.0f);
    EXPECT_EQ(MeshAddFace(mesh, 0, 1, 2, 2), 0u);
    EXPECT_EQ(MeshAddFace(mesh, 2, 1, 3, 4), 1u);
    EXPECT_EQ(mesh.faces[1].corner[3], 4u);
    mesh.edges[0].normal = Vec3{0, 1, 0};
    EXPECT_EQ(MeshAddEdge(mesh, 0, 1, 0, -1), 0u);
    EXPECT_EQ(mesh.edges[0].face2, -1);
    EXPECT_EQ(mesh.edges[0].normal.y, 1.0f);  // not written by the adder

    // Room is what every array of the kind holds: 200 positions (2400 bytes) here.
    EXPECT_EQ(MeshVertexRoom(mesh), 200u);
    while (mesh.vertexCount < 200) ASSERT_NE(MeshAddVertex(mesh, Vec3{}), MeshNoIndex);
    // At 200 vertices the positions block is full, so the adder refuses and leaves the count
    // unchanged.
    EXPECT_EQ(MeshAddVertex(mesh, Vec3{}), MeshNoIndex);
    EXPECT_EQ(mesh.vertexCount, 200u);
    const uint32_t faceRoom = MeshFaceRoom(mesh);
    EXPECT_EQ(faceRoom, 1024u / 32u);  // 10 faces asked; a layer's UV block of 1024 bytes holds 32
    while (mesh.faceCount < faceRoom) ASSERT_NE(MeshAddFace(mesh, 0, 0, 0, 0), MeshNoIndex);
    EXPECT_EQ(MeshAddFace(mesh, 0, 0, 0, 0), MeshNoIndex);
    MeshFree(mesh);

    Mesh empty;
    MeshInit(empty);
    // An initialised but unallocated mesh has no room, so every adder refuses.
    EXPECT_EQ(MeshAddVertex(empty, Vec3{}), MeshNoIndex);
    EXPECT_EQ(MeshAddFace(empty, 0, 0, 0, 0), MeshNoIndex);
    EXPECT_EQ(MeshAddEdge(empty, 0, 0, 0, -1), MeshNoIndex);
}

TEST(Mesh, RemoveFaceMovesTheLastFaceIn) {
    MemoryStats stats;
    Mesh mesh;
    MeshInit(mesh);
    mesh.faceCount = 3;
    MeshAlloc(mesh, stats, 0x7F);
    MeshClearCounts(mesh);
    for (uint32_t f = 0; f < 3; ++f) {
        MeshAddFace(mesh, f, f, f, f);
        mesh.faceNormals[f] = Vec3{float(f), 0, 0};
        mesh.faceFlags[f] = f;
    }
    // Removing face 0 moves the last face, index 2, into slot 0 across corners, normals and flags,
    // then lowers the count.
    MeshRemoveFace(mesh, 0);
    EXPECT_EQ(mesh.faceCount, 2u);
    EXPECT_EQ(mesh.faces[0].corner[0], 2u);
    EXPECT_EQ(mesh.faceNormals[0].x, 2.0f);
    EXPECT_EQ(mesh.faceFlags[0], 2u);
    MeshRemoveFace(mesh, 5);  // past the count: ignored
    EXPECT_EQ(mesh.faceCount, 2u);
    MeshFree(mesh);
}

TEST(Mesh, CopyTakesGeometryAndGroupsAndFreshWorkArrays) {
    MemoryStats stats;
    Mesh source;
    MeshInit(source);
    source.vertexCount = 3;
    source.faceCount = 1;
    source.edgeCount = 3;
    source.groupCount = 1;
    // This flag word adds arrays beyond 0x7F, among them groups, vertexGroups, faceWordD and the
    // layer values used below.
    MeshAlloc(source, stats, 0x440100 | 0x7F | 0x80 | 0x4000);
    source.positions[2] = Vec3{4, 5, 6};
    source.faces[0] = MeshFace{{0, 1, 2, 2}};
    source.edges[1].b = 2;
    source.faceFlags[0] = 0;
    source.vertexFlags[1] = 0x10;
    source.vertexGroups[2] = 1;
    source.groups[0] = MeshGroup{{7, 8, 9}};
    source.faceWordD[0] = 55;
    source.layerValues[0][0] = 99;

    Mesh copy;
    MeshInit(copy);
    MeshCopy(copy, stats, source);
    EXPECT_EQ(copy.vertexCount, 3u);
    EXPECT_EQ(copy.groupCount, 1u);
    EXPECT_EQ(copy.positions[2].z, 6.0f);
    EXPECT_EQ(copy.faces[0].corner[2], 2u);
    EXPECT_EQ(copy.edges[1].b, 2u);
    EXPECT_EQ(copy.vertexFlags[1], 0x10u);
    EXPECT_EQ(copy.vertexGroups[2], 1u);
    EXPECT_EQ(copy.groups[0].words[2], 9u);
    // The copy takes geometry and groups but not these work arrays: edgeFlags and faceWordD stay
    // null, and the layer values come back zeroed instead of 99.
    EXPECT_EQ(copy.edgeFlags, nullptr);
    EXPECT_EQ(copy.faceWordD, nullptr);
    EXPECT_EQ(copy.layerValues[0][0], 0u);
    EXPECT_EQ(LayerPairs(copy), 3);

    // Copying into a mesh that already holds arrays must free them; the balanced counts after both
    // frees show that.
    MeshCopy(copy, stats, source);  // copying again releases the previous arrays
    MeshFree(copy);
    MeshFree(source);
    EXPECT_EQ(MemoryInUse(stats), 0u);
    EXPECT_EQ(stats.allocCount, stats.freeCount);
}

} // namespace
