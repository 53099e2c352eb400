#include "core/halt.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"
#include "platform/platform.h"

namespace {
HaltHooks Hooks;
}

void SetHaltHooks(const HaltHooks& hooks) { Hooks = hooks; }

void AbnormalHalt(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (Hooks.silence) Hooks.silence();
    if (text[0] == '\0') {
        if (Hooks.requestQuit) Hooks.requestQuit();
        return;
    }
    char line[1024];  // the log line is cut, the box shows the whole text
    std::snprintf(line, sizeof line, "ABNORMAL_HALT: %.1008s", text);
    printlog(line);
    if (Hooks.tearDown) Hooks.tearDown();
    platform::EnableMainWindow(false);
    platform::MessageBox(text, "Kestrovar Termination");
    platform::EndProcess(text, 1);
}

void ErrorBeep() { platform::Beep(100, 1); }
