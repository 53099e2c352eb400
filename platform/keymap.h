// Key codes: the system's keys as virtual-key numbers, and the set-1 scan codes that key
// names are written in.
#pragma once

#include <cstdint>

namespace platform {

struct KeyMapping {
    int vk = 0;      // the code messages carry (generic modifiers: 16, 17, 18)
    int sideVk = 0;  // the left/right variant of a modifier, 0 otherwise
};

// From an SDL scancode (US positional layout). Keys with no virtual-key code map to 0.
KeyMapping VirtualKeyFromScancode(int scancode);
// Set-1 scan code (1..88) to virtual key, left and right not told apart; 0 when none.
int VirtualKeyFromScanCode1(int scanCode);
// The reverse; 0 when the key has no set-1 scan code.
int ScanCode1FromVirtualKey(int vk);

} // namespace platform
