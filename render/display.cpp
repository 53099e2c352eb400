/*
 * Keeps the screen-size record and the gamma ramp in step with the video settings: ApplyScreenSize
 * pushes a new mode's centre and limits to the projection, engine variables, viewport, window,
 * cursor and console, and the two ramp functions build a ramp and hand it to the platform.
 */
#include "render/display_local.h"

#include "core/core.h"
#include "platform/platform.h"
#include "script/script.h"

ScreenSizeRecord ScreenSize;
GammaRampRecord GammaRamp;

namespace {

void SetRamp(const uint16_t (&channels)[3][256]) {
    platform::SetGammaRamp(channels[0], channels[1], channels[2]);
}

} // namespace

void RecenterCursor() { platform::SetCursorPos(ScreenSize.centreX, ScreenSize.centreY); }

void ApplyScreenSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    ScreenSizeRecord& s = ScreenSize;
    s.width = width;
    s.height = height;
    s.maxX = static_cast<float>(width - 1);
    s.maxY = static_cast<float>(height - 1);
    s.centreX = width / 2;
    s.centreY = height / 2;
    CameraProjection.x = 1.25f * static_cast<float>(s.centreX);
    // The vertical factor is the horizontal one times height / width * 1.3333: 640 x 480 gives
    // centreX 320, x = 400 and y = 480 * 1.3333 / 640 * 400, about 400.
    CameraProjection.y = static_cast<float>(height) * 1.3333f / static_cast<float>(width) * CameraProjection.x;
    s.centreXf = static_cast<float>(s.centreX);
    s.centreYf = static_cast<float>(s.centreY);
    SetEngineFloat(EngineVarIndexes.videoCx, s.centreXf);
    SetEngineFloat(EngineVarIndexes.videoCy, s.centreYf);
    VideoVars.sx = width;
    VideoVars.sy = height;
    ScreenRectSet(ViewportRect, width, height);
    platform::PlaceMainWindow(width, height, true);
    RecenterCursor();
    SetEngineFloat(EngineVarIndexes.mousePosX, s.centreXf);
    SetEngineFloat(EngineVarIndexes.mousePosY, s.centreYf);
    ConsoleState.fullHeight = height;
    platform::ShowCursor(false);
}

void ApplyGamma() {
    for (int i = 0; i < 256; ++i) {
        // Brightness shifts the whole ramp by 128 per unit and each step adds gamma + 256, clamped
        // to 0..65535: gamma 0 and brightness 0 give i * 256, the ramp RestoreDesktopGamma sets,
        // while gamma 64 puts entry 255 at 81600, held at 65535.
        int32_t v = VideoVars.brightness * 128 + i * (VideoVars.gamma + 256);
        uint16_t entry = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        GammaRamp.channels[0][i] = GammaRamp.channels[1][i] = GammaRamp.channels[2][i] = entry;
    }
    SetRamp(GammaRamp.channels);
    GammaRamp.gamma = VideoVars.gamma;
    GammaRamp.brightness = VideoVars.brightness;
}

void RestoreDesktopGamma() {
    uint16_t identity[3][256];
    for (int i = 0; i < 256; ++i) identity[0][i] = identity[1][i] = identity[2][i] = static_cast<uint16_t>(i * 256);
    SetRamp(identity);
    printlog("Desktop gamma restored.");
}
