// Normals and computed texture coordinates of the processor path against hand-computed
// values: an octahedron (a coarse sphere), a cube, a quad of a sector material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "model_mesh_fixture.h"
#include "render/model_mappings_local.h"
#include "render/scene_local.h"
#include "render/shader_commands.h"
#include "render/shader_commands_local.h"
#include "sector_fixture.h"
#include "world/world.h"

namespace {

constexpr float kTol = 1e-4f;

void ExpectVec(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, kTol);
    EXPECT_NEAR(got.y, want.y, kTol);
    EXPECT_NEAR(got.z, want.z, kTol);
}

class ModelMappingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        ShaderCommands = ShaderCommandsRecord{};
        ShaderTime = 0;
        FrameTime = FrameTimeRecord{};
        ResourceLookup.currentModel = nullptr;
        ModelBeingDrawn = nullptr;
        test::ClearSectorRecords();
        CurrentSector = -1;
    }
    void TearDown() override {
        FrameTime = FrameTimeRecord{};
        ShaderTime = 0;
        ResourceLookup.currentModel = nullptr;
        ModelBeingDrawn = nullptr;
        CurrentSector = -1;
        test::ClearSectorRecords();
    }
    // The model's working vertices as its camera-space copy.
    static void ViewFromWorking(const Model& m, Vec3 offset = {0, 0, 0}) {
        for (uint32_t i = 0; i < m.vertexCount; ++i) ViewVertexBuffer[i] = vec3::Add(m.positions[i], offset);
    }
};

TEST_F(ModelMappingsTest, OctahedronNormalsPointAlongTheVerticesAndSkipDoubleSidedFaces) {
    test::MeshModel oct = test::Octahedron(3.0f);
    const float s = 1.0f / std::sqrt(3.0f);
    ASSERT_EQ(CalcModelFaceNormals(oct.model, nullptr), 8u);
    ExpectVec(NormalBuffer[0], {s, s, s});  // face (+x, +y, +z)

    CalcModelNormals(oct.model);
    for (uint32_t v = 0; v < 6; ++v) ExpectVec(NormalBuffer[v], vec3::Scale(oct.positions[v], 1.0f / 3.0f));

    // The camera-space copy gives the same directions wherever the model stands.
    ViewFromWorking(oct.model, {5.0f, -2.0f, -40.0f});
    CalcVertexNormals(oct.model);
    ExpectVec(NormalBuffer[4], {0, 0, 1});

    // Face (+x, +y, +z) double-sided: +x sums the other three faces of its side.
    oct.faces[0].flags = 1;
    CalcVertexNormals(oct.model);
    const float k = 1.0f / std::sqrt(11.0f);
    ExpectVec(NormalBuffer[0], {3 * k, -k, -k});
    // Only faces with a smooth-group bit count for the smooth normals: none here.
    CalcSmoothNormals(oct.model);
    ExpectVec(NormalBuffer[0], {0, 0, 0});
    oct.faces[1].flags = 0x20;
    CalcSmoothNormals(oct.model);
    ExpectVec(NormalBuffer[0], {s, s, -s});  // face (+x, +y, -z) alone
}

TEST_F(ModelMappingsTest, CubeFaceAndVertexNormalsAreTheSideNormals) {
    test::MeshModel cube = test::Cube(2.0f);
    const Vec3 sides[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    ASSERT_EQ(CalcModelFaceNormals(cube.model, nullptr), 12u);
    for (int f = 0; f < 12; ++f) ExpectVec(NormalBuffer[f], sides[f / 2]);
    CalcModelNormals(cube.model);
    for (int v = 0; v < 24; ++v) ExpectVec(NormalBuffer[v], sides[v / 4]);
}

TEST_F(ModelMappingsTest, ManyFacesAllGetTheirNormal) {
    test::MeshModel strip = test::FlatStrip(5000);
    ASSERT_EQ(CalcModelFaceNormals(strip.model, nullptr), 5000u);
    ExpectVec(NormalBuffer[4999], {0, 1, 0});
}

TEST_F(ModelMappingsTest, EnvironmentAndHighlightCoordinatesOfKnownRays) {
    test::MeshModel oct = test::Octahedron();
    ResourceLookup.currentModel = &oct.model;
    // Vertex 0 straight ahead with its normal toward the camera; vertex 1 with a normal
    // turned 45 degrees about y.
    ViewVertexBuffer[0] = {0, 0, -10};
    ViewVertexBuffer[1] = {0, 0, -10};
    NormalBuffer[0] = {0, 0, 1};
    NormalBuffer[1] = {0.70710678f, 0, 0.70710678f};
    for (uint32_t i = 2; i < 6; ++i) ViewVertexBuffer[i] = {0, 0, -10}, NormalBuffer[i] = {0, 0, 1};

    CalcEnvMappingXZ(oct.model, NormalBuffer);
    EXPECT_NEAR(MappingBuffer[0][0], 0.5f, kTol);
    EXPECT_NEAR(MappingBuffer[0][1], 0.5f, kTol);
    EXPECT_NEAR(MappingBuffer[1][0], 0.352416f, kTol);  // reflected toward (-1, 0, -2)
    EXPECT_NEAR(MappingBuffer[1][1], 0.5f, kTol);

    CalcEnvMapping(oct.model, NormalBuffer);
    EXPECT_NEAR(MappingBuffer[0][0], 1.54f, kTol);
    EXPECT_NEAR(MappingBuffer[0][1], -1.54f, kTol);

    // A sun shining along +z in view: the highlight direction is the view ray itself.
    SceneState.sunDirectionView = {0, 0, 1};
    NormalBuffer[0] = {0, 0, -1};
    CalcPhongMappingOf(oct.model, NormalBuffer);
    EXPECT_NEAR(MappingBuffer[0][0], 0.5f, kTol);
    EXPECT_NEAR(MappingBuffer[0][1], 0.5f, kTol);
    SceneState = SceneStateRecord{};
}

TEST_F(ModelMappingsTest, ModelFaceCoordinatesCopyScaleAndScrollByFraction) {
    test::MeshModel cube = test::Cube();
    DuplicateModelMapping(-1);  // no current model: nothing
    ResourceLookup.currentModel = &cube.model;
    DuplicateModelMapping(-1);
    const ModelUv& uv = cube.uvs[cube.faces[3].uvIndex[2]];
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][4], uv.u);
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][5], uv.v);
    ScrollModelMapping(2.25f, -1.5f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][4], uv.u + 0.25f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][5], uv.v - 0.5f);
    ScaleModelMapping(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][4], (uv.u + 0.25f) * 2.0f);
    // A layer the model lacks leaves the coordinates alone.
    DuplicateModelMapping(1);
    EXPECT_FLOAT_EQ(FaceUVBuffer[3][4], (uv.u + 0.25f) * 2.0f);
}

TEST_F(ModelMappingsTest, PushAlongNormalsMovesTheWorkingVerticesInward) {
    test::MeshModel oct = test::Octahedron(4.0f);
    ResourceLookup.currentModel = &oct.model;
    PushModelAlongNormals(1.0f);
    ExpectVec(oct.positions[2], {0, 3, 0});
    ExpectVec(oct.positions[5], {0, 0, -3});
}

// A sector piece of one quad facing the camera (material 3) seen head-on from 100 units.
class SectorMappingsTest : public ModelMappingsTest {
protected:
    void SetUp() override {
        ModelMappingsTest::SetUp();
        test::AddQuad(store_, {Vec3{-1, -1, -100}, Vec3{-1, 1, -100}, Vec3{1, 1, -100}, Vec3{1, -1, -100}}, {0, 0, 1},
                      0);
        store_.faces[0].shaderWord = 3;
        test::FillPiece(0, store_, SectorBox{}, 0);
        Sectors[0].firstFaceByShader[3] = 0;
        for (int i = 0; i < 4; ++i) CameraVertices[i] = store_.positions[size_t(i)];
        CurrentSector = 0;
    }
    test::PieceStore store_;
};

TEST_F(SectorMappingsTest, GroupNormalsFlagTheMaterialsVertices) {
    std::memset(MaterialVertexFlags, 1, 8);
    CalcGroupNormals(3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MaterialVertexFlags[i], 1);
        // Winding (bottom left, top left, top right) as the viewer sees it: toward -z.
        ExpectVec(NormalBuffer[i], {0, 0, -1});
    }
    CalcGroupNormals(4);  // no faces of material 4
    EXPECT_EQ(MaterialVertexFlags[0], 0);
}

TEST_F(SectorMappingsTest, ReflectionGreysAtTheirAngles) {
    CalcGroupNormals(3);
    // c = |normalise(P) . N|: made 0.5 by the normal, then 1 (head-on).
    const Vec3 p = vec3::Normalised(CameraVertices[0]);
    const Vec3 side = vec3::Normalised(vec3::Cross(p, {0, 1, 0}));
    const Vec3 half = vec3::Add(vec3::Scale(p, 0.5f), vec3::Scale(side, std::sqrt(0.75f)));
    NormalBuffer[0] = half;
    NormalBuffer[1] = vec3::Normalised(CameraVertices[1]);
    struct Row {
        int kind;  // 0 reflection 250, 1 reflection 200, 2 the 45-degree one
        uint32_t atHalf, headOn;
    } rows[] = {{0, 0, 250}, {1, 50, 250}, {2, 250, 0}};
    for (const Row& r : rows) {
        if (r.kind == 2) CalcReflection45(3);
        else CalcReflection(3, r.kind == 0 ? 250.0f : 200.0f);
        EXPECT_NEAR(double(VertexColourBuffer[0] & 0xFF), double(r.atHalf), 1.0) << r.kind;
        EXPECT_EQ(VertexColourBuffer[0] >> 24, 0u);
        EXPECT_NEAR(double(VertexColourBuffer[1] & 0xFF), double(r.headOn), 1.0) << r.kind;
        EXPECT_EQ(VertexColourBuffer[1] & 0xFF, (VertexColourBuffer[1] >> 16) & 0xFF);
    }
}

TEST_F(SectorMappingsTest, ScrollActsOnTheCoordinatesTheLastMappingWrote) {
    DuplicateMapping(3, 2);  // set 2 does not exist
    EXPECT_EQ(ShaderCommands.uvModified, 0);
    DuplicateMapping(3, 0);
    EXPECT_EQ(ShaderCommands.uvModified, 2);
    EXPECT_FLOAT_EQ(FaceUVBuffer[0][2], 1.0f);  // corner 1: u 1, v 0
    EXPECT_FLOAT_EQ(FaceUVBuffer[0][3], 0.0f);
    ScrollMapping(3, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[0][2], 1.25f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[0][3], 0.5f);

    CalcGroupNormals(3);
    CalcEnvMappingZ(3);
    ShaderCommands.uvModified = 1;
    const float u = MappingBuffer[2][0];
    ScrollMapping(3, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(MappingBuffer[2][0], u + 0.25f);
    EXPECT_FLOAT_EQ(FaceUVBuffer[0][2], 1.25f);  // the per-face pairs stay

    // A quarter turn about (0.5, 0.5) after 1000 ms of the game clock at speed pi/2 (the
    // shader clock, an object's age, does not count).
    ShaderCommands.uvModified = 2;
    FrameTime.gameMs = 1000;
    ShaderTime = 250;
    RotateMapping(3, 1.5707964f, 0.5f, 0.5f);
    EXPECT_NEAR(FaceUVBuffer[0][2], 0.5f, kTol);  // (1.25, 0.5) -> (0.5, 1.25)
    EXPECT_NEAR(FaceUVBuffer[0][3], 1.25f, kTol);
}

TEST_F(ModelMappingsTest, SkyFadeAndScroll) {
    test::MeshModel sky({{0, 0, 1000}, {0, 0, 2000}, {0, 0, 8000}}, {{0, 1, 2}});
    // The game clock scrolls the sky, not the age an effect object left in the shader clock.
    FrameTime.gameMs = 4000;
    ShaderTime = 123;
    CalcSkyMapping(&sky.model, 2, 200.0f);
    EXPECT_EQ(SkyScroll, 2000u);
    EXPECT_EQ(VertexColourBuffer[0], 0xC8FFFFFFu);  // nearer than 1405: alpha A
    // 2000 units: d = 600; a = trunc(200 * 550 / 600 - 200 / 12) = 166.
    EXPECT_EQ(VertexColourBuffer[1] >> 24, 166u);
    EXPECT_EQ(VertexColourBuffer[2] >> 24, 0u);
    EXPECT_NEAR(sky.uvs[1].u, 0.0f + 2000.0f / 262144.0f, 1e-6f);
    EXPECT_NEAR(sky.uvs[1].v, 2000.0f / 1024.0f + 2000.0f / 262144.0f, 1e-5f);
}

} // namespace
