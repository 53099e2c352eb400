// The application's run state, shared by start-up, the window and the fatal-error path.
#pragma once

#include <cstdint>

struct AppRunRecord {
    // AppState: 0 run, 1 tear down at the next empty message queue, 2 torn down.
    int appState = 0;
    // AppActive: the window is in the foreground and frames run.
    bool appActive = false;
    // The window went to the background while network play was on: frames go on at a lower
    // rate with the device kept, so that the machine's server or client does not drop out.
    bool runsInBackground = false;
    // RestartRequested: the window lifetime ends and another begins.
    bool restartRequested = false;
    // MultiCpu: 1 when the machine has more than one processor: the worker thread exists.
    int32_t multiCpu = 0;
    // MapStartPending: 1 while a "-map" argument waits; the "map" command does nothing more
    // than stop recording or playback meanwhile.
    int32_t mapStartPending = 0;
};
extern AppRunRecord AppRun;
