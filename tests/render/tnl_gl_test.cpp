// The hardware path on the OpenGL device: a vertex-lit, textured wall drawn through the
// sector's buffers and vertex program looks like the processor path's picture of it, region
// by region within a small tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/script_drawing.h"
#include "render/sector_fixture.h"
#include "render/tnl_drawing_local.h"
#include "script/procedure_fixture.h"
#include "sim/sim.h"
#include "tools/kdata/effect_writer.h"
#include "tools/kdata/image_writer.h"

namespace {

class TnlGlTest : public GlRenderOn<test::ProcedureTest> {
protected:
    void BeforeStart() override {
        // Warm left half, cool right half.
        std::vector<uint32_t> texels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + x] = x < 8 ? 0xFFE0A060u : 0xFF60A0E0u;
        folder.Write("data/textures/wall.tga", kdata::TgaFile32(16, 16, 8, texels));
        kdata::WriteEngineEffects(folder.path() + "/data/scripts/shadersfx");
    }
    void SetUp() override {
        GlRenderOn::SetUp();
        if (!started_) return;
        RenderVars.showsectors = 1;
        RenderVars.fx = 1;
        test::ClearSectorRecords();
        CreateDefaultSectorLightMap();
        LookAlongMinusZ();
    }
    void TearDown() override {
        test::ClearSectorRecords();
        ReleaseDefaultSectorLightMap();
        Camera = CameraRecord{};
        GlRenderOn::TearDown();
    }
    // The wall drawn through the scene with "r.tnl" as given; the screenshot file read back.
    std::string Shot(int tnl, const char* name) {
        RenderVars.tnl = tnl;
        d3dSetClearColor(0xFF000000u);
        d3dClear(gfx::kClearTarget | gfx::kClearDepth);
        SetupCamera();
        BuildSRLFromCamera();
        EXPECT_EQ(SRL.count, 1);
        RenderVisibleSectors();
        Screenshots.screenshotCounter = 0;
        EXPECT_TRUE(TakeScreenshot(name));
        return ReadShot(std::string(name) + "0001.BMP");
    }
    test::PieceStore wall_;
    std::vector<std::array<float, 8>> lightUvs_;
    std::vector<int32_t> lightMaps_;
};

TEST_F(TnlGlTest, HardwarePathMatchesTheProcessorPathOnALitWall) {
    const float z = -400.0f, w = 1000.0f;
    // Two quads meeting in the middle, corner colours from dark at the bottom to bright on top.
    test::AddQuad(wall_, {{{-w, -w, z}, {-w, w, z}, {0, w, z}, {0, -w, z}}}, {0, 0, 1}, 0);
    test::AddQuad(wall_, {{{0, -w, z}, {0, w, z}, {w, w, z}, {w, -w, z}}}, {0, 0, 1}, 0);
    for (auto& c : wall_.colours) c = {0xFF303030u, 0xFF907060u, 0xFF907060u, 0xFF303030u};
    // Texture coordinates: the first quad shows the warm half, the second the cool one.
    wall_.uvs[0] = {0.05f, 0.05f, 0.45f, 0.45f, 0.95f, 0.05f, 0.05f, 0.95f};
    wall_.uvs[1] = {0.55f, 0.55f, 0.95f, 0.95f, 0.95f, 0.05f, 0.05f, 0.95f};
    test::FillPiece(0, wall_, {-w, w, -w, w, z, 10}, 0x102);
    lightUvs_.assign(2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    lightMaps_.assign(2, 0);
    Sector& s = Sectors[0];
    s.box = s.rawBox;
    s.lightMapUvs = reinterpret_cast<float(*)[8]>(lightUvs_.data());
    s.lightMapNumbers = lightMaps_.data();
    int32_t texture = 0;
    GetTexture("wall.tga", &texture);
    ASSERT_GT(texture, 0);
    s.textureSlots[0] = uint16_t(texture);
    test::OneFileWithCameraInPieceZero(1);

    const std::string processor = Shot(0, "cpu");
    const std::string hardware = Shot(1, "tnl");
    ASSERT_FALSE(processor.empty());
    ASSERT_FALSE(hardware.empty());
    EXPECT_TRUE(TnlMeshUploaded(TnlSectorMeshes[0]));
    EXPECT_GT(DeviceState.drawCount, 0u);
    auto compare = [&](const std::string& shot) {
        int compared = 0;
        for (int y = 2; y < kH - 2; y += 4)
            for (int x = 2; x < kW - 2; x += 4) {
                if (x >= 30 && x <= 33) continue;  // the seam between the two halves of the texture
                const uint32_t a = Pixel(processor, x, y), b = Pixel(shot, x, y);
                EXPECT_NE(a, 0u) << x << "," << y;  // the wall covers the screen
                for (int shift = 0; shift < 24; shift += 8)
                    EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 6)
                        << x << "," << y << std::hex << " processor " << a << " hardware " << b;
                ++compared;
            }
        EXPECT_GT(compared, 100);
    };
    compare(hardware);
    // Without effects the fixed-function transform draws the same buffers alike.
    RenderVars.fx = 0;
    const std::string fixedFunction = Shot(1, "ff");
    ASSERT_FALSE(fixedFunction.empty());
    compare(fixedFunction);
    // Warm on the left, cool on the right, brighter at the top: the picture is the wall's.
    const uint32_t left = Pixel(hardware, 8, 8), right = Pixel(hardware, 56, 8), low = Pixel(hardware, 8, 44);
    EXPECT_GT(left >> 16 & 0xFF, left & 0xFF);
    EXPECT_GT(right & 0xFF, right >> 16 & 0xFF);
    EXPECT_GT(left >> 8 & 0xFF, low >> 8 & 0xFF);
}

} // namespace
