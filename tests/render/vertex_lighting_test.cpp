// Vertex lighting of the processor model path: the static quarter-turn tables, the sun colour
// and the dynamic lights, with each colour channel held on its own.
#include <gtest/gtest.h>

#include <cmath>

#include "core/core.h"
#include "model_mesh_fixture.h"
#include "render/model_mappings_local.h"
#include "render/scene_local.h"
#include "render/vertex_lighting_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

class VertexLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSun_ = Sun;
        savedCamera_ = Camera;
        Camera.position = {0, 0, 0};
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        SceneState = SceneStateRecord{};
    }
    void TearDown() override {
        Sun = savedSun_;
        Camera = savedCamera_;
        SceneState = SceneStateRecord{};
    }
    SunRecord savedSun_;
    CameraRecord savedCamera_;
};

TEST_F(VertexLightingTest, StaticTablesTurnWithTheModelAndRiseWithHeight) {
    test::MeshModel cube = test::Cube(2.0f);
    cube.positions.push_back({0, 0, 0});  // used by no face
    cube.light[0].push_back(0), cube.light[1].push_back(0), cube.light[2].push_back(0), cube.light[3].push_back(0);
    cube.Bind();
    Sun.sunDirection[0] = -1.0f, Sun.sunDirection[1] = 0.0f, Sun.sunDirection[2] = 0.0f;  // light toward +x
    LightModelStatic(cube.model);
    // Vertex 0 is on the +x side at y -2 (h -0.125), vertex 6 on the -x side at y 2
    // (h 0.125), vertex 16 on the +z side at y -2, vertex 8 on +y at y 2.
    struct Row {
        uint32_t vertex;
        int32_t turns[4];
    } rows[] = {
        {0, {79, 0, -80, 0}},
        {6, {-79, 0, 80, 0}},
        {16, {0, 79, 0, -80}},
        {8, {0, 0, 0, 0}},
        {24, {30, 30, 30, 30}},
    };
    for (const Row& r : rows)
        for (int q = 0; q < 4; ++q) EXPECT_EQ(int32_t(cube.light[q][r.vertex]), r.turns[q]) << r.vertex << " turn " << q;

    // Up-facing faces: no sun part; 320 units up gives 20, 1000 units up is held at 40.
    test::MeshModel strip = test::FlatStrip(5000);
    for (size_t i = 0; i < strip.positions.size(); ++i) strip.positions[i].y = i < 3 ? 1000.0f : 320.0f;
    LightModelStatic(strip.model);
    EXPECT_EQ(strip.light[0][0], 40u);
    EXPECT_EQ(strip.light[3][14999], 20u);  // the last face's vertex, far past 4096 faces
}

TEST_F(VertexLightingTest, SunColourSwingsBrightColoursOnly) {
    test::MeshModel oct = test::Octahedron();
    SceneState.sunDirectionView = {0, -1, 0};  // light from above
    NormalBuffer[2] = {0, 1, 0};               // toward the light
    NormalBuffer[3] = {0, -1, 0};              // away
    NormalBuffer[0] = {1, 0, 0};               // edge-on: d 0
    struct Row {
        uint32_t colour, lit, dark;
    } rows[] = {
        {0x323232u, 0x323232u, 0x323232u},
        {0xC8C8C8u, 0xC4C4C4u, 0x8C8C8Cu},
        {0x00C864u, 0x00C482u, 0x008C46u},  // 200 and 100: swings 60 and 30
    };
    for (const Row& r : rows) {
        CalcSunVertexColours(oct.model, r.colour);
        EXPECT_EQ(oct.light[0][2], r.lit) << std::hex << r.colour;
        EXPECT_EQ(oct.light[0][3], r.dark) << std::hex << r.colour;
        EXPECT_EQ(oct.light[0][0], r.dark) << std::hex << r.colour;
    }
}

TEST_F(VertexLightingTest, FiveLightsAtMostEachChannelHeld) {
    test::MeshModel oct = test::Octahedron();
    const Vec3 at{0, 0, -100};
    for (uint32_t v = 0; v < 6; ++v) {
        ViewVertexBuffer[v] = at;
        NormalBuffer[v] = {0, 0, 1};
        oct.light[0][v] = 0;
    }
    oct.light[0][1] = 0x00BE00BEu;  // red and blue 190
    DynamicLight lights[7]{};
    float amounts[7][3]{};
    for (int i = 0; i < 7; ++i) {
        lights[i].position = at;
        lights[i].radius = 50.0f;
        amounts[i][2] = float(1 << i);  // blue
    }
    lights[0].position = {0, 0, 1000};  // out of reach: does not count
    amounts[1][0] = 20.0f;              // red
    LightModelDynamicWith(oct.model, at, lights, 7, amounts);
    // Lights 1..5 apply (2 + 4 + 8 + 16 + 32 blue), the sixth in reach ends the pass.
    EXPECT_EQ(oct.light[0][0], 0x0014003Eu);
    // Blue and red held at 196 each, green untouched.
    EXPECT_EQ(oct.light[0][1], 0x00C400C4u);
}

TEST_F(VertexLightingTest, CameraSpaceAndScaleAboutAPoint) {
    test::MeshModel oct = test::Octahedron();
    Camera.position = {10, 0, 0};
    TransformToCameraSpace(&oct.model, 10.0f, 0.0f, -5.0f);
    EXPECT_FLOAT_EQ(oct.positions[2].y, 1.0f);
    EXPECT_FLOAT_EQ(oct.positions[2].z, -5.0f);
    TransformToCameraSpace(nullptr, 0, 0, 0);
    ScaleModelAboutPoint(oct.model, {0, 1, -5}, 2.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(oct.positions[0].x, 2.0f);
    EXPECT_FLOAT_EQ(oct.positions[0].y, -2.0f);
    EXPECT_FLOAT_EQ(oct.positions[0].z, -5.0f);
}

} // namespace
