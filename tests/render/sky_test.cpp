// The sky pass on the recording device: the "render_sky" list run with its depth range, and
// the plane and sphere drawers' culling and colours read back from the recorded draws.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/gfx/recording_device.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/render.h"
#include "render/scene_local.h"
#include "render/shader_commands_local.h"
#include "render/sky.h"
#include "render/sky_gradients.h"
#include "render/sky_local.h"
#include "render_fixture.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"

namespace {

// A model over caller-owned arrays: faces as vertex triples, one texture coordinate per vertex.
struct TestModel {
    // The model's pointers point into these vectors, so a copy of a TestModel would still point
    // into the original's arrays.
    std::vector<Vec3> positions;
    std::vector<ModelFace> faces;
    std::vector<ModelUv> uvs;
    Model model{};

    TestModel(std::vector<Vec3> p, const std::vector<std::array<uint16_t, 3>>& tris) : positions(std::move(p)) {
        for (const auto& t : tris) {
            ModelFace f{};
            // Corner and texture-coordinate index are the same vertex number, so each face reads
            // the coordinate stored for its own vertex.
            for (int k = 0; k < 3; ++k) f.corners[k] = f.uvIndex[k] = t[size_t(k)];
            faces.push_back(f);
        }
        // Vertex i gets coordinates (i, i / 2): vertex 7, for example, gets (7, 3.5), which the
        // plane test reads back.
        for (size_t i = 0; i < positions.size(); ++i) uvs.push_back({float(i), float(i) * 0.5f});
        model.vertexCount = uint32_t(positions.size());
        model.faceCount = uint32_t(faces.size());
        model.uvCount = uint32_t(uvs.size());
        model.positions = positions.data();
        model.faces = faces.data();
        model.uvs = uvs.data();
    }
};

class SkyTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        // Installs the recording renderer and keeps the previous factory so TearDown can put it
        // back.
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        // The shader, lookup, sector and camera records are globals shared between tests, so each
        // is cleared here and again in TearDown.
        ShaderCommands = ShaderCommandsRecord{};
        ResourceLookup.currentModel = nullptr;
        SectorLocator.viewMask = 0;
        SceneState.terrainPortalCount = 0;
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        // The sphere tests overwrite the common sphere model set; it is saved here and restored in
        // TearDown.
        savedSphere_ = CommonResources.skySphereModels;
        // Starting up records calls; clearing them leaves only the test body's calls for Draws and
        // FogStarts.
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        CommonResources.skySphereModels = savedSphere_;
        SkySphereGradient.vertexCount = 0;
        ShaderCommands = ShaderCommandsRecord{};
        ResourceLookup.currentModel = nullptr;
        SectorLocator.viewMask = 0;
        Camera = CameraRecord{};
        test::ResetResourceState();
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    // Wraps the lines in a "shader <name> { ... }" block and runs it as configuration.
    void Compile(const char* name, const std::string& lines) {
        RunCfg(std::string("shader ") + name + "\n{\n" + lines + "}\n");
    }
    static std::vector<std::shared_ptr<gfx::DrawSnapshot>> Draws() { return test::RecordedDraws(); }
    static std::vector<BatchVertex> Vertices(const gfx::DrawSnapshot& d) { return test::BatchVertices(d); }
    // The values the fog start was set to, in order.
    static std::vector<uint32_t> FogStarts() {
        std::vector<uint32_t> out;
        // Only SetRenderState calls on the fog start are kept, with their value argument, so every
        // change is seen and not just the final state.
        for (const gfx::RecordedCall& c : gfx::Recording().calls)
            if (c.name == "SetRenderState" && c.args[0] == gfx::kRsFogStart) out.push_back(c.args[1]);
        return out;
    }
    // Each compiled list sets its own alpha test value, so this value shows which list, if any,
    // ran.
    static uint32_t AlphaRef() { return DeviceState.device->GetRenderState(gfx::kRsAlphaRef); }

    gfx::DriverFactory previous_ = nullptr;
    ModelSet savedSphere_{};
};

TEST_F(SkyTest, TheListRunsOnlyWhenTheOutdoorsShowsAndTheSkyIsOn) {
    Compile("render_sky", "alpha_testvalue 77\n");
    Compile("render_fastsky", "alpha_testvalue 33\n");
    ShaderCommands.keepStates = 1;
    struct Case {
        uint32_t viewMask;
        int32_t sky, fastsky;
        uint32_t alphaRef;
    } cases[] = {
        {0, 1, 0, 77}, {0, 1, 1, 33}, {0x80, 1, 0, 5}, {0x40, 1, 0, 77}, {0, 0, 0, 5},
    };
    // The alpha reference is reset to 5 before each case, so 5 means no list ran: a view mask of
    // 0x80 or sky 0 stops the pass, 0x40 does not, and fastsky 1 picks "render_fastsky" (33).
    for (const Case& c : cases) {
        DeviceState.device->SetRenderState(gfx::kRsAlphaRef, 5);
        SectorLocator.viewMask = c.viewMask;
        RenderVars.sky = c.sky;
        RenderVars.fastsky = c.fastsky;
        DrawSky();
        EXPECT_EQ(AlphaRef(), c.alphaRef) << c.viewMask << " " << c.sky << " " << c.fastsky;
    }
}

TEST_F(SkyTest, DistantFogMovesTheDepthRangeBeyondTheFogAndBack) {
    RenderVars.sky = 1;
    RenderVars.view = 40;
    RenderVars.distantfog = 1;
    RenderVars.distantfogstart = 0.25f;
    RenderVars.distantfogend = 0.75f;
    // The expected distances scale with the view setting: 40 * 512 = 20480, so the fog start is
    // moved to 20480 and back to 5120, and the fog end is 15360.
    const float d = 40.0f * 512.0f;
    // No "render_fastsky" list: nothing is drawn, but the range is still set and restored.
    RenderVars.fastsky = 1;
    DrawSky();
    EXPECT_EQ(FogStarts(), (std::vector<uint32_t>{gfx::FloatBits(1.0f * d), gfx::FloatBits(0.25f * d)}));
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsFogEnd), gfx::FloatBits(0.75f * d));
    EXPECT_TRUE(Draws().empty());

    gfx::Recording().calls.clear();
    // Under water both fog starts are 0 and the end is 0.6 * 20480 = 12288.
    Camera.underWater = 1;
    DrawSky();
    EXPECT_EQ(FogStarts(), (std::vector<uint32_t>{gfx::FloatBits(0.0f), gfx::FloatBits(0.0f)}));
    EXPECT_EQ(DeviceState.device->GetRenderState(gfx::kRsFogEnd), gfx::FloatBits(0.6f * d));

    gfx::Recording().calls.clear();
    // With distant fog off the fog start is never touched.
    RenderVars.distantfog = 0;
    DrawSky();
    EXPECT_TRUE(FogStarts().empty());
}

// On the 64 x 48 screen with projection 32, a vertex 100 units ahead is left of the screen
// from x = -100 on.
TEST_F(SkyTest, PlaneCullsWholeTrianglesAndScalesTheWorkingColours) {
    // Of the four triangles, the wholly-left one and the one nearer than 8 units are dropped; the
    // one across the left edge is kept whole.
    TestModel m({{-10, 0, -100}, {10, 0, -100}, {0, 10, -100},          // on screen
                 {-300, 0, -100}, {-250, 0, -100}, {-300, 10, -100},    // wholly left
                 {-300, 0, -100}, {0, 0, -100}, {-300, 20, -100},       // across the left edge
                 {0, 0, -5}, {1, 0, -5}, {0, 1, -5}},                   // nearer than 8 units
                {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
    for (int i = 0; i < 12; ++i) VertexColourBuffer[i] = 0x80C82010u;
    // Arguments: height offset 5, then the red, green and blue scales out of 255.
    DrawSkyPlane(&m.model, 5.0f, 510.0f, 255.0f, 127.5f);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Six indices for two triangles: the on-screen one and the one across the edge.
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    const std::vector<BatchVertex> v = Vertices(*draws[0]);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, -10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 5.0f);  // raised by the height offset
    EXPECT_FLOAT_EQ(v[0].z, -100.0f);
    // v[4] is vertex 7 of the triangle across the edge, so its coordinates are (7, 3.5).
    EXPECT_FLOAT_EQ(v[4].u, 7.0f);  // the face's texture coordinates
    EXPECT_FLOAT_EQ(v[4].v, 3.5f);
    EXPECT_FLOAT_EQ(v[3].x, -300.0f);
    // Worked colour: red 0xC8 = 200 * 510 / 255 = 400 clamps to 0xFF, green 0x20 * 255 / 255 stays
    // 0x20, blue 0x10 = 16 * 127.5 / 255 = 8, alpha 0x80 unchanged.
    for (const BatchVertex& bv : v) EXPECT_EQ(bv.diffuse, 0x80FF2008u);  // red clamped to 255

    // Nothing in front of the camera: nothing drawn.
    gfx::Recording().calls.clear();
    // Positive z is behind a camera looking along -z.
    TestModel behind({{0, 0, 100}, {10, 0, 100}, {0, 10, 100}}, {{0, 1, 2}});
    DrawSkyPlane(&behind.model, 0.0f, 255.0f, 255.0f, 255.0f);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(SkyTest, PlaneSkipsFacesWithCornersBeyondTheModelsArrays) {
    // Corner 40000 is far past the three vertices; face 1's texture index is set to a valid 2 so
    // only the corner is out of range.
    TestModel m({{-10, 0, -100}, {10, 0, -100}, {0, 10, -100}}, {{0, 1, 2}, {0, 1, 40000}});
    m.faces[1].uvIndex[2] = 2;
    m.model.faces = m.faces.data();
    DrawSkyPlane(&m.model, 0.0f, 255.0f, 255.0f, 255.0f);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->indices.size(), 3u);
}

TEST_F(SkyTest, SphereSharesItsVerticesInGradientColoursAndSkipsFacesBehind) {
    // Vertices 3 and 4 are behind the camera, so face {3, 4, 3} is skipped, yet all five vertices
    // are still sent.
    TestModel m({{-10, 0, -100}, {10, 0, -100}, {0, 10, -100}, {0, 0, 50}, {5, 0, 50}}, {{0, 1, 2}, {3, 4, 3}});
    CommonResources.skySphereModels.modelCount = 1;
    CommonResources.skySphereModels.models[0] = &m.model;
    for (uint32_t i = 0; i < 5; ++i) SkySphereGradient.vertexColours[i] = 0x112230u + i;
    SkySphereGradient.vertexCount = 5;
    // The last object drawn left its own world matrix: the sky's camera-space vertices must
    // not go through it.
    Camera.position = {100, 50, 100};
    SetSectorWorldMatrix();
    DrawSkySphere(0x40);
    gfx::Matrix world{};
    DeviceState.device->GetTransform(gfx::kTransformWorld, world);
    const gfx::Matrix identity = gfx::IdentityMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(world.m[i], identity.m[i]) << i;
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 1, 2}));
    const std::vector<BatchVertex> v = Vertices(*draws[0]);
    ASSERT_EQ(v.size(), 5u);
    // The gradient supplies red, green and blue; the argument 0x40 becomes the alpha.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(v[i].diffuse, 0x40112230u + i);
    EXPECT_EQ(DeviceState.device->GetTextureStageState(0, gfx::kTssColorOp), gfx::kTopModulate2x);
    bool modulated = false;
    // The first colour operation set on stage 0 must be modulate, even though the state left at
    // the end is modulate 2x.
    for (const gfx::RecordedCall& c : gfx::Recording().calls)
        if (c.name == "SetTextureStageState" && c.args[1] == gfx::kTssColorOp) {
            modulated = c.args[2] == gfx::kTopModulate;
            break;
        }
    EXPECT_TRUE(modulated);

    // Without a sphere model nothing is drawn.
    gfx::Recording().calls.clear();
    // With no models in the set nothing is drawn.
    CommonResources.skySphereModels.modelCount = 0;
    DrawSkySphere(255);
    EXPECT_TRUE(Draws().empty());
}

} // namespace
