/*
 * Runs the main window: creating it, reacting to its messages, applying a screen size and loading
 * gamma ramps. Every message first passes through CheckActivation, which acts only when focus
 * changes; WindowProc then routes a close to the halt path and keys to the console.
 * ApplyScreenSize derives the centre, the camera projection and the mirrored engine variables from
 * one width and height. ApplyGamma fills one ramp for all three channels from VideoVars and
 * records the values it used.
 */
#include "core/window.h"

#include "core/app.h"
#include "core/audio.h"
#include "core/console.h"
#include "core/console_screen.h"
#include "core/console_vars.h"
#include "core/frame.h"
#include "core/geometry.h"
#include "core/halt.h"
#include "core/input.h"
#include "core/log.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"

ScreenSizeRecord ScreenSize;
GammaRampRecord GammaRamp;

namespace {

// The activation check runs on every message while the lifetime runs.
void CheckActivation() {
    // Focus is tracked only while AppState is 0.
    if (AppState != 0) return;
    bool active = platform::MainWindowActive();
    if (active == AppActive) return;
    AppActive = active;
    // Priority is 0 when inactive, 1 when active, and 2 when active with DebugVars.priority set.
    platform::SetProcessPriority(active ? (DebugVars.priority ? 2 : 1) : 0);
    if (!active) {
        Shutdown3DHardware();
        ShutdownMouseDevice();
    } else {
        AudioRestore();
    }
    // These flags are set on both gain and loss of focus.
    NeedRVM = 1;
    NeedRDI = 1;
}

void ToggleConsoleSlide() {
    // A slide in progress reverses; otherwise a closed console (height 0) slides open and any
    // other slides shut.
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
    // Only these key codes act here; each is handed to the console as its own console code, and
    // all other keys are ignored.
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

void SetRamp(const uint16_t (&channels)[3][256]) {
    platform::SetGammaRamp(channels[0], channels[1], channels[2]);
}

} // namespace

int CreateMainWindow() {
    // A non-positive size becomes 1.
    int width = VideoVars.sx > 0 ? VideoVars.sx : 1;
    int height = VideoVars.sy > 0 ? VideoVars.sy : 1;
    // A failure is only logged; the function returns 1 either way.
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
        // Only code 0 calls PlaceMainWindow here; other codes leave the window as it is.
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

void RecenterCursor() { platform::SetCursorPos(ScreenSize.centreX, ScreenSize.centreY); }

void ApplyScreenSize(int32_t width, int32_t height) {
    // A non-positive size leaves every field as it was.
    if (width <= 0 || height <= 0) return;
    ScreenSizeRecord& s = ScreenSize;
    s.width = width;
    s.height = height;
    s.maxX = static_cast<float>(width - 1);
    s.maxY = static_cast<float>(height - 1);
    // Integer halves: 641 by 481 gives a centre of 320, 240.
    s.centreX = width / 2;
    s.centreY = height / 2;
    CameraProjection.x = 1.25f * static_cast<float>(s.centreX);
    // For 640 by 480, x = 1.25 × 320 = 400 and y = 480 × 1.3333 / 640 × 400 ≈ 399.99, so a 4:3
    // screen gets nearly equal scales.
    CameraProjection.y = static_cast<float>(height) * 1.3333f / static_cast<float>(width) * CameraProjection.x;
    s.centreXf = static_cast<float>(s.centreX);
    s.centreYf = static_cast<float>(s.centreY);
    SetEngineFloat(EngineVarIndexes.videoCx, s.centreXf);
    SetEngineFloat(EngineVarIndexes.videoCy, s.centreYf);
    VideoVars.sx = width;
    VideoVars.sy = height;
    ScreenRectSet(ViewportRect, width, height);
    platform::PlaceMainWindow(width, height, true);
    RecenterCursor();
    // The script-side mouse position is set to the centre the cursor was just moved to.
    SetEngineFloat(EngineVarIndexes.mousePosX, s.centreXf);
    SetEngineFloat(EngineVarIndexes.mousePosY, s.centreYf);
    ConsoleState.fullHeight = height;
    platform::ShowCursor(false);
}

void ApplyGamma() {
    for (int i = 0; i < 256; ++i) {
        // Entry i is brightness × 128 + i × (gamma + 256), clamped to 0..65535. With both values 0
        // it is i × 256, the identity ramp; gamma 64 at i = 255 gives 81600, which is clamped to
        // 65535.
        int32_t v = VideoVars.brightness * 128 + i * (VideoVars.gamma + 256);
        uint16_t entry = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        GammaRamp.channels[0][i] = GammaRamp.channels[1][i] = GammaRamp.channels[2][i] = entry;
    }
    SetRamp(GammaRamp.channels);
    GammaRamp.gamma = VideoVars.gamma;
    GammaRamp.brightness = VideoVars.brightness;
}

void RestoreDesktopGamma() {
    uint16_t identity[3][256];
    // i × 256 runs from 0 to 65280, the same ramp ApplyGamma builds with gamma and brightness 0.
    for (int i = 0; i < 256; ++i) identity[0][i] = identity[1][i] = identity[2][i] = static_cast<uint16_t>(i * 256);
    SetRamp(identity);
    printlog("Desktop gamma restored.");
}
