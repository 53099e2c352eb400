// A started renderer on the OpenGL device with a 64 x 48 offscreen window, identity gamma
// and the screenshot counter at 0; pictures are read back through screenshot files. The
// golden tests run in the normal build only.
//
// GlRenderOn<Base> puts the renderer over any fixture that owns a TempFolder `folder` (the
// working folder the renderer writes its log and screenshots to); GlRenderTest is the plain
// one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/core.h"
#include "platform/platform.h"
#include "render/device_state_local.h"
#include "render/loading_screen_local.h"
#include "render/render.h"
#include "render/screenshots_local.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "support/test_support.h"
#include "tools/kdata/image_writer.h"
#include "world/world.h"

namespace test {

struct FolderTest : ::testing::Test {
    TempFolder folder;
};

} // namespace test

template <class Base>
class GlRenderOn : public Base {
protected:
    static constexpr int kW = 64, kH = 48;

    void SetUp() override {
        Base::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "GL golden tests run in the normal build only";
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(platform::CreateMainWindow("Kestrovar", kW, kH));
        windowOpen_ = true;
        previous_ = gfx::SetDriverFactory(gfx::CreateGlDriver);
        ResetConsoleVars();
        test::ResetViewState();
        VideoVars.sx = kW;
        VideoVars.sy = kH;
        RenderVars.bits32mode = 1;
        RenderVars.bits32textures = 0;
        RenderVars.alphablend = 1;
        this->folder.Write("render.log", "");
        BeforeStart();
        d3dConstructDevice();
        StartRenderer();
        started_ = true;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) GammaRamp.channels[c][i] = uint16_t(i * 256);
        Screenshots.screenshotCounter = 0;
    }
    void TearDown() override {
        if (started_) {
            for (int32_t i = 1; i < kResourceSlots; ++i) ReleaseImage(i);
            Shutdown3DHardware();
            SceneOpen = false;
            test::ResetViewState();
        }
        if (windowOpen_) {
            gfx::SetDriverFactory(previous_);
            ResetConsoleVars();
            platform::DestroyMainWindow();
        }
        started_ = windowOpen_ = false;
        Base::TearDown();
    }
    // The camera at the origin looking along -z with a 90-degree view across the screen.
    static void LookAlongMinusZ() {
        Camera = CameraRecord{};
        Camera.projScaleX = Camera.projScaleY = kW / 2;
        CameraProjection = {float(kW / 2), float(kW / 2)};
        ScreenRectSet(ViewportRect, kW, kH);
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        CalcFrustumSidePlanes();
    }
    // Files the renderer reads at its start go into the folder here.
    virtual void BeforeStart() {}
    // The interface font with glyph `code` set: the left `opaqueColumns` of its 16 x 16 cell
    // opaque white, everything else transparent.
    void WriteFontGlyph(int code, int opaqueColumns) {
        std::vector<uint16_t> font(256 * 256, 0);
        const int x0 = code % 16 * 16, y0 = code / 16 * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < opaqueColumns; ++x) font[size_t(y0 + y) * 256 + x0 + x] = 0xFFFF;
        this->folder.Write("data/textures/interface/newfont.tga", kdata::TgaFile16(256, 256, 0x20, font));
    }
    // The screenshot `name` the renderer wrote, checked to be one of the whole screen.
    std::string ReadShot(const std::string& name) {
        const std::string bmp = this->folder.Read(name);
        EXPECT_EQ(bmp.size(), size_t(54 + kW * 3 * kH)) << name;
        return bmp.size() == size_t(54 + kW * 3 * kH) ? bmp : std::string();
    }
    // Red, green, blue of screen pixel (x, y) in the file (y counted from the top).
    static uint32_t Pixel(const std::string& bmp, int x, int y) {
        const size_t at = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
        return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint8_t(bmp[at]);
    }
    struct PixelProbe {
        int x, y;
        uint32_t rgb;
    };
    // Each probe's pixel within `tolerance` per channel.
    static void ExpectPixels(const std::string& bmp, std::initializer_list<PixelProbe> probes, int tolerance) {
        for (const PixelProbe& p : probes) {
            const uint32_t got = Pixel(bmp, p.x, p.y);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.rgb >> shift) & 0xFF), tolerance)
                    << p.x << "," << p.y << std::hex << " got " << got;
        }
    }
    gfx::DriverFactory previous_ = nullptr;
    bool windowOpen_ = false;
    bool started_ = false;
};

using GlRenderTest = GlRenderOn<test::FolderTest>;
