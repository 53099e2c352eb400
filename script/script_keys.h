// The keyboard as scripts read it: the state of a key code and the name of a key.
//
// Read from the input code's key table and key names. Main thread only.
#pragma once

#include <cstdint>

// 0 up, 1 held, 0x81 pressed this frame; code 0..255.
int32_t ScriptKeyState(int32_t code);
// The name of the key with virtual-key code `code` (0..255), "" when it has none.
const char* ScriptKeyName(int32_t code);
