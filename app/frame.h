// One frame of the engine, and the worker thread that takes the physics step off the main
// thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/core.h"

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
