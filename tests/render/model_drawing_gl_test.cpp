// Models and sprites on the OpenGL device, read back through a screenshot file: a vertex-lit
// model with the sun from one side, the highlight, environment and fur passes, and a screen
// sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl_model_fixture.h"
#include "render/model_mesh_fixture.h"
#include "sim/sim.h"
#include "support/engine_state.h"

namespace {

constexpr uint32_t kClearColour = 0x000000u;

class ModelDrawingGlTest : public GlModelTest {
protected:
    void BeforeStart() override {
        // The passes keep their images by name across tests: an earlier test's image of the
        // same name (another folder's, or none) would otherwise stand in for these white ones.
        test::ResetResourceState();
        const std::vector<uint32_t> white(256, 0xFFFFFFu);
        folder.Write("data/textures/gfx/specular.bmp", kdata::BmpFile24(16, 16, white));
        folder.Write("data/textures/gfx/env_map.bmp", kdata::BmpFile24(16, 16, white));
    }
    // A 60 x 60 square facing the camera, `z` ahead, centred on x.
    static test::MeshModel Panel(float x, float z) {
        return test::MeshModel({{x - 30, -30, z}, {x - 30, 30, z}, {x + 30, 30, z}, {x + 30, -30, z}},
                               {{0, 1, 2}, {0, 2, 3}});
    }
};

// Two panels turned 45 degrees toward each other's side, the sun shining straight onto the
// left one: the left panel gets the colour plus its full swing (held at 196), the right one,
// edge-on to the sun, the colour minus it.
TEST_F(ModelDrawingGlTest, SunLitSideIsBrighterByTheSwing) {
    test::MeshModel panels({{-60, -30, -70}, {-60, 30, -70}, {-20, 30, -110}, {-20, -30, -110},
                            {20, -30, -110}, {20, 30, -110}, {60, 30, -70}, {60, -30, -70}},
                           {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
    panels.model.flags = 0x1000;
    // Light travels along the left panel's normal (-0.707, 0, -0.707).
    SceneState.sunDirectionView = {0.70710678f, 0.0f, 0.70710678f};
    // Grey 150: a swing of 60 each way.
    DrawModel(&panels.model, {0, 0, 0}, 0xFF969696u, 0, 0, 0, 0, 1.0f);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{14, 24, 0xC4C4C4u}, {50, 24, 0x5A5A5Au}, {32, 24, kClearColour}, {14, 2, kClearColour}}, 3);
}

// Over a (200, 100, 100) model the highlight adds its white texture at grey 255 and alpha
// 80 (the colour's sum less 320) to its own faces; the environment pass adds grey 128 at
// alpha 128 to its faces. The other side of the model keeps the plain colour.
TEST_F(ModelDrawingGlTest, ReflectionPassesBrightenOnlyTheirFaces) {
    // Two squares 120 ahead, left and right of the middle, as one model.
    test::MeshModel both({{-70, -30, -120}, {-70, 30, -120}, {-10, 30, -120}, {-10, -30, -120},
                          {10, -30, -120}, {10, 30, -120}, {70, 30, -120}, {70, -30, -120}},
                         {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
    both.faces[0].flags = both.faces[1].flags = 0x20;
    both.faces[2].flags = both.faces[3].flags = 0x40;
    both.model.flags = 0x60;
    both.model.specularLevel = 255;
    both.model.environmentLevel = 128;
    struct Row {
        int32_t phong, environmental;
        uint32_t left, right;
    } rows[] = {
        {1, 0, 0xFFB4B4u, 0xC86464u},
        {0, 1, 0xC86464u, 0xFFA4A4u},
        {0, 0, 0xC86464u, 0xC86464u},
    };
    for (const Row& r : rows) {
        ClearScreen();
        RenderVars.phong = r.phong;
        RenderVars.environmental = r.environmental;
        DrawModel(&both.model, {0, 0, 0}, 0xFFC86464u, 0, 0, 0, 0, 1.0f);
        const std::string bmp = Shot();
        ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
        ExpectPixels(bmp, {{16, 24, r.left}, {48, 24, r.right}, {32, 24, kClearColour}, {32, 2, kClearColour}}, 4);
    }
    RenderVars.phong = RenderVars.environmental = 0;
}

// Seven fainter shells of a square 100 ahead step toward the camera by 4 units each: the
// ring just outside the square's edge gets the outer shells' colour over the black, fainter
// than the square; from 1536 away no shell is left.
TEST_F(ModelDrawingGlTest, FurShellsFringeTheModelUntilFarAway) {
    test::ResetScriptState();
    test::MeshModel panel = Panel(0, -100);
    panel.model.furTexture = 0;
    panel.model.furShellLength = 4.0f;
    RenderVars.fur = 1;
    for (const float distance : {300.0f, 1536.0f}) {
        ClearScreen();
        SetEngineFloat(EngineVarIndexes.mdlDist, distance);
        DrawModel(&panel.model, {0, 0, 0}, 0xFFC8C8C8u, 0, 0, 0, 0, 1.0f);
        const std::string bmp = Shot();
        ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
        ExpectPixels(bmp, {{32, 24, 0xC8C8C8u}, {52, 24, kClearColour}}, 4);
        const int fringe = int(Pixel(bmp, 43, 24) & 0xFF), above = int(Pixel(bmp, 32, 12) & 0xFF);
        if (distance < 1000.0f) {
            EXPECT_GT(fringe, 60) << "fur at the right edge";
            EXPECT_LT(fringe, 0xC8 - 40);
            EXPECT_GT(above, 60) << "fur at the top edge";
        } else {
            EXPECT_LT(fringe, 4);
            EXPECT_LT(above, 4);
        }
    }
    RenderVars.fur = 0;
    test::ResetScriptState();
}

TEST_F(ModelDrawingGlTest, ScreenSpriteCoversItsSquare) {
    // Half size 20 at 100 units: 6.4 pixels each way around the centre.
    DrawScreenSprite({0, 0, -116}, 20.0f, 20.0f, 255, 128, 0, 255, 0);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {{32, 24, 0xFF8000u}, {28, 20, 0xFF8000u}, {36, 28, 0xFF8000u}, {32, 14, kClearColour},
                       {44, 24, kClearColour}}, 3);
}

} // namespace
