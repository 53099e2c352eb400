// The main window, its message queue, the keyboard table, the cursor, the gamma ramp and
// the relative mouse device.
//
// Messages arrive as the engine's window procedure expects them: keys as virtual-key codes
// (16 Shift, 17 Ctrl, 27 Esc, 192 back quote, ...), characters as single bytes (printable
// ASCII, plus 8 for Backspace, 13 for Enter and 27 for Escape), activation changes, mouse
// input and the quit message. Everything here runs on the main thread.
#pragma once

#include <cstdint>

namespace platform {

enum class MessageKind : uint8_t {
    Quit,         // code: the exit code given to PostQuitMessage
    Close,        // the user asked the window to close
    Destroy,      // the window was destroyed
    Activate,     // code: 1 gained focus, 0 lost it
    Character,    // code: the character
    KeyDown,      // code: virtual key; repeats while held
    KeyUp,        // code: virtual key
    MouseMove,    // x, y: window position
    MouseButton,  // code: 1 left, 2 right, 3 middle, 4 and 5 side buttons; down
    MouseWheel,   // code: +120 per notch away from the user
    Size,         // x, y: the window's new size in pixels (also after the program's own resize)
};

struct WindowMessage {
    MessageKind kind = MessageKind::Quit;
    int32_t code = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool down = false;
};

// Creates the borderless main window (with an OpenGL surface) at the given size; without
// a display the offscreen video driver is used. False when no window could be made.
bool CreateMainWindow(const char* title, int width, int height);
// Destroys the window; a Destroy message follows in the queue.
void DestroyMainWindow();
bool MainWindowExists();
void* MainWindowHandle();  // the SDL window, for the graphics device
// True when the video driver has no notion of focus (offscreen, dummy); such a window
// counts as active, or a headless engine would never run a frame, until a focus event
// (a test's injected one) says otherwise.
bool DisplayLacksFocus();
bool MainWindowActive();

// Sizes the window (a size of 0 keeps it), sets or clears its topmost band and shows it; it
// stays where it stands. A window made after one was destroyed takes the place the last one
// had; the first takes the screen's corner (0, 0).
void PlaceMainWindow(int width, int height, bool topmost);
// Moves the window on its screen, as the user or the window manager does.
void MoveMainWindow(int x, int y);
// The window's place on its screen and its size; false (all 0) when there is none.
bool GetMainWindowRect(int& x, int& y, int& width, int& height);
void MinimizeMainWindow();
void EnableMainWindow(bool enabled);
void FocusMainWindow();

// Removes the next waiting message without blocking; false when the queue is empty.
bool PollMessage(WindowMessage& message);
void PostQuitMessage(int code);
// Puts a message at the end of the queue, as if it came from the system; for tests and
// for synthetic input.
void PostMessage(const WindowMessage& message);

// The keyboard table by virtual-key code, top bit set while the key is down; it reflects
// the messages already removed from the queue. Includes mouse buttons 1, 2, 4, 5, 6 and the
// generic and left/right modifiers (16/160/161, 17/162/163, 18/164/165).
const uint8_t* KeyboardTable();
void ClearKeyboardTable();
// Copies into `presses` a 1 for every key (same codes) that went down since the previous call,
// whether or not it is still down, and forgets them: a tap whose press and release both
// arrive between two frames still shows as a press.
void TakeKeyPresses(uint8_t presses[256]);

// Cursor, in window coordinates.
void ShowCursor(bool visible);
void SetCursorPos(int x, int y);
void GetCursorPos(int& x, int& y);

// Three channels of 256 entries; false where the display refuses a ramp (offscreen).
bool SetGammaRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]);

// Process priority: 0 idle, 1 normal, 2 high. An unprivileged process may not raise its
// priority again after lowering it, so this records the request and changes nothing.
void SetProcessPriority(int level);
int ProcessPriority();

// The relative mouse device: movement accumulated since the previous read.
struct MouseReading {
    int32_t dx = 0, dy = 0;
    int32_t wheel = 0;       // +-120 per notch
    uint8_t buttons[4] = {};  // top bit set while down
};
// Takes the mouse in relative mode; false where the driver has none (offscreen).
bool AcquireRelativeMouse();
void ReleaseRelativeMouse();
bool RelativeMouseAcquired();
// Empties the accumulator. False when the device is not acquired.
bool ReadRelativeMouse(MouseReading& reading);
// The left button as it is now, without taking messages from the queue; false where no
// pointer exists (offscreen).
bool LeftMouseButtonDown();

} // namespace platform
