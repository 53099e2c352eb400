// Keyboard, mouse and the menu pointer as the frame, the window and the network tick reach
// them. Main thread only.
#pragma once

#include <cstdint>

#include "app/key_bindings.h"
#include "core/core.h"
#include "platform/platform.h"

// The menu pointer in pixels (0..v.sx, 0..v.sy) and its button word: bit 0 left pressed
// this frame, bit 1 right pressed this frame, bit 8 left held, bit 9 right held. Scripts see
// it as "mouse_pos_x" (0..1024), "mouse_pos_y" (0..768) and "mouse_keys". With them, where
// the pointer reads from. While a key capture is pending (KeyCapture, sim/camera.h) the
// pointer stands still.
struct MenuPointerRecord {
    float x = 0.0f;
    float y = 0.0f;
    int32_t buttons = 0;
    // MouseReady: 1 while the relative mouse device is acquired; otherwise the cursor stands
    // in for it.
    int32_t mouseReady = 0;
};
extern MenuPointerRecord MenuPointer;

// Where the mouse device and the cursor come from. The default is the platform's relative
// mouse and system cursor; tests put their own in.
struct MouseSource {
    bool (*open)();    // creates the device for the window
    bool (*attach)();  // takes the device for the foreground window
    bool (*acquire)();
    void (*release)();
    bool (*read)(platform::MouseReading& reading);  // movement since the last read
    void (*getCursor)(int& x, int& y);
    void (*setCursor)(int x, int y);
};
// Null restores the platform's source.
void SetMouseSource(const MouseSource* source);

// Declares the script variables the pointer and the local input step use; at start-up,
// after the engine's own variables.
void RegisterInputVars();

// Refreshes KeyState from the platform's key table; may run several times a frame (the
// pressed mark stays for the whole frame). Mouse buttons 128..131 follow the platform's
// button keys, so a binding on a mouse button works whether or not a pointer read ran; the
// wheel codes 136/137 are set by the pointer reads and cleared when a new frame begins.
void ReadKeyboard();
// After the device came back: keys down now read 0 until they have been released once.
void TakeKeyboardSnapshot();
// The mouse device: created and acquired at the first frame after activation, released on
// deactivation and at tear-down. Logs each step that succeeds.
void InitMouseDevice();
void ShutdownMouseDevice();
// The menu pointer: moved by the mouse device or the cursor, sets the mouse keys and the
// wheel codes, writes "mouse_keys", "mouse_pos_x" and "mouse_pos_y". The frame calls it
// while "lock_game" pauses play; the local input step while "lock_controls" holds.
void ReadMenuPointer();
// The local player's input step of the network tick: keys (none while the console is
// open), mouse look, the control bits and the view angles of the client's player record 0.
void ReadNetLocalInput();
