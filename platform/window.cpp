/*
 * The single main window and its input on SDL2, turning SDL events into WindowMessage entries in a
 * file-global queue. PollMessage pulls SDL events only when the queue is empty. Translate updates
 * the key table, press flags and relative-mouse totals as it enqueues, so those tables run ahead
 * of the messages not yet read; PostMessage applies the same updates to injected messages. Keys
 * are indexed by virtual-key code, with 0x80 meaning down. Video starts lazily with the first
 * window, on the offscreen driver when no display is set.
 */
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/keymap.h"

namespace platform {
namespace {

SDL_Window* gWindow = nullptr;
bool gVideoReady = false;
std::deque<WindowMessage> gQueue;
// Indexed by virtual-key code: 0x80 while down, 0 while up.
uint8_t gKeys[256];
uint8_t gPresses[256];  // 1 for a key that went down since the last TakeKeyPresses
// Only stored and returned; nothing here acts on it.
int gPriority = 1;
bool gRelative = false;
// Motion and wheel totals grow only in relative mode and are cleared by each ReadRelativeMouse.
MouseReading gMouse;
bool gFocus = false;
// Where the last window stood when it was destroyed: a window made again for a restart comes
// back there, not at the corner the first one took.
int gPlaceX = 0, gPlaceY = 0;

// An unset variable never matches.
bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

bool InitVideo() {
    if (gVideoReady) return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // With no driver chosen and neither display variable set, the offscreen driver lets video
    // start without a display. Only success is remembered, so a failed start is tried again on the
    // next call.
    if ((!driver || !*driver) && !(x11 && *x11) && !(wayland && *wayland))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Keeps the window from minimizing when it loses focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    gVideoReady = true;
    return true;
}

void SetKey(int vk, bool down) {
    // Code 0 and codes outside 1..255 are ignored, so the 0 that MouseButtonVk returns for an
    // unknown button does nothing. A press flag is set only on down and cleared only by
    // TakeKeyPresses or ClearKeyboardTable.
    if (vk <= 0 || vk > 255) return;
    gKeys[vk] = down ? 0x80 : 0;
    if (down) gPresses[vk] = 1;
}

// Windows keeps the generic modifier down while either side is.
void SetModifierKeys(int vk, int side, bool down) {
    // The side key is set first so the check below sees its new state.
    SetKey(side, down);
    int left = 0, right = 0;
    switch (vk) {
    case 16: left = 160, right = 161; break;
    case 17: left = 162, right = 163; break;
    case 18: left = 164, right = 165; break;
    default: SetKey(vk, down); return;
    }
    // Example: releasing 160 while 161 is down leaves 16 down; releasing 161 as well clears it.
    SetKey(vk, (gKeys[left] | gKeys[right]) & 0x80);
}

// Character codes the line editor relies on that no text event carries.
int ControlCharacter(int vk) {
    // These codes pass through as the same character code; every other key gives 0, meaning none.
    switch (vk) {
    case 8: return 8;
    case 13: return 13;
    case 27: return 27;
    default: return 0;
    }
}

// By message button number (1 left, 2 right, 3 middle, 4 and 5 side buttons).
int MouseButtonVk(int button) {
    // Index 0 is unused; numbers outside 1..5 give 0.
    static const int kVk[] = {0, 1, 2, 4, 5, 6};
    return button >= 1 && button <= 5 ? kVk[button] : 0;
}

void SetMouseButton(int number, bool down) {
    SetKey(MouseButtonVk(number), down);
    // Only buttons 1 to 4 are kept in the reading; button 5 reaches the key table alone.
    if (number >= 1 && number <= 4) gMouse.buttons[number - 1] = down ? 0x80 : 0;
}

int MouseButtonNumber(int sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

void Enqueue(MessageKind kind, int code, int x = 0, int y = 0, bool down = false) {
    WindowMessage m;
    m.kind = kind, m.code = code, m.x = x, m.y = y, m.down = down;
    gQueue.push_back(m);
}

// Turns one system event into zero or more messages.
void Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        Enqueue(MessageKind::Close, 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            gFocus = true;
            Enqueue(MessageKind::Activate, 1);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            gFocus = false;
            Enqueue(MessageKind::Activate, 0);
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Enqueue(MessageKind::Size, 0, e.window.data1, e.window.data2);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        // Scancodes with no virtual key are dropped without a message; a modifier updates both its
        // side code and its generic code.
        KeyMapping map = VirtualKeyFromScancode(e.key.keysym.scancode);
        if (!map.vk) break;
        SetModifierKeys(map.vk, map.sideVk ? map.sideVk : map.vk, down);
        Enqueue(down ? MessageKind::KeyDown : MessageKind::KeyUp, map.vk);
        if (down)
            if (int c = ControlCharacter(map.vk)) Enqueue(MessageKind::Character, c);
        break;
    }
    case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            // Only printable ASCII is passed on; every byte of a multi-byte UTF-8 character is 128
            // or above and is dropped.
            if (c >= 32 && c < 127) Enqueue(MessageKind::Character, c);
        }
        break;
    case SDL_MOUSEMOTION:
        // Relative totals are summed only in relative mode, but MouseMove is queued either way.
        if (gRelative) gMouse.dx += e.motion.xrel, gMouse.dy += e.motion.yrel;
        Enqueue(MessageKind::MouseMove, 0, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int number = MouseButtonNumber(e.button.button);
        if (!number) break;
        SetMouseButton(number, down);
        Enqueue(MessageKind::MouseButton, number, e.button.x, e.button.y, down);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // Flipped wheels are negated so one direction always means the same sign; each notch
        // counts 120, so 2 notches give 240. An event with no vertical notches queues nothing.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (gRelative) gMouse.wheel += notches * 120;
        if (notches) Enqueue(MessageKind::MouseWheel, notches * 120);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Under these drivers the window counts as focused from creation.
bool DisplayLacksFocus() { return EnvIs("SDL_VIDEODRIVER", "offscreen") || EnvIs("SDL_VIDEODRIVER", "dummy"); }

bool CreateMainWindow(const char* title, int width, int height) {
    // A second call keeps the existing window, ignoring the new title and size.
    if (gWindow) return true;
    if (!InitVideo()) return false;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // Opens at the position saved by the last DestroyMainWindow, or 0,0 for the first window.
    gWindow = SDL_CreateWindow(title, gPlaceX, gPlaceY, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    if (!gWindow) return false;
    gFocus = DisplayLacksFocus() || (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_StartTextInput();
    return true;
}

void DestroyMainWindow() {
    if (!gWindow) return;
    ReleaseRelativeMouse();
    // A fullscreen window's position is not saved, so the last windowed position is kept for the
    // next window.
    if (!(SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN)) SDL_GetWindowPosition(gWindow, &gPlaceX, &gPlaceY);
    SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
    gFocus = false;
    // Queued even though the window is already gone, so the reader still sees its end.
    Enqueue(MessageKind::Destroy, 0);
}

bool MainWindowExists() { return gWindow != nullptr; }
void* MainWindowHandle() { return gWindow; }

bool MainWindowActive() { return gWindow && gFocus; }

void PlaceMainWindow(int width, int height, bool topmost) {
    if (!gWindow) return;
    // The window stays where the user or the window manager put it: a new video mode, a
    // device restart or a lost focus only sizes it.
    if (width > 0 && height > 0) SDL_SetWindowSize(gWindow, width, height);
    SDL_SetWindowAlwaysOnTop(gWindow, topmost ? SDL_TRUE : SDL_FALSE);
    SDL_ShowWindow(gWindow);
}

void MoveMainWindow(int x, int y) {
    if (gWindow) SDL_SetWindowPosition(gWindow, x, y);
}

bool GetMainWindowRect(int& x, int& y, int& width, int& height) {
    x = y = width = height = 0;
    if (!gWindow) return false;
    SDL_GetWindowPosition(gWindow, &x, &y);
    SDL_GetWindowSize(gWindow, &width, &height);
    return true;
}

void MinimizeMainWindow() {
    if (gWindow) SDL_MinimizeWindow(gWindow);
}

void EnableMainWindow(bool enabled) {
    // SDL has no disabled windows; stop taking input instead.
    if (!enabled) SDL_StopTextInput();
}

void FocusMainWindow() {
    if (!gWindow) return;
    SDL_RaiseWindow(gWindow);
    SDL_SetWindowInputFocus(gWindow);
}

bool PollMessage(WindowMessage& message) {
    if (gQueue.empty() && gVideoReady) {
        SDL_Event e;
        while (gQueue.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (gQueue.empty()) return false;
    message = gQueue.front();
    gQueue.pop_front();
    return true;
}

void PostQuitMessage(int code) { Enqueue(MessageKind::Quit, code); }

void PostMessage(const WindowMessage& message) {
    // Injected input keeps the keyboard table in step, as system input does.
    if (message.kind == MessageKind::KeyDown || message.kind == MessageKind::KeyUp)
        SetKey(message.code, message.kind == MessageKind::KeyDown);
    if (message.kind == MessageKind::MouseButton) SetMouseButton(message.code, message.down);
    // Injected wheel input counts toward the totals only in relative mode, as system wheel input
    // does.
    if (message.kind == MessageKind::MouseWheel && gRelative) gMouse.wheel += message.code;
    gQueue.push_back(message);
}

const uint8_t* KeyboardTable() { return gKeys; }
void ClearKeyboardTable() {
    std::memset(gKeys, 0, sizeof gKeys);
    std::memset(gPresses, 0, sizeof gPresses);
}

// Copy then clear, so each press is reported once.
void TakeKeyPresses(uint8_t presses[256]) {
    std::memcpy(presses, gPresses, sizeof gPresses);
    std::memset(gPresses, 0, sizeof gPresses);
}

void ShowCursor(bool visible) {
    if (gVideoReady) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SetCursorPos(int x, int y) {
    if (gWindow) SDL_WarpMouseInWindow(gWindow, x, y);
}

void GetCursorPos(int& x, int& y) {
    x = y = 0;
    if (gVideoReady) SDL_GetMouseState(&x, &y);
}

bool SetGammaRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]) {
    return gWindow && SDL_SetWindowGammaRamp(gWindow, red, green, blue) == 0;
}

void SetProcessPriority(int level) { gPriority = level; }
int ProcessPriority() { return gPriority; }

bool AcquireRelativeMouse() {
    if (!gWindow) return false;
    // Acquiring clears the whole reading, buttons included; a call while already relative clears
    // it again.
    if (!gRelative && SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return false;
    gRelative = true;
    gMouse = MouseReading{};
    return true;
}

void ReleaseRelativeMouse() {
    if (gRelative) SDL_SetRelativeMouseMode(SDL_FALSE);
    gRelative = false;
}

bool RelativeMouseAcquired() { return gRelative; }

bool LeftMouseButtonDown() {
    if (!gWindow) return false;
    int x = 0, y = 0;
    // Reads the global button state, so a press outside the window also counts.
    return (SDL_GetGlobalMouseState(&x, &y) & SDL_BUTTON_LMASK) != 0;
}

bool ReadRelativeMouse(MouseReading& reading) {
    if (!gRelative) return false;
    reading = gMouse;
    // The totals are handed over and cleared, so each movement is read once.
    gMouse.dx = gMouse.dy = gMouse.wheel = 0;  // buttons stay as they are
    return true;
}

} // namespace platform
