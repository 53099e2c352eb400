// The scene on the OpenGL device: two rooms joined by a portal, the far one seen through the
// opening of the near room's wall, read back through a screenshot file.
#include <gtest/gtest.h>

#include <string>
#include <cstring>

#include "render/camera_transforms_local.h"
#include "render/gl_fixture.h"
#include "render/sector_fixture.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t kNearColour = 0xFF007F00u;  // drawn twice as bright: no texture, modulate 2x
constexpr uint32_t kFarColour = 0xFF7F0000u;

class SceneGlTest : public GlRenderTest {
protected:
    void SetUp() override {
        GlRenderTest::SetUp();
        if (!started_) return;
        RenderVars.showsectors = 1;
        RenderVars.portalclip = 1;
        test::ClearSectorRecords();
        LookAlongMinusZ();
    }
    void TearDown() override {
        test::ClearSectorRecords();
        Camera = CameraRecord{};
        GlRenderTest::TearDown();
    }
    test::PieceStore near_, far_;
};

// The near room's wall at z = -400 has a 200 x 200 opening (the portal) in its middle; the far
// room's wall at z = -800 is larger than the whole view. With a 90-degree view on 64 x 48 the
// opening covers x 24..40, y 16..32: the far wall shows there and nowhere else.
TEST_F(SceneGlTest, FarRoomShowsOnlyThroughThePortal) {
    const Vec3 n{0, 0, 1};
    const float z = -400.0f, h = 100.0f, w = 1000.0f;
    test::AddQuad(near_, {{{-h, -h, z}, {-h, h, z}, {h, h, z}, {h, -h, z}}}, n, 0x20 | 1u << 16);
    test::AddQuad(near_, {{{-w, -w, z}, {-w, w, z}, {-h, w, z}, {-h, -w, z}}}, n, 0, kNearColour);
    test::AddQuad(near_, {{{h, -w, z}, {h, w, z}, {w, w, z}, {w, -w, z}}}, n, 0, kNearColour);
    test::AddQuad(near_, {{{-h, h, z}, {-h, w, z}, {h, w, z}, {h, h, z}}}, n, 0, kNearColour);
    test::AddQuad(near_, {{{-h, -w, z}, {-h, -h, z}, {h, -h, z}, {h, -w, z}}}, n, 0, kNearColour);
    test::FillPiece(0, near_, {-w, w, -w, w, z, 10}, 0x102);
    test::AddQuad(far_, {{{-w, -w, -800}, {-w, w, -800}, {w, w, -800}, {w, -w, -800}}}, n, 0, kFarColour);
    test::FillPiece(1, far_, {-w, w, -w, w, -800, z}, 0x102);
    test::OneFileWithCameraInPieceZero(2);

    d3dSetClearColor(0xFF000080u);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetupCamera();
    BuildSRLFromCamera();
    ASSERT_EQ(SRL.count, 2);
    RenderVisibleSectors();
    ASSERT_TRUE(TakeScreenshot("gl"));
    const std::string bmp = folder.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    ExpectPixels(bmp, {
        {32, 24, 0xFE0000}, {26, 18, 0xFE0000}, {38, 30, 0xFE0000},  // through the opening
        {4, 4, 0x00FE00},   {60, 44, 0x00FE00}, {32, 10, 0x00FE00},  // the near wall around it
        {20, 24, 0x00FE00}, {44, 24, 0x00FE00}, {32, 38, 0x00FE00},
    }, 2);
}

// "r.flares 3" tests each flare against the scene's depth under it, which the scene holds
// before its weapon pass clears the depth: a wall at z = -400 covers the left half of the view;
// a flare behind it goes, one in front of it and one beside it stay, each test showing its
// depths on the HUD.
TEST_F(SceneGlTest, WithDepthTestedFlaresAFlareBehindAWallGoes) {
    const RenderVarsRecord saved = RenderVars;
    test::AddQuad(near_, {{{-1000, -1000, -400}, {-1000, 1000, -400}, {0, 1000, -400}, {0, -1000, -400}}}, {0, 0, 1},
                  0, kNearColour);
    test::FillPiece(0, near_, {-1000, 0, -1000, 1000, -400, 10}, 0x102);
    test::OneFileWithCameraInPieceZero(1);
    d3dClear(gfx::kClearTarget | gfx::kClearDepth);
    SetupCamera();
    BuildSRLFromCamera();
    RenderVisibleSectors();
    ASSERT_TRUE(d3dLockDepthBuffer(0));    // the scene's hold
    d3dClear(gfx::kClearDepth);            // the weapon pass
    ClearFlares();
    HudMessages = HudMessageList{};
    FrameTime = FrameTimeRecord{};
    FrameTime.dt = 0.1f;
    FrameTime.ms = 100;
    AddFlare(-100, 0, -600, 1, 4, 10, 255, 255, 255);  // behind the wall
    AddFlare(-100, 0, -200, 2, 4, 10, 255, 255, 255);  // in front of it
    AddFlare(100, 0, -600, 3, 4, 10, 255, 255, 255);   // beside it
    RenderVars.flares = 3;
    AgeFlares();
    ASSERT_EQ(Flares.count, 3);
    EXPECT_EQ(Flares.flares[0].visible, 0);
    EXPECT_EQ(Flares.flares[1].visible, 1);
    EXPECT_EQ(Flares.flares[2].visible, 1);
    EXPECT_GT(Flares.flares[1].brightness, 0.0f);
    EXPECT_EQ(Flares.flares[0].brightness, 0.0f);
    ASSERT_EQ(HudMessages.count, 3);
    EXPECT_EQ(std::strncmp(HudMessages.messages[0].text, "zbuf=0.9", 8), 0) << HudMessages.messages[0].text;
    EXPECT_EQ(std::strncmp(HudMessages.messages[2].text, "zbuf=1.000000, z=", 17), 0) << HudMessages.messages[2].text;
    EXPECT_FALSE(d3dUnlockDepthBuffer(0));  // the update released the hold
    ClearFlares();
    HudMessages = HudMessageList{};
    RenderVars = saved;
}

} // namespace
