#include "app/frame.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "app/input.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"

WorkerSyncRecord WorkerSync;

namespace {

Stopwatch FrameStopwatch;
platform::Thread Worker;
uint32_t StepSerial = 0;
thread_local bool IsWorkerThread = false;  // the number of the latest step requested from the worker

// Engine variables the frame reads and writes; an index of 0 (not declared) is skipped.
// Some come in groups: "delta_tms" follows "delta_t", "_record_mode" follows "_play_mode".
int32_t Follower(int32_t first) { return first > 0 ? first + 1 : 0; }

// Copies and empties a queued command string before running it, so a command that queues
// itself again runs once per frame, not in a loop.
void RunQueuedCommand(int32_t index) {
    if (index <= 0 || ScriptStringVars.values[index][0] == '\0') return;
    char line[kScriptStringSize];
    std::memcpy(line, ScriptStringVars.values[index], sizeof line);
    line[sizeof line - 1] = '\0';
    ScriptStringVars.values[index][0] = '\0';
    ExecuteCommandLine(line, 0);
}

bool WorkerTakesStep() { return Worker.Running() && DebugVars.threading; }

void RaiseWorkerRequest() {
    WorkerSync.request.store(++StepSerial, std::memory_order_release);
}

void WaitForWorkerStep() {
    while (WorkerSync.done.load(std::memory_order_acquire) != StepSerial) platform::YieldThread();
}

// The frame drew the 3D scene (which takes a depth shot asked for before it).
bool SceneDrawn = false;

void RunGameSteps() {
    LinkNextBodyToGrid();
    RequestPhysicsStep();
    RaiseWorkerRequest();
    if (!WorkerTakesStep()) StepPhysics();
    if (NetSession.worldLoaded) {
        UpdateMovingGroups();
        UpdateCharacters();
    }
    UpdateNetwork(ReadNetLocalInput);
    FindAimTarget();
    RunHookProcedure(kHookGameRun);
    if (RecordState.playback) PlaybackFrame();
    else if (RecordState.recording) RecordFrame();
    if (NetSession.worldLoaded) {
        Stopwatch sceneWatch;
        StopwatchLap(sceneWatch);
        RenderScene();
        SceneRenderSeconds = static_cast<float>(StopwatchLap(sceneWatch));
        SceneDrawn = true;
    }
}

} // namespace

void RunFrame() {
    SceneDrawn = false;
    while (RenderVars.tnl && !Effects.floraEffect) {
        Effects.floraEffect = LoadEffect("flora.fx");
        if (!Effects.floraEffect) break;  // tried again next frame
    }
    if (RunFlags.needRVM) {
        printlog("NeedRVM passed.");
        platform::ShowCursor(false);
        platform::FocusMainWindow();
        StartRenderer();
        RunFlags.needRVM = 0;
        TakeKeyboardSnapshot();
    }
    if (RunFlags.needRDI) {
        printlog("NeedRDI passed.");
        InitMouseDevice();
        RunFlags.needRDI = 0;
    }
    RunQueuedCommand(EngineVarIndexes.preCommand);
    if (NetSession.worldLoaded) RunQueuedCommand(EngineVarIndexes.postConnectCommand);
    StepFrameTime();
    if (RunFlags.needRVM) return;  // a queued command asked for a device restore

    if (EngineFloat(EngineVarIndexes.lockGame) > 0.1f) {
        RaiseWorkerRequest();
        ReadMenuPointer();
    } else if (RunFlags.gameRunning) {
        RunGameSteps();
    } else {
        RaiseWorkerRequest();
    }

    RunKeyBindings();
    if (RunFlags.gameRunning && NetSession.worldLoaded) UpdateWorldLogic(FrameTime);
    if (WorkerTakesStep() && RunFlags.gameRunning && NetSession.worldLoaded) WaitForWorkerStep();
    FinishPhysicsStep();

    if (RendererReady) {
        if (!SceneDrawn) TakePendingDepthShot();  // the depth as it stands, before the overlay
        d3dBegin2D();
        DrawScreenOverlay();
        d3dEnd2D();
    }
    TakePendingScreenshot();
    PresentFrame();
}

void ResetFrameTime() { FrameStopwatch = Stopwatch{}; }

void StepFrameTime() { StepFrameTimeWithLap(static_cast<double>(StopwatchLap(FrameStopwatch))); }

void StepFrameTimeWithLap(double lapSeconds) {
    FrameTimeRecord& t = FrameTime;
    t.frameStartMs = t.gameMs;
    float dt = static_cast<float>(lapSeconds);
    if (dt == 0.0f) {  // the first lap of the process
        dt = 0.03f;
        t.gameMs = 0;
    }
    if (std::fabs(DebugVars.timescale - 1.0f) > 0.1f) dt *= DebugVars.timescale;
    // A stall longer than 0.2 s counts as 4 ms, so a long load does not throw the game forward.
    if (dt > 0.2f) dt = 0.004f;
    else if (dt < 0.001f) dt = 0.001f;
    int32_t ms = TruncToInt(dt * 1000.0f);
    // A negative rate would make time run backwards; it counts as no forced rate.
    if (RenderVars.forcedfps > 0) {
        int32_t period = 1000 / RenderVars.forcedfps;
        if (ms < period) {
            platform::SleepMs(static_cast<uint32_t>(period - ms));
            // The sleep fills this frame's period; counted again in the next lap, it made every
            // other frame skip its sleep and the forced rate run fast.
            StopwatchLap(FrameStopwatch);
        }
        ms = period;
        dt = static_cast<float>(period) * 0.001f;
    }
    t.dt = dt;
    t.ms = ms;
    ++t.frameCounter;
    if (EngineVarIndexes.progressCurTime > 0) {
        float progress = EngineFloat(EngineVarIndexes.progressCurTime) + dt;
        float limit = EngineFloat(EngineVarIndexes.progressTime);
        SetEngineFloat(EngineVarIndexes.progressCurTime, progress > limit ? limit : progress);
    }
    t.gameMs += ms;
    ResetFrameStatistics();
    t.tick200 = 0.0f;
    t.tick200Accumulator += dt;
    if (t.tick200Accumulator > 0.2f) {
        t.tick200 = 1.0f;
        t.tick200Accumulator -= 0.2f;
    }
    t.tick1 = 0.0f;
    t.tick1Accumulator += dt;
    if (t.tick1Accumulator > 1.0f) {
        t.tick1 = 1.0f;
        t.tick1Accumulator -= 1.0f;
    }
    if (EngineFloat(EngineVarIndexes.pause) == 0.0f) t.clockMs += ms;
    t.clockSeconds = static_cast<float>(t.clockMs) * 0.001f;
    SetEngineFloat(EngineVarIndexes.deltaT, dt);
    SetEngineFloat(Follower(EngineVarIndexes.deltaT), static_cast<float>(ms));
    SetEngineFloat(EngineVarIndexes.time, t.clockSeconds);
    SetEngineFloat(EngineVarIndexes.takt, static_cast<float>(t.frameCounter));
    SetEngineFloat(Follower(EngineVarIndexes.playMode), static_cast<float>(RecordState.recording));
    SetEngineFloat(EngineVarIndexes.playMode, static_cast<float>(RecordState.playback));
}

bool OnWorkerThread() { return IsWorkerThread; }

void WorkerThreadMain(void*) {
    IsWorkerThread = true;
    while (!WorkerSync.stop.load(std::memory_order_acquire)) {
        uint32_t requested = WorkerSync.request.load(std::memory_order_acquire);
        if (!DebugVars.threading || !NetSession.worldLoaded || !RunFlags.gameRunning) {
            // Idle: nothing to step, so every request counts as done and a frame that waits
            // passes at once.
            WorkerSync.done.store(requested, std::memory_order_release);
            platform::SleepMs(DebugVars.threading ? 105 : 100);
            continue;
        }
        if (requested != WorkerSync.done.load(std::memory_order_acquire)) {
            StepPhysics();
            WorkerSync.steps.fetch_add(1, std::memory_order_relaxed);
            WorkerSync.done.store(requested, std::memory_order_release);
        }
        platform::SleepMs(5);
    }
}

void StartWorkerThread() {
    if (Worker.Running()) return;
    WorkerSync.stop.store(0, std::memory_order_release);
    WorkerSync.done.store(WorkerSync.request.load(std::memory_order_acquire), std::memory_order_release);
    Worker = platform::StartThread(WorkerThreadMain, nullptr, true, 1);
}

void StopWorkerThread() {
    if (!Worker.Running()) return;
    WorkerSync.stop.store(1, std::memory_order_release);
    platform::JoinThread(Worker);
}

bool WorkerThreadRunning() { return Worker.Running(); }

void WaitForIdleWorker() {
    if (!Worker.Running()) return;
    while (WorkerSync.done.load(std::memory_order_acquire) !=
           WorkerSync.request.load(std::memory_order_acquire))
        platform::YieldThread();
}
