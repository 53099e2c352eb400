#include "app/window.h"

#include "app/run_state.h"
#include "audio/audio.h"
#include "core/core.h"
#include "app/frame.h"
#include "app/input.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"

namespace {

// The activation check runs on every message while the lifetime runs.
void CheckActivation() {
    if (AppRun.appState != 0) return;
    bool active = platform::MainWindowActive();
    if (active == AppRun.appActive) return;
    AppRun.appActive = active;
    platform::SetProcessPriority(active ? (DebugVars.priority ? 2 : 1) : 0);
    if (!active) {
        Shutdown3DHardware();
        ShutdownMouseDevice();
    } else {
        AudioRestore();
    }
    RunFlags.needRVM = 1;
    RunFlags.needRDI = 1;
}

void ToggleConsoleSlide() {
    if (ConsoleState.slideDirection != 0) ConsoleState.slideDirection = -ConsoleState.slideDirection;
    else ConsoleState.slideDirection = ConsoleState.height == 0 ? 1 : -1;
}

void CloseConsoleAtOnce() {
    ConsoleState.open = 0;
    ConsoleState.height = 0;
    ConsoleState.slideDirection = 0;
    RecenterCursor();
}

void HandleKeyDown(int vk) {
    switch (vk) {
    case 9: ConsoleKeyInput(9); break;
    case 27: CloseConsoleAtOnce(); break;
    case 35: ConsoleKeyInput(7); break;
    case 37: ConsoleKeyInput(8); break;
    case 38: ConsoleKeyInput(11); break;
    case 39: ConsoleKeyInput(10); break;
    case 40: ConsoleKeyInput(12); break;
    case 192: ToggleConsoleSlide(); break;
    default: break;
    }
}

} // namespace

int CreateMainWindow() {
    int width = VideoVars.sx > 0 ? VideoVars.sx : 1;
    int height = VideoVars.sy > 0 ? VideoVars.sy : 1;
    if (platform::CreateMainWindow("Kestrovar", width, height)) printlog("Window created.");
    else printlog("Error creating window.");
    // Scripts that declare "video.offscreen" learn whether anybody can see the window, so a
    // demo can run itself where there is no display.
    SetEngineFloat(GetVarIndex("video.offscreen"), platform::DisplayLacksFocus() ? 1.0f : 0.0f);
    return 1;
}

void WindowProc(const platform::WindowMessage& message) {
    CheckActivation();
    using platform::MessageKind;
    switch (message.kind) {
    case MessageKind::Destroy:
        platform::PostQuitMessage(0);
        break;
    case MessageKind::Close:
        // Closing the window is an orderly quit, through the tear-down.
        AbnormalHalt("%s", "");
        break;
    case MessageKind::Activate:
        if (message.code == 0) platform::PlaceMainWindow(0, 0, false);
        break;
    case MessageKind::Character:
        if (ConsoleState.open) ConsoleKeyInput(message.code);
        break;
    case MessageKind::KeyDown:
        HandleKeyDown(message.code);
        break;
    default:
        break;
    }
}
