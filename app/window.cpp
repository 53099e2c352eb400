#include "app/window.h"

#include "app/run_state.h"
#include "audio/audio.h"
#include "core/core.h"
#include "app/console_commands.h"
#include "app/console_var_table.h"
#include "app/frame.h"
#include "app/input.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"

namespace {

// The size the system last gave the window, waiting for the next frame.
struct PendingWindowSize {
    bool set = false;
    int32_t width = 0, height = 0;
} PendingSize;

// The activation check runs on every message while the lifetime runs.
void CheckActivation() {
    if (AppRun.appState != 0) return;
    bool active = platform::MainWindowActive();
    if (active == AppRun.appActive) return;
    AppRun.appActive = active;
    platform::SetProcessPriority(active ? (DebugVars.priority ? 2 : 1) : 0);
    if (!active) {
        // In network play the window goes on in the background, drawn and ticking: resting,
        // its server would leave its players without a state and its client would drop out of
        // the game. It only lets go of the mouse. Alone, it rests until it is active again.
        AppRun.runsInBackground = NetInterfaces.started != 0;
        if (!AppRun.runsInBackground) Shutdown3DHardware();
        ShutdownMouseDevice();
        if (AppRun.runsInBackground) {
            printlog("Window in the background: network play goes on.");
            return;
        }
    } else {
        AppRun.runsInBackground = false;
        AudioRestore();
    }
    RunFlags.needRVM = 1;
    RunFlags.needRDI = 1;
}

int32_t Limited(int32_t value, const char* var) {
    const ConsoleVar* v = FindConsoleVar(var);
    if (!v) return value;
    return value < v->minimum ? int32_t(v->minimum) : value > v->maximum ? int32_t(v->maximum) : value;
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
    case MessageKind::Size:
        PendingSize = {true, message.x, message.y};
        break;
    default:
        break;
    }
}

void ApplyWindowSize() {
    if (!PendingSize.set) return;
    PendingSize.set = false;
    const int32_t width = Limited(PendingSize.width, "v.sx"), height = Limited(PendingSize.height, "v.sy");
    // The program's own sizing of the window comes back as the size it already has.
    if (width == VideoVars.sx && height == VideoVars.sy) return;
    VideoVars.sx = width;
    VideoVars.sy = height;
    if (RendererReady) RestartVideo();  // a resting renderer takes the size when it starts again
}
