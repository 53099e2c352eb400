// One frame of the engine, the frame time every subsystem reads, and the worker thread that
// takes the physics step off the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/log.h"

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

// A game has been started by "map" and not ended by "map_end".
extern int32_t GameRunning;
// Re-create the video device / re-initialise the mouse device at the start of the next frame.
extern int32_t NeedRVM;
extern int32_t NeedRDI;

// Runs one frame. Main thread only.
void RunFrame();
// Advances the frame time from the frame stopwatch. Called by RunFrame, after each window
// creation and after an area load, so long set-up work does not count as a frame.
void StepFrameTime();
// The same with the stopwatch's lap given (seconds); what tests drive.
void StepFrameTimeWithLap(double lapSeconds);
// Restarts the frame stopwatch so its next lap measures 0 (the process's first frame).
void ResetFrameTime();

// The hand-off between the frame and the worker: the frame raises `request`, the worker
// steps and raises `done`. Stored with release, loaded with acquire, so what one side wrote
// before raising a flag is visible to the other once it sees it.
struct WorkerSyncRecord {
    std::atomic<uint32_t> request{0};
    std::atomic<uint32_t> done{0};
    std::atomic<int32_t> stop{0};
    std::atomic<uint32_t> steps{0};  // physics steps the worker has run, for tests
};
extern WorkerSyncRecord WorkerSync;

// Starts the worker at the highest priority on the second processor; a thread that cannot be
// created leaves the lifetime running single-threaded. Stop raises `stop` and waits.
void StartWorkerThread();
void StopWorkerThread();
bool WorkerThreadRunning();
void WorkerThreadMain(void* unused);
bool OnWorkerThread();
// Waits until an idle worker can no longer be inside a step: loading, releasing and fatal
// paths call it before they touch what the step uses.
void WaitForIdleWorker();
