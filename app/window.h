// The main window: its creation and the window procedure. The screen size and the gamma
// ramp belong to the display (render). Main thread only.
#pragma once

#include <cstdint>

namespace platform {
struct WindowMessage;
}

// Creates the window; logs "Window created." or "Error creating window." and returns 1.
int CreateMainWindow();
// The engine's handling of one window message (activation, console keys, quit).
void WindowProc(const platform::WindowMessage& message);
// The picture follows the window: a size the system gave the window (a window manager, a
// user) becomes "v.sx" x "v.sy", within their limits, and the renderer starts again at it as
// "v.restart" does. The message loop calls it before each frame; the last size of a burst of
// resizes counts.
void ApplyWindowSize();
