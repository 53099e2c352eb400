// The keyboard's state by key code (filled by the program's input step each frame), key
// names as bindings and scripts write them, and the two key-code conversions.
//
// Key codes are virtual-key numbers (1..254); the pointer adds 128..131 for mouse buttons
// 1..4 and 136/137 for the wheel. Names are indexed by set-1 scan code for 0..127 and by
// the engine's own code for 128..255.
#pragma once

#include <cstdint>

constexpr uint8_t kKeyHeld = 1;
constexpr uint8_t kKeyPressed = 0x81;  // held, and went down in this frame
constexpr int kMouseButtonKey = 128;   // 128..131: mouse buttons 1..4
constexpr int kWheelUpKey = 136;
constexpr int kWheelDownKey = 137;

// By key code: 0 up, 1 held, 0x81 pressed this frame.
extern uint8_t KeyState[256];

constexpr int kKeyNameSize = 24;  // 23 characters and a NUL
extern const char (&KeyNames)[256][kKeyNameSize];

// The key code of a quoted name ("\"Mouse1\"", "\"F1\""): the first and last character are
// dropped and the rest looked up exactly (case-sensitive, first entry wins). 0 for an
// unknown name or one shorter than 3 characters.
int32_t KeyCodeFromName(const char* quotedName);
// Codes above 127 are returned unchanged; others go through the platform's scan-code map
// (0 when there is no such key).
int32_t ScanCodeToVirtualKey(int32_t code);
int32_t VirtualKeyToScanCode(int32_t code);
