// Keyboard, mouse and key bindings as the frame and the window reach them.
#pragma once

// Takes the focus resynchronisation snapshot of the keyboard after the device came back.
void TakeKeyboardSnapshot();
// The mouse device: acquired for the window at the first frame after activation.
void InitMouseDevice();
void ShutdownMouseDevice();
// Reads the pointer while play is paused by a menu.
void ReadMenuPointer();
// Runs the key bindings and moves the console slide; once per frame.
void RunKeyBindings();
