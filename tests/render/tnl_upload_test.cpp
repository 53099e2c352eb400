// The hardware-path sector upload: welding, triangles, vertex order by group, streams and
// material groups, on the recording device.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tnl_fixture.h"

namespace {

using test::AddFace;
using test::TnlPieceStore;

constexpr uint32_t kTwoSided = 0x1;

// The eight floats are the four corners' u values followed by their four v values, as the stage
// test's reads show; only corner 0 gets a u and v here.
std::array<float, 8> Uv(float u0, float v0 = 0.0f) { return {u0, 0, 0, 0, v0, 0, 0, 0}; }

// Each face is a triangle because its fourth corner repeats its third. The upload gives the ten
// corners that belong to one face each a vertex of their own, and vertex 0 four output vertices: A
// and B weld, while C, D and E each get a new one. That makes 10 + 4 = 14 vertices and 5 × 3 = 15
// indices.
TEST_F(TnlTest, CornersWeldThroughTwoCandidatesPerVertex) {
    Lists({""});
    TnlPieceStore store;
    store.positions.assign(11, Vec3{});
    // Every face shares vertex 0 and has two vertices of its own. At vertex 0: A and B share
    // one key; C differs (second slot); D differs again and takes the second slot over; E has
    // C's key, which is no longer a candidate.
    const float u0[] = {0.0f, 0.0f, 0.5f, 0.7f, 0.5f};
    for (uint16_t k = 0; k < 5; ++k)
        AddFace(store, {0, uint16_t(1 + 2 * k), uint16_t(2 + 2 * k), uint16_t(2 + 2 * k)}, 0, 0, Uv(u0[k]));
    // The last argument is true only in the test that fills light-map coordinates and a light map.
    test::FillTnlPiece(0, store, false);
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    const TnlMesh& mesh = TnlSectorMeshes[0];
    EXPECT_EQ(mesh.vertexCount, 14);
    EXPECT_EQ(mesh.indexCount, 15);
    EXPECT_EQ(std::count(mesh.vertexOrigins, mesh.vertexOrigins + mesh.vertexCount, uint16_t(0)), 4);
    // Equal colour and coordinates but another colour would not weld either.
    store.colours[1] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    ReleaseBuffers();
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    EXPECT_EQ(TnlSectorMeshes[0].vertexCount, 15);
}

// The two-sided quad {0,1,2,3} gives (0,1,2) and (0,2,3), and then the reversed (0,2,1) and
// (0,3,2). The triangle {3,2,4} gets the new vertices 4, 5 and 6, which makes seven in all.
TEST_F(TnlTest, QuadsSplitIntoTrianglesAndTwoSidedFacesAddTheReversedOnes) {
    Lists({""});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}};
    AddFace(store, {0, 1, 2, 3}, kTwoSided);
    AddFace(store, {3, 2, 4, 4}, 0);
    test::FillTnlPiece(0, store, false);
    // Colours are set after the piece is filled and are read at upload. Their alphas of 0xFF, 0x00
    // and 0x12 all come out as 0xFF.
    store.colours[0] = {0xFF000001u, 0x00000002u, 0x12000003u, 0xFF000004u};
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    TnlMesh& mesh = TnlSectorMeshes[0];
    // The second face's corners have another colour than the first's: vertices of their own.
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6};
    EXPECT_EQ(test::Indices(mesh.streams.indices), expected);
    EXPECT_EQ(mesh.streams.indices.elementSize, 2u);
    // Colours keep their channels with alpha forced to 255; positions are in the world.
    const std::vector<uint32_t> colours = test::Stream<uint32_t>(mesh.streams.colours);
    ASSERT_EQ(colours.size(), 7u);
    EXPECT_EQ(colours[1], 0xFF000002u);
    EXPECT_EQ(colours[2], 0xFF000003u);
    // Vertex 6 comes from position 4 at x 2, so the origin x of 100 gives 102, and z stays at 0 +
    // 300.
    Sectors[0].origin = {100, 200, 300};
    ReleaseBuffers();
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    const std::vector<Vec3> positions = test::Stream<Vec3>(TnlSectorMeshes[0].streams.positions);
    ASSERT_EQ(positions.size(), 7u);
    EXPECT_FLOAT_EQ(positions[6].x, 102.0f);
    EXPECT_FLOAT_EQ(positions[6].z, 300.0f);
    // One upload makes seven vertex buffers and one index buffer, the eight live buffers of the
    // re-upload test.
    EXPECT_EQ(BufferRegistry.vertexUploadCount, 7);
    EXPECT_EQ(BufferRegistry.vertexBufferCount, 7);
    EXPECT_EQ(BufferRegistry.indexBufferCount, 1);
}

TEST_F(TnlTest, ASectorWithoutDrawableFacesIsUnloadableAndLoggedOnce) {
    Lists({""});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Flags 0x2 and 0x20 leave a face out, corner 9 is past the three positions and material 7 is
    // past the single list. No face is drawable and the vertex count is 0.
    AddFace(store, {0, 1, 2, 2}, 0x2);
    AddFace(store, {0, 1, 2, 2}, 0x20);
    AddFace(store, {0, 1, 9, 9}, 0);      // a corner beyond the vertices
    AddFace(store, {0, 1, 2, 2}, 0, 7);   // a material beyond the lists
    test::FillTnlPiece(0, store, false);
    RenderVars.tnl = 1;
    EXPECT_FALSE(UploadSectorTNL(Sectors[0]));
    EXPECT_NE(TnlSectorMeshes[0].flags & kTnlUnloadable, 0u);
    // The sector is drawn twice to show that its unloadable state is logged only once and that no
    // buffer is made or drawn.
    DrawSectorTNL(0, 0);
    DrawSectorTNL(0, 1);
    const std::string errors = Errors();
    EXPECT_NE(errors.find("TNL: Found unloadable sector (vcnt = 0): piece0"), std::string::npos);
    EXPECT_EQ(errors.find("TNL:"), errors.rfind("TNL:"));
    EXPECT_EQ(gfx::Recording().Count("CreateVertexBuffer"), 0u);
    EXPECT_EQ(gfx::Recording().Count("DrawIndexedPrimitive"), 0u);
    // Without a device nothing is tried.
    ReleaseBuffers();
    // Release clears the unloadable flag, so a later upload tries the sector again.
    EXPECT_EQ(TnlSectorMeshes[0].flags, 0u);
}

TEST_F(TnlTest, IndexWidthFollowsTheIndexCount) {
    Lists({""});
    struct Case {
        int triangles;
        uint32_t format;
    } cases[] = {{21666, gfx::kFormatIndex16}, {21667, gfx::kFormatIndex32}};  // 64998 and 65001 indices
    for (const Case& c : cases) {
        TnlPieceStore store;
        store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int k = 0; k < c.triangles; ++k) AddFace(store, {0, 1, 2, 2}, 0);
        test::FillTnlPiece(0, store, false);
        // The recording is cleared so that only this case's CreateIndexBuffer call is found.
        gfx::Recording().calls.clear();
        ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
        const auto created = gfx::Recording().Named("CreateIndexBuffer");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0]->args[2], c.format) << c.triangles;
        const std::vector<uint32_t> indices = test::Indices(TnlSectorMeshes[0].streams.indices);
        ASSERT_EQ(indices.size(), size_t(3 * c.triangles));
        // Every face uses the same three positions, which weld to vertices 0, 1 and 2, so every
        // triangle ends in index 2.
        EXPECT_EQ(indices.back(), 2u);
        EXPECT_EQ(TnlSectorMeshes[0].groups[0].triangleCount, c.triangles);
        ReleaseBuffers();
    }
}

TEST_F(TnlTest, LabelledMaterialsFormTheGroupsAfterTheFirstPass) {
    // Material 1 is labelled "$postrender", material 3 "$postwaterrender", and materials 0 and 2
    // carry no label.
    Lists({"", "$postrender\ntexture\nrender_effects\n", "texture\nrender_effects\n", "$postwaterrender\n"});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    AddFace(store, {0, 1, 2, 2}, 0, 1);
    // The arguments after the corners are flags, material, coordinates, colour and texture. The
    // face with texture 1 and the face with texture 2 share material 0 but form two groups.
    AddFace(store, {0, 2, 3, 3}, 0, 0, {}, 0xFF406080u, 1);
    AddFace(store, {0, 2, 3, 3}, 0, 0, {}, 0xFF406080u, 2);  // another texture: another group
    AddFace(store, {0, 1, 3, 3}, 0, 3);
    AddFace(store, {0, 1, 3, 3}, 0, 2);
    test::FillTnlPiece(0, store, false);
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    const TnlMesh& mesh = TnlSectorMeshes[0];
    ASSERT_EQ(mesh.groupCount, 5);
    // The unlabelled materials 0, 0 and 2 make the three first-pass groups, and the labelled
    // materials 1 and 3 follow in that order. Each group holds one triangle, so the first indices
    // step by 3.
    EXPECT_EQ(mesh.firstPassGroupCount, 3);
    const int materials[] = {0, 0, 2, 1, 3};
    const int firstIndex[] = {0, 3, 6, 9, 12};
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(mesh.groups[g].material, materials[g]) << g;
        EXPECT_EQ(mesh.groups[g].firstIndex, firstIndex[g]) << g;
        EXPECT_EQ(mesh.groups[g].triangleCount, 1) << g;
    }
    EXPECT_EQ(mesh.groups[0].textures[0], 1);
    EXPECT_EQ(mesh.groups[1].textures[0], 2);
    EXPECT_EQ(mesh.groups[0].kinds[0], kBlendReplace);
    EXPECT_EQ(mesh.groups[0].stageCount, 1);
    // Every material got the default effects, as none has its own.
    EXPECT_EQ(Shaders.records[2].effectCount, 6);
    EXPECT_EQ(ShaderRunMode, kShaderRunImmediate);
    // The labelled groups are what make the sector report deferred groups.
    EXPECT_TRUE(SectorHasDeferredTnlGroups(0));
}

TEST_F(TnlTest, StagesReadTheirCoordinatePairsAndLightmapsComeFirst) {
    // Material 1 has two texture stages, and the second one reads a third coordinate set through
    // "dup_mapping 1".
    Lists({"", "texture\nrender_effects\ntexture\ndup_mapping 1\nrender_effects\n"});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    AddFace(store, {0, 1, 2, 2}, 0, 1, {0.1f, 0.2f, 0.3f, 0.3f, 0.4f, 0.5f, 0.6f, 0.6f}, 0xFF406080u, 3);
    // The extra set gives u 9 and v 8 at every corner. It must outlive the uploads because the
    // sector keeps a pointer into it.
    std::vector<std::array<float, 8>> extra = {{9, 9, 9, 9, 8, 8, 8, 8}};
    test::FillTnlPiece(0, store, true);
    // Light-map coordinates and the light-map number are set after filling and are read at upload.
    store.lightUvs[0] = {0.9f, 0.8f, 0.7f, 0.7f, 0.6f, 0.5f, 0.4f, 0.4f};
    store.lightMaps[0] = 5;
    Sectors[0].thirdUvs = reinterpret_cast<float(*)[8]>(extra.data());
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    TnlMesh& mesh = TnlSectorMeshes[0];
    ASSERT_EQ(mesh.groupCount, 1);
    const MaterialGroup& g = mesh.groups[0];
    // "texture" over a light map: the light map, the texture, then the second texture.
    ASSERT_EQ(g.stageCount, 3);
    EXPECT_EQ(g.kinds[0], kStageLightmap);
    EXPECT_EQ(g.kinds[1], kStageAfterLightmap);
    // The light-map stage's texture is kLightmapIdBase plus the face's light-map number of 5.
    EXPECT_EQ(g.textures[0], kLightmapIdBase + 5);
    EXPECT_EQ(g.textures[1], 3);
    EXPECT_EQ(g.texCoordSets[2], 2);
    const std::vector<float> layer0 = test::Stream<float>(mesh.streams.texCoords[0]);
    const std::vector<float> layer1 = test::Stream<float>(mesh.streams.texCoords[1]);
    const std::vector<float> layer2 = test::Stream<float>(mesh.streams.texCoords[2]);
    // Each layer holds two floats per vertex, so three vertices give six floats and [2], [3]
    // belong to vertex 1.
    ASSERT_EQ(layer0.size(), 6u);
    EXPECT_FLOAT_EQ(layer0[2], 0.8f);  // vertex 1: its light-map coordinates
    EXPECT_FLOAT_EQ(layer0[3], 0.5f);
    EXPECT_FLOAT_EQ(layer1[2], 0.2f);  // the base coordinates
    EXPECT_FLOAT_EQ(layer1[3], 0.5f);
    EXPECT_FLOAT_EQ(layer2[2], 9.0f);  // "dup_mapping 1": the extra set
    EXPECT_FLOAT_EQ(layer2[3], 8.0f);

    // Without light-map coordinates stage 0 reads the base set.
    ReleaseBuffers();
    // With no light-map coordinates there are only two stages, and stage 0 becomes a replace stage
    // over the base coordinates.
    Sectors[0].lightMapUvs = nullptr;
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    EXPECT_EQ(TnlSectorMeshes[0].groups[0].kinds[0], kBlendReplace);
    EXPECT_FLOAT_EQ(test::Stream<float>(TnlSectorMeshes[0].streams.texCoords[0])[2], 0.2f);
}

TEST_F(TnlTest, VerticesAreOrderedByGroupAndLockedGroupsHidden) {
    Lists({""});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 0, 0}, {5, 1, 0}, {6, 1, 0}, {9, 0, 0}, {9, 1, 0}, {9, 2, 0}};
    // The group number is in the top byte of the flags, so these faces fall into groups 2, 0 and
    // 1.
    AddFace(store, {0, 1, 2, 2}, 2u << 24);
    AddFace(store, {3, 4, 5, 5}, 0, 0, {}, 0xFF102030u);
    AddFace(store, {6, 7, 8, 8}, 1u << 24);
    test::FillTnlPiece(0, store, false);
    // Group numbers up to groupCount are placed, so group 2 fits here but halts when groupCount is
    // 1.
    Sectors[0].groupCount = 2;
    Sectors[0].groups[2].flags = 0x20;  // locked
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    TnlMesh& mesh = TnlSectorMeshes[0];
    const int first[] = {0, 3, 6};
    for (int g = 0; g < 3; ++g) {
        // Vertices are laid out by group: group 0 (x 5) first, group 1 (x 9) next and group 2 (x
        // 0) last. vertexOrigins still names source vertex 0, and the first index points at 6.
        EXPECT_EQ(mesh.groupFirst[g], first[g]);
        EXPECT_EQ(mesh.groupVertexCount[g], 3);
    }
    const std::vector<Vec3> positions = test::Stream<Vec3>(mesh.streams.positions);
    EXPECT_FLOAT_EQ(positions[0].x, 5.0f);
    EXPECT_FLOAT_EQ(positions[3].x, 9.0f);
    EXPECT_FLOAT_EQ(positions[6].x, 0.0f);
    EXPECT_EQ(mesh.vertexOrigins[6], 0);
    EXPECT_EQ(test::Indices(mesh.streams.indices)[0], 6u);
    std::vector<uint32_t> colours = test::Stream<uint32_t>(mesh.streams.colours);
    EXPECT_EQ(colours[0], 0xFF102030u);
    // Vertices of the locked group 2 start with alpha 0 but keep their colour channels.
    EXPECT_EQ(colours[6] >> 24, 0u);
    EXPECT_EQ(colours[8] & 0xFFFFFFu, 0x406080u);

    // False gives group 2's vertices alpha 255, and true clears group 0's alpha. Group 1 keeps its
    // alpha.
    ShowSectorGroupTNL(Sectors[0], 2, false);
    ShowSectorGroupTNL(Sectors[0], 0, true);
    colours = test::Stream<uint32_t>(mesh.streams.colours);
    EXPECT_EQ(colours[6], 0xFF406080u);
    EXPECT_EQ(colours[0], 0x00102030u);
    EXPECT_EQ(colours[3], 0xFF406080u);
    ShowSectorGroupTNL(Sectors[0], 99, true);  // no such group: nothing

    // A group number beyond the sector's groups cannot be placed.
    ReleaseBuffers();
    Sectors[0].groupCount = 1;
    EXPECT_HALT(UploadSectorTNL(Sectors[0]), "Cannot resort vertices by groups in sector: piece0, groups 1");
    // The run mode is put back to immediate after the halted upload.
    ShaderRunMode = kShaderRunImmediate;
}

TEST_F(TnlTest, ReuploadsGiveTheOriginTableBackAndReleaseForgetsEverything) {
    Lists({""});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    AddFace(store, {0, 1, 2, 2}, 0);
    test::FillTnlPiece(0, store, false);
    ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    const uint32_t inUse = MemoryInUse(EngineMemory);
    // Repeated uploads return the earlier origin table and buffers. The memory in use stays the
    // same, and eight buffers remain live: seven vertex buffers and one index buffer.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(UploadSectorTNL(Sectors[0]));
    EXPECT_EQ(MemoryInUse(EngineMemory), inUse);
    EXPECT_EQ(gfx::Recording().liveBuffers, 8);
    EXPECT_EQ(BufferRegistry.vertexBufferCount, 7);
    ReleaseBuffers();
    EXPECT_FALSE(TnlMeshUploaded(TnlSectorMeshes[0]));
    EXPECT_EQ(TnlSectorMeshes[0].vertexOrigins, nullptr);
    // Release frees the origin table, so the memory in use falls below the level after one upload.
    EXPECT_LT(MemoryInUse(EngineMemory), inUse);
}

TEST_F(TnlTest, FailedBufferCreationIsLoggedAndHalts) {
    Lists({""});
    TnlPieceStore store;
    store.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    AddFace(store, {0, 1, 2, 2}, 0);
    test::FillTnlPiece(0, store, false);
    gfx::Recording().failures.createBuffer = gfx::kErrOutOfVideoMemory;
    EXPECT_HALT(UploadSectorTNL(Sectors[0]), "Buffer error");
    // The failure is cleared before Errors() so that later buffer creation succeeds again.
    gfx::Recording().failures.createBuffer = gfx::kOk;
    EXPECT_NE(Errors().find("TNL: error upload mesh"), std::string::npos);
}

} // namespace
