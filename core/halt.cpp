#include "core/halt.h"

#include <cstdarg>
#include <cstdio>

#include "core/app.h"
#include "core/audio.h"
#include "core/frame.h"
#include "core/input.h"
#include "core/log.h"
#include "core/startup.h"
#include "platform/platform.h"
#include "render/render.h"

int AppState = 0;
bool AppActive = false;
bool RestartRequested = false;

void AbnormalHalt(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AudioStop();
    if (text[0] == '\0') {
        AppState = 1;
        return;
    }
    char line[1024];  // the log line is cut, the box shows the whole text
    std::snprintf(line, sizeof line, "ABNORMAL_HALT: %.1008s", text);
    printlog(line);
    // A halt from the worker's own step must not wait for that step to end.
    if (!OnWorkerThread()) WaitForIdleWorker();
    Shutdown3DHardware();
    ShutdownMouseDevice();
    UnloadAudioDriver();
    FreeEngine();
    platform::EnableMainWindow(false);
    platform::MessageBox(text, "Kestrovar Termination");
    platform::EndProcess(text, 1);
}

void ErrorBeep() { platform::Beep(100, 1); }
