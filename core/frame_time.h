// The frame clock every subsystem reads, and the run flags the frame and the area share.
// Written by the program's frame step on the main thread; read everywhere.
#pragma once

#include <cstdint>

// Written once per frame by StepFrameTime, read everywhere.
struct FrameTimeRecord {
    float dt = 0.0f;               // seconds of this frame, after the clamps
    int32_t ms = 0;                // dt in whole milliseconds (or the forced period)
    int32_t gameMs = 0;            // sum of the frames' ms since the clock last restarted
    int32_t frameStartMs = 0;      // gameMs as it stood when this frame began: the "now" of timers
    int32_t frameCounter = 0;      // steps taken; the "map" command resets it to 0
    float tick200Accumulator = 0;  // 0.2 s ticks
    float tick200 = 0;             // 1.0 on the frames that complete a 0.2 s period
    float tick1Accumulator = 0;    // 1 s ticks
    float tick1 = 0;               // 1.0 on the frames that complete a 1 s period
    int32_t clockMs = 0;           // advances only while the script variable "pause" is 0
    float clockSeconds = 0;        // clockMs * 0.001
};
extern FrameTimeRecord FrameTime;

// The run flags the frame and the area share.
struct RunFlagsRecord {
    // GameRunning: a game has been started by "map" and not ended by "map_end".
    int32_t gameRunning = 0;
    // NeedRVM: re-create the video device at the start of the next frame.
    int32_t needRVM = 0;
    // NeedRDI: re-initialise the mouse device at the start of the next frame.
    int32_t needRDI = 0;
};
extern RunFlagsRecord RunFlags;
