#include "core/halt.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "core/log.h"
#include "platform/platform.h"

namespace {
HaltHooks Hooks;

// The fatal halt under way, if any, and on its own thread its text. A halt ends the process,
// so the mark is never lowered there; it is lowered only when the end is intercepted and
// unwinds.
std::atomic<bool> Halting{false};
thread_local bool HaltingHere = false;
char HaltingText[4096];  // written and read only by the halting thread

struct HaltMark {
    explicit HaltMark(const char* text) {
        HaltingHere = true;
        std::snprintf(HaltingText, sizeof HaltingText, "%s", text);
    }
    ~HaltMark() {
        HaltingHere = false;
        Halting.store(false);
    }
};
}

HaltHooks SetHaltHooks(const HaltHooks& hooks) {
    const HaltHooks previous = Hooks;
    Hooks = hooks;
    return previous;
}

void AbnormalHalt(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (Halting.load()) {
        // A fault inside the halt, or another thread halting meanwhile: the halt under way
        // ends the process. Its own thread ends it at once with the first text, without
        // going through the steps that just failed; another thread waits for that end.
        if (text[0] == '\0') return;
        if (HaltingHere) platform::EndProcess(HaltingText, 1);
        while (Halting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (text[0] == '\0') {
        if (Hooks.silence) Hooks.silence();
        if (Hooks.requestQuit) Hooks.requestQuit();
        return;
    }
    bool expected = false;
    while (!Halting.compare_exchange_weak(expected, true)) {
        expected = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HaltMark mark(text);
    if (Hooks.silence) Hooks.silence();
    char line[1024];  // the log line is cut, the box shows the whole text
    std::snprintf(line, sizeof line, "ABNORMAL_HALT: %.1008s", text);
    printlog(line);
    if (Hooks.tearDown) Hooks.tearDown();
    platform::EnableMainWindow(false);
    platform::MessageBox(text, "Kestrovar Termination");
    platform::EndProcess(text, 1);
}

void ErrorBeep() { platform::Beep(100, 1); }
