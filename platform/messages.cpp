/*
 * Reports errors to the user and ends the process. Messages always go to stderr, and to a dialog
 * as well when a display seems present; EndProcess runs the registered halt handler, then flushes
 * and exits without running exit handlers.
 */
#include "platform/system.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {
std::atomic<HaltHandler> gHaltHandler{nullptr};

bool HasDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
} // namespace

void MessageBox(std::string_view text, std::string_view caption) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    if (!HasDisplay()) return;
    std::string t(text), c(caption);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr);
}

void Beep(uint32_t, uint32_t) {}

void SetHaltHandler(HaltHandler handler) { gHaltHandler.store(handler); }

void EndProcess(const char* text, int status) {
    if (HaltHandler handler = gHaltHandler.load()) handler(text, status);
    // _Exit skips stdio flushing, so every open stream is flushed here first.
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace platform
