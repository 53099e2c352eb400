// Effect objects, flares and the planar mirror on the OpenGL device, read back through a
// screenshot file by regions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/scene_local.h"
#include "render/sector_fixture.h"
#include "render/shader_commands_local.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/image_writer.h"

namespace {

constexpr uint32_t kBackground = 0x000040u;

class EffectsGlTest : public GlRenderOn<test::ProcedureTest> {
protected:
    void BeforeStart() override {
        folder.Write("data/textures/white.tga", kdata::TgaFile32(16, 16, 8, std::vector<uint32_t>(256, 0xFFFFFFFFu)));
        folder.Write("data/textures/gfx/flare1.bmp", kdata::BmpFile24(16, 16, std::vector<uint32_t>(256, 0xFFFFFFu)));
    }
    void SetUp() override {
        GlRenderOn::SetUp();
        if (!started_) return;
        ClearGameObjects();
        ClearGfxObjectTypes();
        ClearFlares();
        AmbientParticles.count = 0;
        test::ClearSectorRecords();
        LookAlongMinusZ();
        d3dSetClearColor(0xFF000000u | kBackground);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
    }
    void TearDown() override {
        ClearGameObjects();
        ClearGfxObjectTypes();
        ClearFlares();
        test::ClearSectorRecords();
        Shaders.count = 0;
        ShaderCommands = ShaderCommandsRecord{};
        MirrorState = MirrorStateRecord{};
        Camera = CameraRecord{};
        GlRenderOn::TearDown();
    }
    // Turns the camera at the origin to `yaw`.
    static void TurnCamera(float yaw) {
        Camera.yaw = yaw;
        CalcCameraMatrix(yaw, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        SetupCamera();
    }
    // The screen now; each shot gets the next file.
    std::string Shot() {
        EXPECT_TRUE(TakeScreenshot("fx"));
        char name[32];
        std::snprintf(name, sizeof name, "fx%04d.BMP", ++shots_);
        return ReadShot(name);
    }
    int shots_ = 0;
};

// A sprite object 200 units along the view: whichever way the camera looks, a red square
// of 2 x 40 / 184 x 32 pixels sits upright in the middle of the screen.
TEST_F(EffectsGlTest, BillboardsFaceTheCamera) {
    RunCfg("procedure spark.draw\n{\ntexture white.tga\ncolor 255, 0, 0\nblend_none\nrender_sprite\n}\n");
    const int32_t type = AddGfxObjectType("spark");
    ASSERT_GT(type, 0);
    for (float yaw : {0.0f, 0.7f, -2.5f}) {
        SCOPED_TRACE(yaw);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        TurnCamera(yaw);
        ClearGfxObjects();
        GfxObject o{};
        o.type = uint16_t(type);
        o.size = {40.0f, 40.0f, 0.0f};
        o.hitSector = -1;
        o.position = {std::sin(yaw) * 200.0f, 0.0f, -std::cos(yaw) * 200.0f};
        ASSERT_EQ(AddGfxObject(o), 0);
        DrawFlaresAndRain(0);
        const std::string bmp = Shot();
        ASSERT_FALSE(bmp.empty());
        ExpectPixels(bmp, {{32, 24, 0xFF0000u}, {27, 19, 0xFF0000u}, {37, 29, 0xFF0000u}, {27, 29, 0xFF0000u},
                           {37, 19, 0xFF0000u}, {20, 24, kBackground}, {44, 24, kBackground},
                           {32, 12, kBackground}, {32, 36, kBackground}}, 3);
        // The same object in pass 1 only with its flag bit 0.
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        DrawFlaresAndRain(1);
        const std::string empty = Shot();
        ExpectPixels(empty, {{32, 24, kBackground}}, 3);
    }
}

// A flare adds its colour times its brightness over what is there, centred where its light
// stands on the screen, whatever the depth.
TEST_F(EffectsGlTest, AFlareAddsItsBrightnessAtTheLightsScreenPosition) {
    // 96 units right at 400 in front: the sprite centre at x = 32 + 96 / 384 x 32 = 40, its
    // half size (64 + 40) x 1 / 384 x 32 = 8.7 pixels.
    AddFlare(96, 0, -400, 1, 4.0f, 16.0f, 255, 128, 0);
    Flares.flares[0].brightness = 128.0f;
    DrawFlaresAndRain(0);
    const std::string bmp = Shot();
    ASSERT_FALSE(bmp.empty());
    // Modulate 2x saturates the colour to (255, 255, 0); half of it is added to the blue.
    ExpectPixels(bmp, {{40, 24, 0x808040u}, {35, 20, 0x808040u}, {46, 28, 0x808040u}, {28, 24, kBackground},
                       {40, 10, kBackground}, {52, 24, kBackground}}, 4);
}

// The camera stands in a room before a mirror wall at z = -400 of clear glass (a texture of
// alpha 0, laid over the reflection); behind it a red wall covers the right half of the world
// (x from 0 to 1000). The mirror shows it right of the screen's middle, out to
// x = 32 + 1000 / 1200 x 32, and the left half keeps the background.
TEST_F(EffectsGlTest, AMirrorShowsTheBoxBehindTheCamera) {
    RenderVars.showsectors = 1;
    RenderVars.view = 36;
    Shaders.count = 2;  // material 1: the mirror's, with no commands of its own
    test::PieceStore store;
    test::AddQuad(store, {{{-1000, -1000, -400}, {-1000, 1000, -400}, {1000, 1000, -400}, {1000, -1000, -400}}},
                  {0, 0, 1}, 0);
    store.faces[0].shaderWord = 1;
    test::AddQuad(store, {{{1000, -1000, 400}, {1000, 1000, 400}, {0, 1000, 400}, {0, -1000, 400}}}, {0, 0, -1}, 0,
                  0xFF7F0000u);
    test::FillPiece(0, store, {-1000, 1000, -1000, 1000, -1000, 1000}, 0x102);
    Sectors[0].usesMirrorShader = 1;
    Sectors[0].firstMirrorShader = 1;
    Sectors[0].firstFaceByShader[1] = 0;
    folder.Write("data/textures/clear.tga", kdata::TgaFile32(4, 4, 8, std::vector<uint32_t>(16, 0x00FFFFFFu)));
    int32_t clear = 0;
    GetTexture("clear.tga", &clear);
    ASSERT_GT(clear, 0);
    Sectors[0].textureSlots[1] = uint16_t(clear);
    store.textures[0] = 1;
    test::OneFileWithCameraInPieceZero(1);

    RenderMirror();
    ASSERT_EQ(SceneState.inMirrorPass, 1);
    SetupCamera();
    RenderVisibleSectors();
    const std::string bmp = Shot();
    ASSERT_FALSE(bmp.empty());
    ExpectPixels(bmp, {{40, 24, 0xFE0000u}, {56, 4, 0xFE0000u}, {56, 44, 0xFE0000u}, {34, 24, 0xFE0000u},
                       {29, 24, kBackground}, {4, 4, kBackground}, {4, 44, kBackground}}, 3);
}

} // namespace
