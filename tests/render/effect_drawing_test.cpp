// The two effect passes on the recording device: which objects of the two lists reach their
// draw hook, how a run of one type shares its texture, the rain drops and the flares.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/render_fixture.h"
#include "render/scene_local.h"
#include "render/shader_commands_local.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/image_writer.h"
#include "world/world.h"

namespace {

class EffectDrawingTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        folder.Write("data/textures/white.tga", kdata::TgaFile32(16, 16, 8, std::vector<uint32_t>(256, 0xFFFFFFFFu)));
        previous_ = test::UseRecordingRenderer(folder);
        StartRenderer();
        ClearAll();
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = 32.0f;
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        RunCfg("procedure spark.draw\n{\ntexture white.tga\nrender_sprite\n}\n");
        type_ = uint16_t(AddGfxObjectType("spark"));
        ASSERT_GT(type_, 0);
        gfx::Recording().calls.clear();
    }
    void TearDown() override {
        ClearAll();
        Camera = CameraRecord{};
        for (int32_t i = 1; i < kResourceSlots; ++i) ReleaseImage(i);
        test::StopRecordingRenderer(previous_);
        gfx::ResetRecording();
        ProcedureTest::TearDown();
    }
    static void ClearAll() {
        ClearGameObjects();
        ClearGfxObjectTypes();
        ClearFlares();
        AmbientParticles.count = 0;
        SectorLocator.viewMask = 0;
        std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
        ShaderCommands = ShaderCommandsRecord{};
    }
    GfxObject Object(float z, uint16_t flags = 0) const {
        GfxObject o{};
        o.type = type_;
        o.flags = flags;
        o.position = {0.0f, 0.0f, z};
        o.size = {4.0f, 4.0f, 0.0f};
        o.hitSector = -1;
        return o;
    }
    static size_t TexturesBound() {
        size_t n = 0;
        for (const gfx::RecordedCall* c : gfx::Recording().Named("SetTexture"))
            if (c->object) ++n;
        return n;
    }
    uint16_t type_ = 0;
    gfx::DriverFactory previous_ = nullptr;
};

// "mdl_dist" is written only for an object that passed the tests, just before its hook runs.
TEST_F(EffectDrawingTest, WhichObjectsReachTheirHook) {
    struct Case {
        const char* name;
        bool client;
        float z;          // world z = camera-space z here
        float zScale;
        uint16_t flags;
        int32_t pass;
        int32_t sector;   // -1 none; 3 not drawn, 4 drawn this frame
        bool drawn;
    } cases[] = {
        {"main list, 300 behind the camera", false, 300, 0, 0, 0, -1, true},
        {"main list, 505 behind", false, 505, 0, 0, 0, -1, false},
        {"main list, outside the cone", false, -100, 0, 0, 0, -1, false},
        {"client list, 9 in front", true, -9, 0, 0, 0, -1, true},
        {"client list, 7 in front", true, -7, 0, 0, 0, -1, false},
        {"client list, pushed back by its z scale", true, -9, 2, 0, 0, -1, false},
        {"pass-1 object in pass 0", false, -100, 0, kGfxPostRender, 0, -1, false},
        {"pass-1 object in pass 1", false, -100, 0, kGfxPostRender, 1, -1, true},
        {"pass-0 object in pass 1", false, -100, 0, 0, 1, -1, false},
        {"its sector not drawn", false, -100, 0, 0, 0, 3, false},
        {"its sector not drawn, always drawn", false, -100, 0, kGfxAlwaysRender, 0, 3, true},
        {"its sector drawn", false, -100, 0, 0, 0, 4, true},
    };
    SectorDrawnFlags[4] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearGameObjects();
        GfxObject o = Object(c.z, c.flags);
        o.size.z = c.zScale;
        o.hitSector = c.sector;
        if (std::strstr(c.name, "cone")) o.position.x = 2000.0f;
        if (c.client) {
            ClientGfxObjects.objects[0] = o;
            ClientGfxObjects.count = 1;
        } else {
            ASSERT_EQ(AddGfxObject(o), 0);
        }
        SetVar("mdl_dist", -1.0f);
        DrawFlaresAndRain(c.pass);
        EXPECT_EQ(Var("mdl_dist") != -1.0f, c.drawn);
        if (c.drawn) {
            EXPECT_FLOAT_EQ(Var("mdl_dist"), -(c.z + c.zScale));
        }
        EXPECT_EQ(ShaderCommands.keepStates, 0);
        EXPECT_EQ(RenderPresets.keepTextures, 0);
    }
}

// Three objects of one type with the merge flag bind the texture once; a culled one in the
// middle ends the run, and without r.merge each binds its own.
TEST_F(EffectDrawingTest, ARunOfOneTypeSharesItsTexture) {
    struct Case {
        int merge;
        float middleZ;
        size_t binds;
    } cases[] = {{1, -100, 1}, {1, 600, 2}, {0, -100, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge * 1000 + c.middleZ);
        ClearGameObjects();
        RenderVars.merge = c.merge;
        AddGfxObject(Object(-100, kGfxMergable));
        AddGfxObject(Object(c.middleZ, kGfxMergable));
        AddGfxObject(Object(-100, kGfxMergable));
        gfx::Recording().calls.clear();
        DrawFlaresAndRain(0);
        EXPECT_EQ(TexturesBound(), c.binds);
        EXPECT_EQ(ShaderCommands.keepStates, 0);
        EXPECT_EQ(RenderPresets.keepTextures, 0);
    }
}

// A drop 500 in front falls along (60, -200, 60) x 1.3: a thin triangle from where it fell
// from down to it; none with the outdoors hidden or in pass 1.
TEST_F(EffectDrawingTest, RainDropsAreThinTrianglesAlongTheFall) {
    RenderVars.wpcount = 1;
    AmbientParticles.count = 1;
    AmbientParticles.positions[0] = {0.0f, 0.0f, -500.0f};
    DrawFlaresAndRain(0);
    auto draws = test::RecordedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<BatchVertex> v = test::BatchVertices(*draws[0]);
    ASSERT_EQ(v.size(), 3u);
    const float width = 578.0f * 0.001f + 1.0f;
    EXPECT_NEAR(v[0].x, -78.0f, 1e-3);
    EXPECT_NEAR(v[0].y, 260.0f, 1e-3);
    EXPECT_NEAR(v[0].z, -578.0f, 1e-3);
    EXPECT_NEAR(v[1].x, -width, 1e-3);
    EXPECT_NEAR(v[2].x, width, 1e-3);
    EXPECT_NEAR(v[1].z, -500.0f, 1e-3);
    EXPECT_EQ(v[0].diffuse, 0x60708080u);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f);

    for (int32_t pass : {0, 1}) {
        AmbientParticles.count = 1;
        AmbientParticles.positions[0] = {0.0f, 0.0f, -500.0f};
        SectorLocator.viewMask = pass == 0 ? 0x80 : 0;
        gfx::Recording().calls.clear();
        DrawFlaresAndRain(pass);
        EXPECT_TRUE(test::RecordedDraws().empty()) << pass;
    }
}

// Flares draw additively over everything without writing depth, only from 128 in front; the
// pass then puts the blend, depth test and depth writes back.
TEST_F(EffectDrawingTest, FlaresAreAdditiveAndRestoreTheStates) {
    AddFlare(0, 0, -400, 1, 4, 16, 255, 255, 255);
    AddFlare(0, 0, -100, 2, 4, 16, 255, 255, 255);  // too near
    Flares.flares[0].brightness = Flares.flares[1].brightness = 100.0f;
    DrawFlaresAndRain(0);
    auto draws = test::RecordedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<BatchVertex> v = test::BatchVertices(*draws[0]);
    ASSERT_EQ(v.size(), 4u);  // one sprite
    // Half size (64 + 40) x size 1.
    EXPECT_NEAR(v[1].x - v[0].x, 2 * 104.0f, 1e-3);
    EXPECT_EQ(v[0].diffuse >> 24, 100u);
    const gfx::StateBlock& s = draws[0]->state;
    EXPECT_EQ(s.render[gfx::kRsDestBlend], uint32_t(gfx::kBlendOne));
    EXPECT_EQ(s.render[gfx::kRsZFunc], uint32_t(gfx::kCmpAlways));
    EXPECT_EQ(s.render[gfx::kRsZWriteEnable], 0u);
    EXPECT_EQ(s.render[gfx::kRsFogEnable], 0u);
    EXPECT_EQ(ShaderCommands.keepStates, 0);
    EXPECT_EQ(RenderPresets.keepTextures, 0);
    // States after the pass: the last recorded values.
    uint32_t dest = 0, zfunc = 0, zwrite = 0;
    for (const gfx::RecordedCall* c : gfx::Recording().Named("SetRenderState")) {
        if (c->args[0] == gfx::kRsDestBlend) dest = c->args[1];
        if (c->args[0] == gfx::kRsZFunc) zfunc = c->args[1];
        if (c->args[0] == gfx::kRsZWriteEnable) zwrite = c->args[1];
    }
    EXPECT_EQ(dest, uint32_t(gfx::kBlendInvSrcAlpha));
    EXPECT_EQ(zfunc, uint32_t(gfx::kCmpLessEqual));
    EXPECT_EQ(zwrite, 1u);
}

} // namespace
