// The OpenGL renderer on a small offscreen window, for the golden tests that read pixels
// back from a screenshot: the window and the GL driver, the video settings, an identity
// gamma ramp, and everything released again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/core.h"
#include "platform/platform.h"
#include "render/device_state_local.h"
#include "render/loading_screen_local.h"
#include "render/render.h"
#include "render/screenshots_local.h"
#include "world/world.h"

namespace test {

class GlScreen {
public:
    static constexpr int kWidth = 64, kHeight = 48;

    // Opens the window on the GL driver with 32-bit colour, 16-bit textures and alpha
    // blending; false when there is no window. The renderer starts with Start().
    bool Open() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!platform::CreateMainWindow("Kestrovar", kWidth, kHeight)) return false;
        opened_ = true;
        previous_ = gfx::SetDriverFactory(gfx::CreateGlDriver);
        ResetConsoleVars();
        VideoVars.sx = kWidth;
        VideoVars.sy = kHeight;
        RenderVars.bits32mode = 1;
        RenderVars.bits32textures = 0;
        RenderVars.alphablend = 1;
        return true;
    }
    void Start() {
        d3dConstructDevice();
        StartRenderer();
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) GammaRamp.channels[c][i] = uint16_t(i * 256);
        Screenshots.screenshotCounter = 0;
    }
    void Close() {
        if (!opened_) return;
        for (int32_t i = 1; i < kResourceSlots; ++i) ReleaseImage(i);
        Shutdown3DHardware();
        SceneOpen = false;
        gfx::SetDriverFactory(previous_);
        ResetConsoleVars();
        platform::DestroyMainWindow();
        opened_ = false;
    }
    // Red, green, blue of screen pixel (x, y) in a screenshot file (y counted from the top).
    static uint32_t Pixel(const std::string& bmp, int x, int y) {
        const size_t at = 54 + size_t(kHeight - 1 - y) * kWidth * 3 + size_t(x) * 3;
        return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint8_t(bmp[at]);
    }

private:
    gfx::DriverFactory previous_ = nullptr;
    bool opened_ = false;
};

} // namespace test
