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
