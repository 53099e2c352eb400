// The frame's clock, written once per frame by the frame loop and read everywhere.
#pragma once

#include <cstdint>

struct FrameTimeRecord {
    float dt = 0.0f;              // seconds of the last frame (scaled by "d.timescale")
    int32_t ms = 0;               // milliseconds of the last frame
    int32_t gameMs = 0;           // game time in milliseconds
    uint32_t frameStartMs = 0;    // millisecond clock at the start of the frame
    int32_t frameCounter = 0;     // the "map" command resets it to 0
    int32_t tick200ms = 0;        // 1 in a frame that crosses a 0.2 s boundary
    int32_t tick1s = 0;           // 1 in a frame that crosses a 1 s boundary
    int32_t pausableClockMs = 0;  // stops while the script variable "pause" is set
};
extern FrameTimeRecord FrameTime;
