// The program's life: start-up, the restart loop of window lifetimes, tear-down, shutdown
// and the exit handlers. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// The entry point: start-up, the window lifetimes, shutdown. Returns the exit code: 0 when
// another instance runs, else the quit message's code.
int KestrovarMain(int argc, char** argv);
// After KestrovarMain returns: frees a still-loaded game library and stops a worker that
// still runs.
void RunExitHandlers();

// A fresh console language: no command names listed (registered handlers stay), console
// variables at their defaults, no script variables, and "exec", "float", "string" and
// "#define" registered. InitEngine starts with it.
void ResetConsoleLanguage();
// Hands the core's fatal path what it must release above the core (sound, devices, worker,
// engine blocks). InitEngine does it; a test or fuzz harness without the program calls it.
void RegisterHaltHooks();
void InitEngine();
// Frees what InitEngine made; also the fatal path's. Safe to call twice.
void FreeEngine();
void LoadCommonResources();
void ScanCommandLine(int argc, char** argv);
void ProcessCommandLine(int argc, char** argv);
void LogUploadStats();
// Tears the window lifetime down: device, mouse, audio driver, window, worker.
void TearDownWindow();
