// The display the device draws to: the screen size derived from the video mode, the cursor
// centre, and the gamma ramp. Main thread only.
#pragma once

#include <cstdint>

// Screen-size values derived by ApplyScreenSize.
struct ScreenSizeRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t centreX = 0;  // width / 2
    int32_t centreY = 0;  // height / 2
    float centreXf = 0.0f;
    float centreYf = 0.0f;
    float maxX = 0.0f;  // width - 1
    float maxY = 0.0f;  // height - 1
};
extern ScreenSizeRecord ScreenSize;

// The ramp last handed to the display, kept even where the display refuses it, and the
// "v.gamma" and "v.brightness" it was built from.
struct GammaRampRecord {
    uint16_t channels[3][256];
    int32_t gamma;
    int32_t brightness;
};
extern GammaRampRecord GammaRamp;

void RecenterCursor();
// After a device creation or video-mode change: the derived sizes, the viewport, the
// window placement, the cursor and the console height. A size of 0 derives nothing.
void ApplyScreenSize(int32_t width, int32_t height);
// Rebuilds the ramp from "v.gamma" and "v.brightness" and sets it.
void ApplyGamma();
