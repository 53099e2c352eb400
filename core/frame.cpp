/*
 * Runs one engine frame on the main thread, keeps the frame clock and hands the physics step to an
 * optional worker thread. RunFrame restores flagged devices, runs the queued command strings and
 * steps the clock. It then takes the menu, game or idle path, runs key bindings and world logic,
 * waits for the worker's step, draws the overlay and presents. Frame and worker share only
 * WorkerSync: the frame raises a new request serial, and the worker stores in done the serial it
 * has finished. Script variables are reached through indexes that BindFrameVars fills.
 */
#include "core/frame.h"

#include <cmath>
#include <cstring>

#include "core/console_command.h"
#include "core/console_vars.h"
#include "core/input.h"
#include "core/integer_math.h"
#include "core/log.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"

FrameTimeRecord FrameTime;
int32_t GameRunning = 0;
int32_t NeedRVM = 0;
int32_t NeedRDI = 0;
WorkerSyncRecord WorkerSync;

namespace {

Stopwatch FrameStopwatch;
platform::Thread Worker;
uint32_t StepSerial = 0;
thread_local bool IsWorkerThread = false;  // the number of the latest step requested from the worker

// Script variables the frame reads and writes, bound once the start-up scripts have
// declared them; index 0 means the variable does not exist and is skipped.
struct FrameVarIndexes {
    int32_t deltaT, deltaTms, time, takt, recordMode, playMode;
    int32_t progressCurtime, progressTime, pause, lockGame;
    int32_t preCommand, postConnectCommand;  // string variables
};
FrameVarIndexes Vars;

float ReadFloatVar(int32_t index) { return index > 0 ? ScriptFloatVars.values[index] : 0.0f; }
void WriteFloatVar(int32_t index, float value) {
    if (index > 0) ScriptFloatVars.values[index] = value;
}

// Copies and empties a queued command string before running it, so a command that queues
// itself again runs once per frame, not in a loop.
void RunQueuedCommand(int32_t index) {
    if (index <= 0 || ScriptStringVars.values[index][0] == '\0') return;
    char line[kScriptStringSize];
    std::memcpy(line, ScriptStringVars.values[index], sizeof line);
    // Forces a terminator even when the queued string fills its whole buffer.
    line[sizeof line - 1] = '\0';
    ScriptStringVars.values[index][0] = '\0';
    ExecuteCommandLine(line, 0);
}

bool WorkerTakesStep() { return Worker.Running() && DebugVars.threading; }

void RaiseWorkerRequest() {
    WorkerSync.request.store(++StepSerial, std::memory_order_release);
}

// Spins until the worker reports this frame's serial; an idle worker copies requests into done, so
// the wait then ends after its sleep.
void WaitForWorkerStep() {
    while (WorkerSync.done.load(std::memory_order_acquire) != StepSerial) platform::YieldThread();
}

void RunGameSteps() {
    LinkNextBodyToGrid();
    // Raised before the rest of the step, so the worker's physics runs alongside characters,
    // network, scripts and rendering until RunFrame waits for it.
    RaiseWorkerRequest();
    if (!WorkerTakesStep()) StepPhysics();
    if (WorldLoaded) {
        UpdateMovingGroups();
        UpdateCharacters();
    }
    UpdateNetwork();
    FindAimTarget();
    RunHookProcedure(kHookGameRun);
    if (RecordState.playback) PlaybackFrame();
    else if (RecordState.recording) RecordFrame();
    if (WorldLoaded) {
        Stopwatch sceneWatch;
        StopwatchLap(sceneWatch);
        RenderScene();
        SceneRenderSeconds = static_cast<float>(StopwatchLap(sceneWatch));
    }
}

} // namespace

// Must run after the start-up scripts have declared these names; an undeclared name stays at index
// 0 and is skipped.
void BindFrameVars() {
    Vars.deltaT = GetVarIndex("delta_t");
    Vars.deltaTms = GetVarIndex("delta_tms");
    Vars.time = GetVarIndex("time");
    Vars.takt = GetVarIndex("takt");
    Vars.recordMode = GetVarIndex("_record_mode");
    Vars.playMode = GetVarIndex("_play_mode");
    Vars.progressCurtime = GetVarIndex("progress_curtime");
    Vars.progressTime = GetVarIndex("progress_time");
    Vars.pause = GetVarIndex("pause");
    Vars.lockGame = GetVarIndex("lock_game");
    Vars.preCommand = GetStrVarIndex("pre_command");
    Vars.postConnectCommand = GetStrVarIndex("postconnectcommand");
}

void RunFrame() {
    // Runs at most once per call: it ends when the effect loads and breaks when the load fails, so
    // a failing load is retried each frame while tnl is on.
    while (RenderVars.tnl && !FloraEffect) {
        FloraEffect = LoadEffect("flora.fx");
        if (!FloraEffect) break;  // tried again next frame
    }
    if (NeedRVM) {
        printlog("NeedRVM passed.");
        platform::ShowCursor(false);
        platform::FocusMainWindow();
        StartRenderer();
        NeedRVM = 0;
        TakeKeyboardSnapshot();
    }
    if (NeedRDI) {
        printlog("NeedRDI passed.");
        InitMouseDevice();
        NeedRDI = 0;
    }
    RunQueuedCommand(Vars.preCommand);
    if (WorldLoaded) RunQueuedCommand(Vars.postConnectCommand);
    StepFrameTime();
    if (NeedRVM) return;  // a queued command asked for a device restore

    // Each of the three branches raises exactly one request (the game branch does so inside
    // RunGameSteps), so the serial advances once for each frame that gets this far.
    if (ReadFloatVar(Vars.lockGame) > 0.1f) {
        RaiseWorkerRequest();
        ReadMenuPointer();
    } else if (GameRunning) {
        RunGameSteps();
    } else {
        RaiseWorkerRequest();
    }

    RunKeyBindings();
    if (GameRunning && WorldLoaded) UpdateWorldLogic();
    // Waits for the serial raised earlier in this frame, so world logic overlaps the step and the
    // overlay starts only after physics has finished.
    if (WorkerTakesStep() && GameRunning && WorldLoaded) WaitForWorkerStep();

    if (RendererReady) {
        d3dBegin2D();
        DrawScreenOverlay();
        d3dEnd2D();
    }
    TakePendingScreenshot();
    PresentFrame();
}

void ResetFrameTime() { FrameStopwatch = Stopwatch{}; }

void StepFrameTime() { StepFrameTimeWithLap(static_cast<double>(StopwatchLap(FrameStopwatch))); }

// Example: a 0.05 s lap gives dt 0.05 and ms 50; a 0.25 s lap gives 0.004 and 4. With forcedfps 60
// the period is 16, so a 10 ms lap sleeps 6 ms and reports ms 16 and dt 0.016.
void StepFrameTimeWithLap(double lapSeconds) {
    FrameTimeRecord& t = FrameTime;
    t.frameStartMs = t.gameMs;
    float dt = static_cast<float>(lapSeconds);
    if (dt == 0.0f) {  // the first lap of the process
        dt = 0.03f;
        t.gameMs = 0;
    }
    // A timescale within 0.1 of 1 is ignored; it applies before the clamps, so timescale 4 on a
    // 0.06 s lap gives 0.24 and then 0.004.
    if (std::fabs(DebugVars.timescale - 1.0f) > 0.1f) dt *= DebugVars.timescale;
    // A stall longer than 0.2 s counts as 4 ms, so a long load does not throw the game forward.
    if (dt > 0.2f) dt = 0.004f;
    else if (dt < 0.001f) dt = 0.001f;
    int32_t ms = TruncToInt(dt * 1000.0f);
    // A negative rate would make time run backwards; it counts as no forced rate.
    if (RenderVars.forcedfps > 0) {
        int32_t period = 1000 / RenderVars.forcedfps;
        if (ms < period) platform::SleepMs(static_cast<uint32_t>(period - ms));
        ms = period;
        dt = static_cast<float>(period) * 0.001f;
    }
    t.dt = dt;
    t.ms = ms;
    ++t.frameCounter;
    if (Vars.progressCurtime > 0) {
        // Example: 4.98 + 0.05 with progress_time 5 stores 5.
        float progress = ReadFloatVar(Vars.progressCurtime) + dt;
        float limit = ReadFloatVar(Vars.progressTime);
        WriteFloatVar(Vars.progressCurtime, progress > limit ? limit : progress);
    }
    t.gameMs += ms;
    ResetFrameStatistics();
    t.tick200 = 0.0f;
    // Subtracting the period keeps the remainder: 0.19 + 0.03 = 0.22 raises tick200 and leaves
    // 0.02.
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
    if (ReadFloatVar(Vars.pause) == 0.0f) t.clockMs += ms;
    t.clockSeconds = static_cast<float>(t.clockMs) * 0.001f;
    WriteFloatVar(Vars.deltaT, dt);
    WriteFloatVar(Vars.deltaTms, static_cast<float>(ms));
    WriteFloatVar(Vars.time, t.clockSeconds);
    WriteFloatVar(Vars.takt, static_cast<float>(t.frameCounter));
    WriteFloatVar(Vars.recordMode, static_cast<float>(RecordState.recording));
    WriteFloatVar(Vars.playMode, static_cast<float>(RecordState.playback));
}

bool OnWorkerThread() { return IsWorkerThread; }

void WorkerThreadMain(void*) {
    IsWorkerThread = true;
    while (!WorkerSync.stop.load(std::memory_order_acquire)) {
        uint32_t requested = WorkerSync.request.load(std::memory_order_acquire);
        if (!DebugVars.threading || !WorldLoaded || !GameRunning) {
            // Idle: nothing to step, so every request counts as done and a frame that waits
            // passes at once.
            WorkerSync.done.store(requested, std::memory_order_release);
            platform::SleepMs(DebugVars.threading ? 105 : 100);
            continue;
        }
        // Requests raised between two polls share one step because done takes the serial that was
        // read, e.g. pending requests 7 and 8 give one step and done 8.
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
    // Marks every earlier request as done, so a new worker steps only for later requests and a
    // waiter does not block on an old serial.
    WorkerSync.done.store(WorkerSync.request.load(std::memory_order_acquire), std::memory_order_release);
    Worker = platform::StartThread(WorkerThreadMain, nullptr, true, 1);
}

void StopWorkerThread() {
    if (!Worker.Running()) return;
    // The worker tests stop at the top of each pass, so the join waits at most one sleep or step.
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
