// Key names as bindings and scripts write them, and the two key-code conversions.
//
// Key codes are virtual-key numbers (1..254); the pointer adds 128..131 for mouse buttons
// 1..4 and 136/137 for the wheel. Names are indexed by set-1 scan code for 0..127 and by
// the engine's own code for 128..255.
#pragma once

#include <cstdint>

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
