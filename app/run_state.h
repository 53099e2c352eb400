// The application's run state, shared by start-up, the window and the fatal-error path.
#pragma once

// 0 run, 1 tear down at the next empty message queue, 2 torn down.
extern int AppState;
extern bool AppActive;
extern bool RestartRequested;
