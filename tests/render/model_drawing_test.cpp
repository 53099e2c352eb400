// The processor model path on the recording device: screen codes and rejection, the face
// test, corner emission and the batch room, the mapped passes, colour saturation, the
// levels of detail and the screen sprite.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "model_mesh_fixture.h"
#include "render/blob_shadows_local.h"
#include "render/device_state_local.h"
#include "render/model_drawing_local.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "render/software_models_local.h"
#include "render_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"

namespace {

class ModelDrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Start();
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        ShaderCommands = ShaderCommandsRecord{};
        SceneState = SceneStateRecord{};
        ModelFaceMask = kDefaultModelFaceMask;
        TextureOverrideObject = -1;
        ModelBeingDrawn = nullptr;
    }
    void TearDown() override {
        ModelBeingDrawn = nullptr;
        ModelFaceMask = kDefaultModelFaceMask;
        Camera = CameraRecord{};
        SceneState = SceneStateRecord{};
        ShaderCommands = ShaderCommandsRecord{};
        RenderTest::TearDown();
    }
    static std::vector<std::shared_ptr<gfx::DrawSnapshot>> Draws() { return test::RecordedDraws(); }
    static std::vector<BatchVertex> Vertices(const gfx::DrawSnapshot& d) { return test::BatchVertices(d); }
    static uint32_t Triangles() {
        uint32_t n = 0;
        for (const auto& d : Draws()) n += d->primitives;
        return n;
    }
    // Camera-space vertices straight into the work arrays, projected as DrawModel does.
    static void Place(test::MeshModel& m, Vec3 offset) {
        ModelBeingDrawn = &m.model;
        for (uint32_t i = 0; i < m.model.vertexCount; ++i) {
            const Vec3 p = vec3::Add(m.positions[i], offset);
            ViewVertexBuffer[i] = p;
            ScreenVertices[i][0] = 32.0f - p.x / p.z * 32.0f;
            ScreenVertices[i][1] = 24.0f + p.y / p.z * 32.0f;
            VertexOutcodes[i] = 0;
        }
    }
};

TEST_F(ModelDrawingTest, ScreenCodesAndRejection) {
    // A small triangle at the centre 10 units ahead plus one probe vertex.
    struct Row {
        Vec3 probe;
        uint32_t code;
    } rows[] = {
        {{25.0f, 0, -10}, kOutRight},    // x_s = 64 + 48
        {{24.9f, 0, -10}, 0},
        {{-10.0f, 0, -10}, kOutLeft},    // x_s = 0
        {{0, 7.5f, -10}, kOutTop},       // y_s = 0
        {{0, -22.5f, -10}, kOutBottom},  // y_s = 48 + 48
        {{0, 0, -7.9f}, kOutTooNear},
    };
    for (const Row& r : rows) {
        test::MeshModel m({{0, 0, -10}, {0.1f, 0, -10}, {0, 0.1f, -10}, r.probe}, {{0, 2, 1}});
        DrawModel(&m.model, {0, 0, 0}, 0xFF808080u, 0, 0, 0, 0, 1.0f);
        EXPECT_EQ(VertexOutcodes[3], r.code) << r.probe.x << " " << r.probe.y << " " << r.probe.z;
    }

    struct Place {
        Vec3 at;
        bool drawn;
    } places[] = {
        {{0, 0, -50}, true},
        {{0, 0, 5}, false},      // behind
        {{500, 0, -50}, false},  // all right of the screen
        {{3, 0, -8.5f}, true},   // the near corners judged in camera space
        {{0, 0, -2}, false},     // not rejected as a model, but every face has all corners too near
    };
    for (const Place& p : places) {
        test::MeshModel cube = test::Cube(1.0f);
        cube.Flip();
        gfx::Recording().calls.clear();
        DrawModel(&cube.model, p.at, 0xFF808080u, 0, 0, 0, 0, 1.0f);
        EXPECT_EQ(Triangles() > 0, p.drawn) << p.at.x << " " << p.at.z;
    }
}

TEST_F(ModelDrawingTest, FaceTestCases) {
    // One triangle drawn clockwise on screen (front), its mirror image, and a double-sided
    // copy of the back face.
    test::MeshModel m({{-1, -1, -10}, {-1, 1, -10}, {1, 1, -10}}, {{0, 1, 2}, {0, 2, 1}, {0, 2, 1}});
    m.faces[2].flags = 1;
    Place(m, {0, 0, 0});
    MarkVisibleModelFaces();
    EXPECT_TRUE(m.faces[0].flags & kModelFaceVisible);
    EXPECT_FALSE(m.faces[1].flags & kModelFaceVisible);
    EXPECT_TRUE(m.faces[2].flags & kModelFaceVisible);
    // In a mirror pass the drawer takes the other side; the marker never reverses.
    MirrorState.mirrorActive = 1;
    DrawModelPass0();
    EXPECT_FALSE(m.faces[0].flags & kModelFaceVisible);
    EXPECT_TRUE(m.faces[1].flags & kModelFaceVisible);
    MirrorState.mirrorActive = 0;
    // All three corners right of the screen: rejected even double-sided.
    for (int i = 0; i < 3; ++i) VertexOutcodes[i] = kOutRight;
    MarkVisibleModelFaces();
    EXPECT_FALSE(m.faces[2].flags & kModelFaceVisible);
    // All too near: the outcode AND keeps 0x80, so rejected too.
    for (int i = 0; i < 3; ++i) VertexOutcodes[i] = kOutTooNear;
    MarkVisibleModelFaces();
    EXPECT_FALSE(m.faces[0].flags & kModelFaceVisible);
    // One corner too near: judged by n . V0 in camera space (front: n . V0 >= 0).
    VertexOutcodes[0] = kOutTooNear;
    VertexOutcodes[1] = VertexOutcodes[2] = 0;
    MarkVisibleModelFaces();
    EXPECT_TRUE(m.faces[0].flags & kModelFaceVisible);
    EXPECT_FALSE(m.faces[1].flags & kModelFaceVisible);
}

TEST_F(ModelDrawingTest, CornersPerFaceOrSharedByTextureCoordinate) {
    // 20 faces over 30 vertices: with 30 coordinates every corner is new; with 45 (more than
    // the vertices, less than three a face) each coordinate index is written once.
    for (uint32_t uvs : {30u, 45u}) {
        std::vector<Vec3> p;
        std::vector<std::array<uint16_t, 3>> t;
        for (int i = 0; i < 30; ++i) p.push_back({float(i % 6) - 3.0f, float(i / 6) - 2.5f, 0});
        for (uint16_t i = 0; i < 20; ++i) t.push_back({uint16_t(i), uint16_t(i + 6), uint16_t(i + 1)});
        test::MeshModel m(p, t);
        for (uint16_t i = 0; i < 20; ++i) m.faces[i].uvIndex[0] = uint16_t(i + 25 > 44 ? 44 : i + 25);
        m.uvs.resize(uvs);
        m.Bind();
        Place(m, {0, 0, -40});
        gfx::Recording().calls.clear();
        DrawModelPass0();
        ASSERT_EQ(Draws().size(), 1u);
        const auto& d = *Draws()[0];
        std::set<uint16_t> distinct;
        uint32_t drawn = 0;
        for (const ModelFace& f : m.faces) {
            if (!(f.flags & kModelFaceVisible)) continue;
            ++drawn;
            distinct.insert(f.uvIndex, f.uvIndex + 3);
        }
        ASSERT_GT(drawn, 10u);
        EXPECT_EQ(d.primitives, drawn);
        EXPECT_EQ(d.vertexCount, uvs == 30 ? 3 * drawn : uint32_t(distinct.size())) << uvs;
    }
}

TEST_F(ModelDrawingTest, LargerThanTheBatchFlushesAndGoesOn) {
    // 22000 faces drawn corner by corner need 66000 vertices: more than one batch holds.
    test::MeshModel m = test::FlatStrip(1000);
    for (Vec3& p : m.positions) p = Vec3{(p.x - 50.0f) * 0.1f, (p.z - 5.0f) * 0.1f, 0.0f};
    const std::vector<ModelFace> once = m.faces;
    for (int copy = 1; copy < 22; ++copy) m.faces.insert(m.faces.end(), once.begin(), once.end());
    m.Bind();
    Place(m, {0, 0, -10});
    DrawModelPass0();
    const auto draws = Draws();
    ASSERT_GE(draws.size(), 2u);
    uint32_t triangles = 0;
    for (const auto& d : draws) {
        EXPECT_LE(d->vertexCount, uint32_t(kBatchVertexCapacity));
        for (uint16_t i : d->indices) ASSERT_LT(i, d->vertexCount);
        triangles += d->primitives;
    }
    EXPECT_EQ(triangles, 22000u);

    // Beyond the work arrays the model is refused once, with one log line.
    test::MeshModel big = test::FlatStrip(13700);  // 41100 vertices
    gfx::Recording().calls.clear();
    DrawModel(&big.model, {0, 0, -10}, 0xFF808080u, 0, 0, 0, 0, 1.0f);
    DrawModel(&big.model, {0, 0, -10}, 0xFF808080u, 0, 0, 0, 0, 1.0f);
    EXPECT_TRUE(Draws().empty());
    const std::string log = Log();
    const size_t first = log.find("Model too large");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Model too large", first + 1), std::string::npos);
}

TEST_F(ModelDrawingTest, MappedPassesAndColourSums) {
    test::MeshModel oct = test::Octahedron(2.0f);
    oct.Flip();
    for (uint32_t& c : oct.light[0]) c = 0x00F0F010u;
    Place(oct, {0, 0, -20});
    ModelColour = 0xFF202020u;
    ColourVariant = 0;
    oct.faces[0].flags |= 0x20;
    ModelFaceMask = kDefaultModelFaceMask | 0x40;
    oct.faces[2].flags |= 0x40;  // hidden by the mask but still marked
    DrawModelPass0();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Each channel held at 255; no carry into the next channel or the alpha.
    for (const BatchVertex& v : Vertices(*draws[0])) EXPECT_EQ(v.diffuse, 0xFFFFFF30u);
    EXPECT_TRUE(oct.faces[2].flags & kModelFaceVisible);
    MarkVisibleModelFaces();
    EXPECT_FALSE(oct.faces[2].flags & kModelFaceVisible);
    // The per-vertex mapped pass draws only the marked faces with the mask, in the colour.
    DrawModelPass0();
    gfx::Recording().calls.clear();
    ShaderCommands.colourSource = 0;
    DrawModelVertexMapped(0x20, 0x80112233u);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->primitives, 1u);
    for (const BatchVertex& v : Vertices(*draws[0])) EXPECT_EQ(v.diffuse, 0x80112233u);
    gfx::Recording().calls.clear();
    DrawModelFaceMapped(0x40, 0x80112233u);
    EXPECT_EQ(Triangles(), 1u);
}

TEST_F(ModelDrawingTest, LevelsOfDetail) {
    test::MeshModel a = test::Cube(), b = test::Cube(), c({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    ModelSet set{};
    set.modelCount = 3;
    set.models[0] = &a.model;
    set.models[1] = &b.model;
    set.models[2] = &c.model;  // a sprite level (two faces)
    const float savedFactor = DetailDistanceFactor;
    DetailDistanceFactor = 1.0f;
    struct Row {
        int32_t mlods, mdetail, bitmapping;
        float distance;
        int32_t lod, plain, half, last;
    } rows[] = {
        {0, 0, 0, 2500, 0, 2, 0, 0},
        {1, 0, 0, 2500, 2, 2, 2, 0},
        {1, 1, 0, 1500, 2, 2, 2, 1},
        {1, 0, 0, 600, 0, 0, 1, 0},
        {1, 0, 1, 1500, 1, 1, 2, 2},
        {1, 2, 0, 0, 2, 2, 1, 1},
    };
    for (const Row& r : rows) {
        RenderVars.mlods = r.mlods;
        RenderVars.mdetail = r.mdetail;
        RenderVars.bitmapping = r.bitmapping;
        Model* out = nullptr;
        EXPECT_EQ(SelectLOD(set, r.distance, 1000.0f, &out), set.models[r.lod]) << r.distance;
        EXPECT_EQ(out, set.models[r.lod]);
        int32_t level = -1;
        SelectLODPlain(set, r.distance, 1000.0f, level);
        EXPECT_EQ(level, r.plain) << r.distance;
        EXPECT_EQ(SelectLODHalfStep(set, r.distance, 1000.0f, nullptr), set.models[r.half]) << r.distance;
        EXPECT_EQ(SelectLODPreferLast(set, r.distance, 1000.0f, nullptr), set.models[r.last]) << r.distance;
    }
    DetailDistanceFactor = savedFactor;
}

TEST_F(ModelDrawingTest, TerrainLitPropTakesTheLightMapUnderEachVertex) {
    const size_t cell = 10 * size_t(kLightMapSide) + 10, tintCell = 2 * size_t(kTerrainGridSide) + 2;
    const uint32_t savedLight = LightMap[cell], savedTint = TerrainColorMap[tintCell];
    LightMap[cell] = 0x00C85020u;
    TerrainColorMap[tintCell] = 0x00908070u;  // tint +16, 0, -16
    test::MeshModel tri({{-50, -50, 0}, {-50, 50, 0}, {50, 50, 0}}, {{0, 1, 2}});
    for (uint32_t& w : tri.light[1]) w = 64;
    DrawTerrainLitModel(&tri.model, {0, 0, -400}, {1290, 0, 1290}, 0x80123456u, 1, 0, 0, 0);
    // Blue 32 + 8 - 16; green 80 + 8 + 16 * 64 / 128; red 200 + 8 + 136 * 64 / 128 + 16 held.
    EXPECT_EQ(VertexColourBuffer[0], 0x80FF6018u);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    for (const BatchVertex& v : Vertices(*draws[0])) EXPECT_EQ(v.diffuse, 0x80FF6018u);
    // The distant quad: the texel + tint + 6 per channel, each held.
    test::MeshModel quad({{-64, 0, 0}, {64, 0, 0}, {64, 128, 0}, {-64, 128, 0}}, {{0, 1, 2}, {0, 2, 3}});
    gfx::Recording().calls.clear();
    DrawLitSprite(&quad.model, {0, 0, -2000}, {1290, 0, 1290}, 0xFF000000u);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Vertices(*Draws()[0])[0].diffuse, 0xFFDE5616u);
    gfx::Recording().calls.clear();
    DrawLitSprite(&quad.model, {0, 0, -200}, {1290, 0, 1290}, 0xFF000000u);  // nearer than 256
    EXPECT_TRUE(Draws().empty());
    LightMap[cell] = savedLight;
    TerrainColorMap[tintCell] = savedTint;
}

TEST_F(ModelDrawingTest, RegionPropLightColour) {
    const MapLightColorRecord saved = MapLightColor;
    struct Row {
        int32_t grey;
        uint32_t colour, out;
    } rows[] = {{255, 0xFFFFFFFFu, 0xFFC8C8C8u}, {0, 0x80000000u, 0x80414141u}, {100, 0x00804000u, 0x00815141u}};
    for (const Row& r : rows) {
        MapLightColor.grey = r.grey;
        EXPECT_EQ(CalcModelLightColour(r.colour), r.out) << r.grey;
    }
    MapLightColor = saved;
}

TEST_F(ModelDrawingTest, ScreenSpriteCentreTestAndBatching) {
    // kx = 32 / 32 = 1: at z -100 the centre passes up to |x| = 356.
    struct Row {
        float x;
        bool written;
    } rows[] = {{356.0f, true}, {356.5f, false}, {0.0f, true}};
    for (const Row& r : rows) {
        gfx::Recording().calls.clear();
        DrawScreenSprite({r.x, 0, -100}, 400.0f, 400.0f, 255, 128, 64, 200, 0);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), r.written ? 1u : 0u) << r.x;
        if (!r.written) continue;
        const auto v = Vertices(*draws[0]);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].diffuse, 0xC8FF8040u);
        EXPECT_FLOAT_EQ(v[0].z, -84.0f);
        EXPECT_FLOAT_EQ(v[2].u, 0.990234375f);
    }
    // With the states kept, sprites gather in one batch.
    gfx::Recording().calls.clear();
    ShaderCommands.keepStates = 1;
    DrawScreenSprite({0, 0, -100}, 10, 10, 255, 255, 255, 255, 0);
    DrawScreenSprite({5, 0, -100}, 10, 10, 255, 255, 255, 255, 0);
    EXPECT_TRUE(Draws().empty());
    d3dFlushBatch();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->primitives, 4u);
}

// The highlight pass adds its texture over the 0x20 faces with the model's grey and, as
// alpha, how far the colour's sum passes 320 (at most 160); the environment pass over the
// 0x40 faces with its grey at alpha 128. Each needs its model flag and its setting.
TEST_F(ModelDrawingTest, HighlightAndEnvironmentPassesFollowColourFlagsAndSettings) {
    test::MeshModel oct = test::Octahedron(2.0f);
    oct.Flip();
    oct.faces[0].flags |= 0x20;  // both face the camera
    oct.faces[2].flags |= 0x40;
    oct.model.specularLevel = 200;
    oct.model.environmentLevel = 100;
    struct Row {
        uint32_t modelFlags;
        int32_t phong, environmental;
        uint32_t colour;
        std::vector<uint32_t> passes;  // the colour of each draw after pass 0
    } rows[] = {
        {0x60, 1, 0, 0xFFFFFFFFu, {0xA0C8C8C8u}},           // capped from 445
        {0x60, 1, 0, 0xFF6E6E6Eu, {0x0AC8C8C8u}},           // 330: 10
        {0x60, 1, 0, 0xFF646464u, {}},                      // 300: too dark
        {0x60, 0, 1, 0xFF646464u, {0x80646464u}},
        {0x60, 1, 1, 0xFFFFFFFFu, {0xA0C8C8C8u, 0x80646464u}},
        {0x40, 1, 1, 0xFFFFFFFFu, {0x80646464u}},
        {0x20, 0, 1, 0xFFFFFFFFu, {}},
        {0x60, 0, 0, 0xFFFFFFFFu, {}},
    };
    for (const Row& r : rows) {
        oct.model.flags = r.modelFlags;
        RenderVars.phong = r.phong;
        RenderVars.environmental = r.environmental;
        gfx::Recording().calls.clear();
        DrawModel(&oct.model, {0, 0, -20}, r.colour, 0, 0, 0, 0, 1.0f);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1 + r.passes.size()) << std::hex << r.colour << " " << r.modelFlags;
        for (size_t i = 0; i < r.passes.size(); ++i) {
            EXPECT_EQ(draws[i + 1]->primitives, 1u);
            for (const BatchVertex& v : Vertices(*draws[i + 1])) EXPECT_EQ(v.diffuse, r.passes[i]) << i;
        }
    }
    RenderVars.phong = RenderVars.environmental = 0;
}

// Fur: with no shell factor "r.fur" gives eight shells; they thin out from "r.minfurdist"
// (512 when 0) over "r.maxfurdist" (1024 when 0) of "mdl_dist", n shells drawing n - 1
// times, each fainter by alpha / n and pushed one shell length against the normals.
TEST_F(ModelDrawingTest, FurShellsByDistanceAndSettings) {
    test::ResetScriptState();
    test::MeshModel oct = test::Octahedron(2.0f);
    oct.Flip();
    oct.model.furShellLength = 0.5f;
    struct Row {
        int32_t furTexture, fur;
        float factor, minDist, maxDist, distance;
        int32_t shellDraws;
    } rows[] = {
        {0, 1, 0.0f, 0, 0, 300, 7},   {0, 1, 0.0f, 0, 0, 1024, 3}, {0, 1, 0.0f, 0, 0, 1536, 0},
        {0, 2, 1.5f, 0, 0, 300, 2},   {0, 1, 0.0f, 100, 200, 200, 3}, {0, 0, 0.0f, 0, 0, 300, 0},
        {-1, 1, 0.0f, 0, 0, 300, 0},  {0, 1, 0.0f, 0, 0, -1, 0},
    };
    for (const Row& r : rows) {
        oct.model.furTexture = r.furTexture;
        oct.model.furShellFactor = r.factor;
        RenderVars.fur = r.fur;
        RenderVars.minfurdist = r.minDist;
        RenderVars.maxfurdist = r.maxDist;
        SetEngineFloat(EngineVarIndexes.mdlDist, r.distance);
        gfx::Recording().calls.clear();
        DrawModel(&oct.model, {0, 0, -20}, 0xFF808080u, 0, 0, 0, 0, 1.0f);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), size_t(1 + r.shellDraws)) << r.distance << " fur " << r.fur;
        EXPECT_EQ(TextureOverrideObject, -1);
        const float step = 255.0f / float(r.shellDraws + 1);
        for (int32_t k = 1; k <= r.shellDraws; ++k) {
            const auto v = Vertices(*draws[size_t(k)]);
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(v[0].diffuse >> 24, uint32_t(255.0f - step * float(k))) << k;
        }
        if (r.shellDraws == 0) continue;
        // The front vertex (+z, toward the camera) moves toward the camera a shell at a time.
        EXPECT_NEAR(ViewVertexBuffer[4].z, -18.0f + 0.5f * float(r.shellDraws), 1e-4f);
    }
    RenderVars.fur = 0;
    RenderVars.minfurdist = RenderVars.maxfurdist = 0.0f;
    test::ResetScriptState();
}

// A character draws its second model first (at full alpha, or its own while it is down to
// that model alone), then its model with its alpha; lost parts swap their faces.
TEST_F(ModelDrawingTest, CharacterPartMaskAndSecondModel) {
    // Four separate triangles: plain, part 0 whole, part 0 lost, never drawn.
    std::vector<Vec3> p;
    std::vector<std::array<uint16_t, 3>> tris;
    for (uint16_t k = 0; k < 4; ++k) {
        const float x = -30.0f + 20.0f * float(k);
        p.insert(p.end(), {{x, 0, 0}, {x + 5, 0, 0}, {x, 5, 0}});
        tris.push_back({uint16_t(3 * k), uint16_t(3 * k + 2), uint16_t(3 * k + 1)});
    }
    test::MeshModel body(p, tris);
    body.faces[1].flags |= 0x10000;
    body.faces[2].flags |= 0x20000;
    body.faces[3].flags |= 0x4000;
    test::MeshModel remains({{0, -20, 0}, {5, -20, 0}, {0, -15, 0}}, {{0, 2, 1}});
    CharacterType type{};
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = &body.model;
    Characters[0] = Character{};
    Characters[0].typeRecord = &type;
    Characters[0].scale = 1.0f;
    Characters[0].position = {0, 0, -100};
    Characters[0].lightColour[0] = Characters[0].lightColour[1] = Characters[0].lightColour[2] = 100.0f;
    RenderVars.shadows = 0;
    // The faces each draw shows, known by their corners' texture coordinates (vertex i has u
    // = i / 8; the pose without tracks moves the vertices, not these).
    const auto drawnFaces = [] {
        std::vector<std::vector<int>> out;
        for (const auto& d : test::RecordedDraws()) {
            std::set<int> faces;
            for (const BatchVertex& v : test::BatchVertices(*d)) faces.insert(int(std::lround(v.u * 8.0f)) / 3);
            out.emplace_back(faces.begin(), faces.end());
        }
        return out;
    };
    struct Row {
        uint32_t variantBits, stateBits;
        float alpha;
        bool second;
        std::vector<uint32_t> alphas;
        std::vector<int> bodyFaces;
    } rows[] = {
        {0, 0, 200, false, {200}, {0, 1}},
        {1, 0, 200, false, {200}, {0, 2}},
        {0x100, 0, 200, false, {200}, {0, 1}},  // only the low eight bits name parts
        {0, 0, 0, false, {}, {}},
        {0, 0, 200, true, {255, 200}, {0, 1}},
        {0, 0x400, 90, true, {90}, {}},
    };
    for (const Row& r : rows) {
        type.secondModelSet.modelCount = r.second ? 1 : 0;
        type.secondModelSet.models[0] = r.second ? &remains.model : nullptr;
        Characters[0].variantBits = r.variantBits;
        Characters[0].stateBits = r.stateBits;
        Characters[0].alpha = r.alpha;
        gfx::Recording().calls.clear();
        DrawCharacter(0);
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), r.alphas.size()) << r.variantBits << " " << r.second;
        for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(Vertices(*draws[i])[0].diffuse >> 24, r.alphas[i]) << i;
        if (!r.bodyFaces.empty()) {
            EXPECT_EQ(drawnFaces().back(), r.bodyFaces) << r.variantBits;
        }
        if (r.second) {
            EXPECT_EQ(draws[0]->primitives, 1u) << "the second model first";
        }
        EXPECT_EQ(ModelFaceMask, kDefaultModelFaceMask);
    }
    // Drawn fully transparent and without a second model, a character still casts its shadow.
    type.secondModelSet.modelCount = 0;
    type.secondModelSet.models[0] = nullptr;
    Characters[0].variantBits = Characters[0].stateBits = 0;
    Characters[0].alpha = 0.0f;
    const int32_t characters = CharacterCount;
    CharacterCount = 1;
    RenderVars.shadows = 2;
    ShadowTextureCount = 0;
    DrawCharacter(0);
    EXPECT_EQ(ShadowTextureCount, 1);
    RenderVars.shadows = 0;
    ShadowTextureCount = 0;
    CharacterCount = characters;
    Characters[0] = Character{};
}

// A character's shadow image is cut from the faces its body shows: a lost part is missing
// from the shadow as from the body, and what replaces it casts.
TEST_F(ModelDrawingTest, CharacterShadowShowsTheBodyItsPartsLeave) {
    // Two flat triangles on the ground, each wound both ways: part 0 whole left of the origin,
    // part 0 lost right of it.
    std::vector<Vec3> p;
    std::vector<std::array<uint16_t, 3>> tris;
    for (const float x : {-30.0f, 10.0f}) {
        const uint16_t n = uint16_t(p.size());
        p.insert(p.end(), {{x, 0, -10}, {x + 20, 0, -10}, {x, 0, 10}});
        tris.push_back({n, uint16_t(n + 1), uint16_t(n + 2)});
        tris.push_back({n, uint16_t(n + 2), uint16_t(n + 1)});
    }
    test::MeshModel body(p, tris);
    body.faces[0].flags |= 0x10000;
    body.faces[1].flags |= 0x10000;
    body.faces[2].flags |= 0x20000;
    body.faces[3].flags |= 0x20000;
    CharacterType type{};
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = &body.model;
    Characters[0] = Character{};
    Characters[0].typeRecord = &type;
    Characters[0].scale = 1.0f;
    Characters[0].alpha = 255.0f;
    Characters[0].position = {0, 0, -100};
    Characters[0].lightColour[0] = Characters[0].lightColour[1] = Characters[0].lightColour[2] = 100.0f;
    const int32_t characters = CharacterCount;
    CharacterCount = 1;
    RenderVars.shadows = 2;
    for (const uint32_t bits : {0u, 1u}) {
        Characters[0].variantBits = bits;
        ShadowTextureCount = 0;
        DrawCharacter(0);
        ASSERT_EQ(ShadowTextureCount, 1) << bits;
        int left = 0, right = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (ShadowTextures[0].image[y * 64 + x] == 0xFFFF) ++(x < 32 ? left : right);
        const bool lost = bits != 0;
        EXPECT_EQ(left > 0, !lost) << bits;
        EXPECT_EQ(right > 0, lost) << bits;
        EXPECT_EQ(ModelFaceMask, kDefaultModelFaceMask);
    }
    RenderVars.shadows = 0;
    ShadowTextureCount = 0;
    CharacterCount = characters;
    Characters[0] = Character{};
}

} // namespace
