/*
 * Exercises the breaking of glass. FractureGlassQuad splits a single quad of a work mesh into
 * shards, EmitShard adds each shard under a limit, and BuildGlassPieceMesh gives a model face a
 * back side. SpawnGlassParticles ties these together for a sector's glass group: it spawns one
 * scripted gfx object per shard and marks the pane gone. The sector tests swap the global
 * GlassMesh with their own work mesh around each break so the shards can be inspected afterwards.
 * Script procedures count the pieces and sum the sound parameter.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// The work mesh as the engine's start-up makes it.
struct WorkMesh {
    Mesh mesh;
    WorkMesh() {
        MeshInit(mesh);
        mesh.faceCount = 4096;
        mesh.vertexCount = 16384;
        MeshAlloc(mesh, EngineMemory, 0x407F);
        MeshClearCounts(mesh);
    }
    ~WorkMesh() { MeshFree(mesh); }
    // One quad pane in the x-y plane, w x h, facing +z, texture coordinates 0..1.
    void Pane(float w, float h) {
        // Reset counts so each call leaves exactly one face, whatever an earlier fracture left in
        // the mesh.
        MeshClearCounts(mesh);
        const Vec3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
        for (const Vec3& c : corners) MeshAddVertex(mesh, c);
        MeshAddFace(mesh, 0, 1, 2, 3);
        mesh.faceFlags[0] = 0;
        mesh.faceNormals[0] = {0, 0, 1};
        mesh.layerValues[0][0] = 7;
        // The four u values come first, then the four v values, matching corners (0,0), (w,0),
        // (w,h) and (0,h).
        const float uvs[8] = {0, 1, 1, 0, 0, 0, 1, 1};
        std::memcpy(mesh.layerUvs[0], uvs, sizeof uvs);
    }
};

// Twice the signed area of a planar polygon in the x-y plane.
double PolygonArea(const Mesh& m, uint32_t face) {
    const MeshFace& f = m.faces[face];
    // A face whose last two corners coincide is a triangle and is summed over three corners.
    const uint32_t n = f.corner[2] == f.corner[3] ? 3 : 4;
    double area = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& a = m.positions[f.corner[i]];
        const Vec3& b = m.positions[f.corner[(i + 1) % n]];
        // Shoelace term; for the 200 by 100 pane the sum of all shards comes to 20000.
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(area) * 0.5;
}

TEST(GlassFracture, AQuadBreaksIntoShardsThatCoverItExactlyAndRepeatWithTheSeed) {
    WorkMesh work;
    auto fracture = [&](uint32_t seed, float shardSize) {
        // Each call rebuilds the pane and reseeds, so runs with equal arguments start from the
        // same state.
        work.Pane(200, 100);
        SetRandomState(seed);
        GlassFracturer f{};
        f.shardSize = shardSize;
        // The impact point (60,40) lies inside the pane but off its centre.
        EXPECT_TRUE(FractureGlassQuad(f, &work.mesh, {60, 40, 0}));
        EXPECT_FALSE(f.overflow);
        return work.mesh.faceCount;
    };
    const uint32_t shards = fracture(1, 32);
    EXPECT_EQ(fracture(1, 32), shards);  // a fixed seed gives the same break
    // Seed 1 with shard size 32 breaks this pane into exactly 31 shards.
    EXPECT_EQ(shards, 31u);
    EXPECT_GT(fracture(1, 16), shards);  // smaller shards, more of them
    // Rebuild the shard-size-32 break so the checks below see it rather than the finer one.
    fracture(1, 32);

    const Mesh& m = work.mesh;
    double area = 0.0;
    int kept = 0;
    for (uint32_t i = 0; i < m.faceCount; ++i) {
        area += PolygonArea(m, i);
        const uint32_t value = m.faceWordD[i];
        // A face value of 10000 marks a shard that is kept; any other value stays at or below 64,
        // and both kinds must occur.
        kept += value == 10000u;
        EXPECT_TRUE(value == 10000u || value <= 64u) << i;
        EXPECT_EQ(m.layerValues[0][i], 7u);
        EXPECT_EQ(m.faceNormals[i].z, 1.0f);
        // Corners lie in the pane and their texture coordinates follow the pane's mapping.
        for (int c = 0; c < 4; ++c) {
            const Vec3& p = m.positions[m.faces[i].corner[c]];
            EXPECT_TRUE(p.x >= -0.01f && p.x <= 200.01f && p.y >= -0.01f && p.y <= 100.01f);
        }
        const Vec3& p0 = m.positions[m.faces[i].corner[0]];
        EXPECT_NEAR(m.layerUvs[0][i * 8], p0.x / 200.0f, 1e-3f);
        EXPECT_NEAR(m.layerUvs[0][i * 8 + 4], p0.y / 100.0f, 1e-3f);
    }
    EXPECT_NEAR(area, 200.0 * 100.0, 1.0);  // no gap, no overlap
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<int>(m.faceCount));
    // Shards may share vertices but never use more than four each.
    EXPECT_LE(m.vertexCount, 4 * m.faceCount);
}

TEST(GlassFracture, OnlyASingleQuadIsFractured) {
    WorkMesh work;
    GlassFracturer f{};
    f.shardSize = 32;
    // A null mesh, a triangle and a mesh of two faces are all refused, and the face count shows
    // the mesh was left as it was.
    EXPECT_FALSE(FractureGlassQuad(f, nullptr, {0, 0, 0}));
    work.Pane(100, 100);
    work.mesh.faces[0].corner[3] = 2;  // a triangle
    EXPECT_FALSE(FractureGlassQuad(f, &work.mesh, {10, 10, 0}));
    EXPECT_EQ(work.mesh.faceCount, 1u);
    work.Pane(100, 100);
    MeshAddFace(work.mesh, 0, 1, 2, 3);
    EXPECT_FALSE(FractureGlassQuad(f, &work.mesh, {10, 10, 0}));
    EXPECT_EQ(work.mesh.faceCount, 2u);
}

TEST(GlassFracture, TooManyShardsAreRefusedBeforeTheMeshOverflows) {
    WorkMesh work;
    work.Pane(2000, 2000);
    GlassFracturer f{};
    f.shardSize = 2;
    // The call still reports success, but it sets overflow and stops at the shard limit instead of
    // filling the mesh.
    EXPECT_TRUE(FractureGlassQuad(f, &work.mesh, {1000, 1000, 0}));
    EXPECT_TRUE(f.overflow);
    EXPECT_LE(work.mesh.faceCount, kGlassShardLimit);

    // A shard past the limit is refused even with room left.
    work.Pane(100, 100);
    f = GlassFracturer{};
    // EmitShard is driven directly here, so the mesh is attached by hand and emptied first.
    f.mesh = &work.mesh;
    MeshClearCounts(work.mesh);
    for (uint32_t i = 0; i < kGlassShardLimit; ++i) ASSERT_TRUE(EmitShard(f, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, 1, false));
    EXPECT_FALSE(EmitShard(f, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, 1, false));
    EXPECT_TRUE(f.overflow);
    EXPECT_EQ(work.mesh.faceCount, kGlassShardLimit);
}

TEST(GlassFracture, APieceGetsItsBackFacesAsASlab) {
    Model* model = CreateScratchModel(2, 6);
    model->vertexCount = 3;
    model->faceCount = 1;
    model->activeFaceCount = 1;
    model->textureFaceCounts[0] = 1;
    const Vec3 corners[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    for (int i = 0; i < 3; ++i) model->positions[i] = model->restPositions[i] = corners[i];
    // Face flags 0x5 and tag 3 are distinct so the back face can be shown to copy them.
    model->faces[0] = ModelFace{{0, 1, 2}, {}, {0, 1, 2}, 0x5, 3, 0};
    model->faceNormals[0] = {0, 0, 1};
    ASSERT_TRUE(BuildGlassPieceMesh(*model, 0, 0, 1));
    EXPECT_EQ(model->vertexCount, 6u);
    EXPECT_EQ(model->faceCount, 2u);
    EXPECT_EQ(model->textureFaceCounts[0], 2u);
    // The back side repeats the three corners as vertices 3..5, moved 4 units down z in both the
    // live and rest positions.
    EXPECT_EQ(model->positions[4].x, 10.0f);
    EXPECT_EQ(model->positions[4].z, -4.0f);
    EXPECT_EQ(model->restPositions[5].z, -4.0f);
    const ModelFace& back = model->faces[1];
    // The back face takes the corners in reverse order and the negated normal, so it faces away
    // from the front.
    EXPECT_EQ(back.corners[0], 5);
    EXPECT_EQ(back.corners[1], 4);
    EXPECT_EQ(back.corners[2], 3);
    EXPECT_EQ(back.flags, 0x5u);
    EXPECT_EQ(back.tag, 3);
    EXPECT_EQ(model->faceNormals[1].z, -1.0f);
    EXPECT_FALSE(BuildGlassPieceMesh(*model, 0, 0, 1));  // no room for a third side
    ReleaseScratchModel(model);
}

// A sector with one glass group (group 1, pane face 0) at a distance from the world origin.
class GlassPane : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearGameObjects();
        // gfx_glasspart.init runs once per spawned piece, so pieces counts them; the sound
        // procedure adds its param1 into sounds.
        RunCfg(R"(float sounds
float pieces
procedure gfx_glasspart.draw
{
}
procedure gfx_glasspart.init
{
  pieces = pieces + 1
}
procedure makesound_brokenglass
{
  sounds = sounds + param1
}
)");
        Create_GFX_VTL();
        // The sound hook is set by hand and reset in TearDown so later tests do not call into this
        // script.
        HookProcedures.makeSoundBrokenGlass = FindProcedure("makesound_brokenglass", 0);
        // Sector 0 and the count are saved so TearDown can put the global table back.
        savedSector = Sectors[0];
        savedCount = SectorCount;
        // A 128 by 128 pane; the fixture's vectors own the sector's arrays, so they must outlive
        // every break.
        positions = {{0, 0, 0}, {128, 0, 0}, {128, 128, 0}, {0, 128, 0}};
        faces.assign(1, SectorFace{});
        const uint16_t corners[4] = {0, 1, 2, 3};
        std::memcpy(faces[0].corners, corners, sizeof corners);
        faces[0].normal = {0, 0, 1};
        // Bit 30 of these flags is what marks the pane as gone once it breaks.
        faces[0].flags = 1u << 24;
        groupFaces = {0};
        textures = {0};
        // Only the low 24 bits, 0x345678, show up in each piece model's vertex word.
        faceWords = {0x12345678};
        uvs.assign(1, {0, 1, 1, 0, 0, 0, 1, 1});
        Sector& s = Sectors[0];
        s = Sector{};
        s.origin = {5000, 100, 5000};
        s.vertexCount = 4;
        s.faceCount = 1;
        s.positions = positions.data();
        s.faces = faces.data();
        s.textureNumbers = textures.data();
        s.faceWords = faceWords.data();
        s.uvs = reinterpret_cast<float(*)[8]>(uvs.data());
        s.textureSlots[0] = 42;
        s.groupCount = 1;
        s.groups[1].faces = groupFaces.data();
        s.groups[1].faceCount = 1;
        s.groups[1].flags = 0x8000;
        // The glass value 9 reaches every piece as its collision group.
        s.groups[1].words[0] = 9;  // glass value
        // Shard size 48 is stored as the bits of a float in the group's second word.
        s.groups[1].words[1] = std::bit_cast<uint32_t>(48.0f);
        SectorCount = 1;
    }
    void TearDown() override {
        HookProcedures.makeSoundBrokenGlass = 0;
        // Pieces go before the types so each piece's model is released while it still exists.
        ClearPieces();
        ClearGfxObjectTypes();
        Sectors[0] = savedSector;
        SectorCount = savedCount;
        ProcedureTest::TearDown();
    }
    // Clearing the group lock lets the same pane break again within one test.
    void UnlockPane() { SetGroupLock(Sectors[0], 1, false); }
    // Ends every piece, with the model each one owns.
    static void ClearPieces() {
        ReleaseGfxObjectModels();
        ClearGameObjects();
    }
    WorkMesh work;
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<uint16_t> groupFaces;
    std::vector<int32_t> textures;
    std::vector<uint32_t> faceWords;
    std::vector<std::array<float, 8>> uvs;
    Sector savedSector{};
    int32_t savedCount = 0;
};

TEST_F(GlassPane, BreakingSpawnsOnePieceAShardAndLocksThePane) {
    std::swap(GlassMesh, work.mesh);
    // The break point is the sector origin plus (64,64,0), the pane's centre, with no explosion.
    SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, 0, 0);
    std::swap(GlassMesh, work.mesh);
    const uint32_t shards = work.mesh.faceCount;
    ASSERT_GT(shards, 4u);
    // The sound procedure received the break's x coordinate as its parameter.
    EXPECT_EQ(Var("sounds"), 5064.0f);
    EXPECT_EQ(Var("pieces"), static_cast<float>(shards));
    ASSERT_EQ(GfxObjects.count, static_cast<int32_t>(shards));
    for (int32_t i = 0; i < GfxObjects.count; ++i) {
        const GfxObject& o = GfxObjects.objects[i];
        const Model* m = static_cast<const Model*>(o.model);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->flags & 0x14000u, 0x14000u);
        EXPECT_EQ(m->textureSlots[0], 42u);
        EXPECT_TRUE(m->faceCount == 2u || m->faceCount == 4u);
        EXPECT_EQ(m->vertexWordsA[0], 0x345678u);
        EXPECT_EQ(o.hitSector, 0);
        EXPECT_EQ(o.collisionSector, 0);
        EXPECT_EQ(o.collisionGroup, 9);
        // The start delay is 90 times the shard's face value, so kept shards wait far longer than
        // the rest.
        EXPECT_EQ(o.startDelay, static_cast<int32_t>(work.mesh.faceWordD[i]) * 90);
        EXPECT_NEAR(o.position.z, 5000.0f, 1e-3f);
        EXPECT_TRUE(o.position.x >= 5000.0f && o.position.x <= 5128.0f);
    }
    EXPECT_NE(faces[0].flags & 0x40000000u, 0u);  // the pane is gone

    // A locked pane does not break again; neither does a face or sector off the tables.
    SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, 0, 0);
    SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, 0, 1);
    SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, 1, 0);
    SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, -1, 0);
    EXPECT_EQ(GfxObjects.count, static_cast<int32_t>(shards));
}

TEST_F(GlassPane, AnExplosionThrowsThePiecesAndFarOnesKeepNoDelay) {
    std::swap(GlassMesh, work.mesh);
    // The explosion sits 100 units in front of the pane centre with strength 2.
    SpawnGlassParticles(5064, 164, 5000, 5064, 164, 4900, 2, 0, 0);
    std::swap(GlassMesh, work.mesh);
    ASSERT_GT(GfxObjects.count, 0);
    for (int32_t i = 0; i < GfxObjects.count; ++i) {
        const GfxObject& o = GfxObjects.objects[i];
        EXPECT_EQ(o.startDelay, 0);
        const Vec3 away = {o.position.x - 5064, o.position.y - 164, o.position.z - 4900};
        const float d = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
        // Speed falls off linearly to zero at 768 units and scales with the strength; at the
        // centre, d = 100 gives a z speed of -668 * 2 = -1336.
        EXPECT_NEAR(o.speed.z, away.z / d * (768.0f - d) * 2.0f, 1e-2f);
    }
    ClearPieces();
    UnlockPane();
    std::swap(GlassMesh, work.mesh);
    // At 900 units, beyond 768, pieces get no z speed, and the delay stays 0 as in every
    // explosion.
    SpawnGlassParticles(5064, 164, 5000, 5064, 164, 4100, 2, 0, 0);  // 900 away
    std::swap(GlassMesh, work.mesh);
    ASSERT_GT(GfxObjects.count, 0);
    for (int32_t i = 0; i < GfxObjects.count; ++i) {
        EXPECT_EQ(GfxObjects.objects[i].speed.z, 0.0f);
        EXPECT_EQ(GfxObjects.objects[i].startDelay, 0);
    }
}

TEST_F(GlassPane, ATooFineBreakLeavesThePaneWholeAndAZeroShardSizeMeans64) {
    Sectors[0].groups[1].words[1] = std::bit_cast<uint32_t>(0.05f);
    // Scaling the pane to 2560 by 2560 with shard size 0.05 asks for far more shards than the
    // limit allows.
    for (Vec3& p : positions) p = {p.x * 20, p.y * 20, p.z};
    std::swap(GlassMesh, work.mesh);
    SpawnGlassParticles(6000, 1200, 5000, 0, 0, 0, 0, 0, 0);
    std::swap(GlassMesh, work.mesh);
    EXPECT_EQ(GfxObjects.count, 0);
    // An overflowing break spawns nothing and leaves bit 30 clear, so the pane stays whole.
    EXPECT_EQ(faces[0].flags & 0x40000000u, 0u);

    // Shard size 0 breaks exactly as shard size 64.
    for (Vec3& p : positions) p = {p.x / 20, p.y / 20, p.z};
    auto shardsWith = [&](float size) {
        ClearPieces();
        UnlockPane();
        Sectors[0].groups[1].words[1] = std::bit_cast<uint32_t>(size);
        // The same seed for both runs makes the shard counts comparable.
        SetRandomState(5);
        std::swap(GlassMesh, work.mesh);
        SpawnGlassParticles(5064, 164, 5000, 0, 0, 0, 0, 0, 0);
        std::swap(GlassMesh, work.mesh);
        return GfxObjects.count;
    };
    const int32_t with64 = shardsWith(64.0f);
    EXPECT_GT(with64, 0);
    EXPECT_EQ(shardsWith(0.0f), with64);
}

} // namespace
