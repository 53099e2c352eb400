// The scene on the OpenGL device: two rooms joined by a portal, the far one seen through the
// opening of the near room's wall, read back through a screenshot file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/core.h"
#include "platform/platform.h"
#include "render/camera_transforms_local.h"
#include "render/device_state_local.h"
#include "render/render.h"
#include "render/screenshots_local.h"
#include "render/sector_fixture.h"
#include "sim/sim.h"
#include "support/test_support.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kNearColour = 0xFF007F00u;  // drawn twice as bright: no texture, modulate 2x
constexpr uint32_t kFarColour = 0xFF7F0000u;

class SceneGlTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "GL golden tests run in the normal build only";
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", kW, kH));
        previous_ = gfx::SetDriverFactory(gfx::CreateGlDriver);
        ResetConsoleVars();
        VideoVars.sx = kW;
        VideoVars.sy = kH;
        RenderVars.bits32mode = 1;
        RenderVars.alphablend = 1;
        RenderVars.showsectors = 1;
        RenderVars.portalclip = 1;
        folder_.Write("render.log", "");
        d3dConstructDevice();
        StartRenderer();
        started_ = true;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) GammaRamp.channels[c][i] = uint16_t(i * 256);
        Screenshots.screenshotCounter = 0;
        test::ClearSectorRecords();
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = kW / 2;
        CameraProjection = {float(kW / 2), float(kW / 2)};
        ScreenRectSet(ViewportRect, kW, kH);
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        CalcFrustumSidePlanes();
    }
    void TearDown() override {
        test::ClearSectorRecords();
        Camera = CameraRecord{};
        if (!started_) return;
        Shutdown3DHardware();
        SceneOpen = false;
        gfx::SetDriverFactory(previous_);
        ResetConsoleVars();
        platform::DestroyMainWindow();
    }
    static uint32_t Pixel(const std::string& bmp, int x, int y) {
        const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
        return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint8_t(bmp[at]);
    }
    test::TempFolder folder_;
    gfx::DriverFactory previous_ = nullptr;
    bool started_ = false;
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
    const std::string bmp = folder_.Read("gl0001.BMP");
    ASSERT_EQ(bmp.size(), size_t(54 + kW * 3 * kH));
    struct Probe {
        int x, y;
        uint32_t rgb;
    } probes[] = {
        {32, 24, 0xFE0000}, {26, 18, 0xFE0000}, {38, 30, 0xFE0000},  // through the opening
        {4, 4, 0x00FE00},   {60, 44, 0x00FE00}, {32, 10, 0x00FE00},  // the near wall around it
        {20, 24, 0x00FE00}, {44, 24, 0x00FE00}, {32, 38, 0x00FE00},
    };
    for (const Probe& p : probes) {
        const uint32_t got = Pixel(bmp, p.x, p.y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), 2)
                << p.x << "," << p.y << std::hex << " got " << got;
    }
}

} // namespace
