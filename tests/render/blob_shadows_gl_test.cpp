// A character's blob shadow on flat ground, on the OpenGL device: over a grey background the
// blob's middle is darkened by about its alpha of 135, its outside is not, and with
// "r.shadows" 0 the character gets none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/blob_shadows_local.h"
#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/model_drawing_local.h"
#include "render/scene_local.h"
#include "sim/sim.h"

namespace {

// The clear colour; any pixel the blob leaves alone keeps it.
constexpr uint32_t kGrey = 0x808080u;
// Both the camera and the character stand at this x and z.
constexpr float kGround = 100.0f * 512.0f;

class BlobShadowGlTest : public GlRenderTest {
protected:
    // Writes the shadow texture into the data folder before the device starts.
    void BeforeStart() override {
        // White whose alpha falls from full in the middle to none at the rim.
        std::vector<uint32_t> texels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Texel centres are mapped to -1..1 around the middle of the image.
                const float dx = (float(x) + 0.5f - 32.0f) / 32.0f, dy = (float(y) + 0.5f - 32.0f) / 32.0f;
                // Alpha falls linearly with the distance from the middle and is zero at and beyond
                // the unit circle; the texel next to the middle, at dx = dy = 0.5 / 32, gets t of
                // about 0.978, or alpha 249.
                const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                // Alpha goes in the top byte, above white colour.
                texels[size_t(y) * 64 + size_t(x)] = uint32_t(255.0f * t) << 24 | 0xFFFFFFu;
            }
        folder.Write("data/textures/gfx/shadow.tga", kdata::TgaFile32(64, 64, 8, texels));
    }
    void SetUp() override {
        GlRenderTest::SetUp();
        // If the fixture did not start the device, nothing is set up, and the test body relies on
        // the fixture to skip.
        if (!started_) return;
        RenderVars.view = 40;
        LookAlongMinusZ();
        Camera.position = {kGround, 100.0f, kGround};
        SceneState = SceneStateRecord{};
        // Zero heights, flags and texture indices make flat ground at height 0, 100 below the eye.
        std::memset(TerrainHeights, 0, sizeof TerrainHeights);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        std::memset(TerrainTextureIndex, 0, sizeof TerrainTextureIndex);
        d3dSetClearColor(0xFF000000u | kGrey);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        type_ = CharacterType{};
        type_.shadowX = type_.shadowZ = 60.0f;
        type_.shadowY = 100.0f;
        Characters[0] = Character{};
        Characters[0].typeRecord = &type_;
        // 300 ahead of the camera along -z, and 16 to the side on both x and z.
        Characters[0].position = {kGround - 16.0f, 0.0f, kGround - 300.0f - 16.0f};
        Characters[0].scale = 1.0f;
        CharacterCount = 1;
        // The blob pass draws only characters marked as drawn.
        CharacterDrawn[0] = 1;
    }
    void TearDown() override {
        CharacterCount = 0;
        Characters[0] = Character{};
        CharacterDrawn[0] = 0;
        // The scratch blob model is released, so each test builds it afresh.
        ReleaseScratchModel(BlobShadowModel);
        ModelBeingDrawn = nullptr;
        SceneState = SceneStateRecord{};
        Camera = CameraRecord{};
        GlRenderTest::TearDown();
    }
    std::string Shot() {
        EXPECT_TRUE(TakeScreenshot("gl"));
        return folder.Read("gl0001.BMP");
    }
    CharacterType type_{};
};

// The blob's middle lies 300 ahead and 100 below the eye: screen (32, 34.7).
TEST_F(BlobShadowGlTest, BlobUnderACharacterDarkensItsMiddle) {
    RenderVars.shadows = 1;
    DrawCharacterBlobShadow(0);
    ASSERT_NE(BlobShadowModel, nullptr);
    EXPECT_GT(BlobShadowModel->faceCount, 0u);
    const std::string bmp = Shot();
    // A 54-byte BMP header plus 3 bytes per pixel, with no row padding at this width.
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    const int middle = int(Pixel(bmp, 32, 35) & 0xFF);
    // Grey 0x80 darkened by alpha 135 is about 0x80 * 120 / 255 = 60; with 40 of slack the bound
    // is 0x80 * 160 / 255 = 80 for the low byte.
    EXPECT_LT(middle, 0x80 * (255 - 135 + 40) / 255) << std::hex << Pixel(bmp, 32, 35);
    // Points above and to either side of the blob keep the grey, within 3.
    ExpectPixels(bmp, {{32, 10, kGrey}, {4, 35, kGrey}, {60, 35, kGrey}}, 3);
}

TEST_F(BlobShadowGlTest, NoBlobWithShadowsOff) {
    RenderVars.shadows = 0;
    DrawCharacterBlobShadow(0);
    const std::string bmp = Shot();
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    // With shadows off, the blob's middle keeps the background grey.
    ExpectPixels(bmp, {{32, 35, kGrey}}, 3);
}

} // namespace
