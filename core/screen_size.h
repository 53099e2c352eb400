// Screen-size globals that follow the video mode.
#pragma once

#include <cstdint>

// Called by the renderer after a video-mode change and by the console's video-mode
// settings ("v.sx", "v.sy"). Until the window code owns the derived values (centres,
// projection factors, viewport, console height) this only remembers the size; a width or
// height of 0 (no device yet) is accepted and derives nothing.
void ApplyScreenSize(int32_t width, int32_t height);

struct ScreenSizeRecord {
    int32_t width = 0;
    int32_t height = 0;
};
extern ScreenSizeRecord ScreenSize;
