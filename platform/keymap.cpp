/*
 * Maps keys between three numberings: SDL scancodes, set-1 scan codes and the virtual-key numbers
 * the rest of the engine works with. VirtualKeyFromScancode takes contiguous SDL ranges by offset
 * and the rest case by case, giving modifiers both a generic and a side code. The two set-1
 * functions share one table, read by index one way and searched the other, so a virtual key
 * reached from two scan codes maps back to the lower one. Every function answers 0 for a key it
 * cannot map.
 */
#include "platform/keymap.h"

#include <SDL_scancode.h>

namespace platform {
namespace {

// Virtual keys by set-1 scan code 0..88.
constexpr int kScan1ToVk[89] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 189, 187, 8,   9,    // 0-15
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 219, 221, 13,  17,  'A', 'S', // 16-31
    'D', 'F', 'G', 'H', 'J', 'K', 'L', 186, 222, 192, 16,  220, 'Z', 'X', 'C', 'V', // 32-47
    'B', 'N', 'M', 188, 190, 191, 16,  106, 18,  32,  20,  112, 113, 114, 115, 116, // 48-63
    117, 118, 119, 120, 121, 144, 145, 36,  38,  33,  109, 37,  12,  39,  107, 35,  // 64-79
    40,  34,  45,  46,  0,   0,   0,   122, 123,                                     // 80-88
};

} // namespace

KeyMapping VirtualKeyFromScancode(int sc) {
    // Letters, digits 1..9, F1..F12 and keypad 1..9 are contiguous in SDL's numbering, so the code
    // is the range start plus the offset: F3 gives 112 + 2 = 114.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {'A' + (sc - SDL_SCANCODE_A), 0};
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {'1' + (sc - SDL_SCANCODE_1), 0};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return {112 + (sc - SDL_SCANCODE_F1), 0};
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return {97 + (sc - SDL_SCANCODE_KP_1), 0};
    switch (sc) {
    // SDL numbers 0 after 9 (and keypad 0 after keypad 9), so it falls outside the offset ranges
    // above and is mapped on its own.
    case SDL_SCANCODE_0: return {'0', 0};
    case SDL_SCANCODE_RETURN: return {13, 0};
    case SDL_SCANCODE_ESCAPE: return {27, 0};
    case SDL_SCANCODE_BACKSPACE: return {8, 0};
    case SDL_SCANCODE_TAB: return {9, 0};
    case SDL_SCANCODE_SPACE: return {32, 0};
    case SDL_SCANCODE_MINUS: return {189, 0};
    case SDL_SCANCODE_EQUALS: return {187, 0};
    case SDL_SCANCODE_LEFTBRACKET: return {219, 0};
    case SDL_SCANCODE_RIGHTBRACKET: return {221, 0};
    case SDL_SCANCODE_BACKSLASH: return {220, 0};
    case SDL_SCANCODE_NONUSHASH: return {220, 0};
    case SDL_SCANCODE_SEMICOLON: return {186, 0};
    case SDL_SCANCODE_APOSTROPHE: return {222, 0};
    case SDL_SCANCODE_GRAVE: return {192, 0};
    case SDL_SCANCODE_COMMA: return {188, 0};
    case SDL_SCANCODE_PERIOD: return {190, 0};
    case SDL_SCANCODE_SLASH: return {191, 0};
    case SDL_SCANCODE_CAPSLOCK: return {20, 0};
    case SDL_SCANCODE_PRINTSCREEN: return {44, 0};
    case SDL_SCANCODE_SCROLLLOCK: return {145, 0};
    case SDL_SCANCODE_PAUSE: return {19, 0};
    case SDL_SCANCODE_INSERT: return {45, 0};
    case SDL_SCANCODE_HOME: return {36, 0};
    case SDL_SCANCODE_PAGEUP: return {33, 0};
    case SDL_SCANCODE_DELETE: return {46, 0};
    case SDL_SCANCODE_END: return {35, 0};
    case SDL_SCANCODE_PAGEDOWN: return {34, 0};
    case SDL_SCANCODE_RIGHT: return {39, 0};
    case SDL_SCANCODE_LEFT: return {37, 0};
    case SDL_SCANCODE_DOWN: return {40, 0};
    case SDL_SCANCODE_UP: return {38, 0};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {144, 0};
    case SDL_SCANCODE_KP_DIVIDE: return {111, 0};
    case SDL_SCANCODE_KP_MULTIPLY: return {106, 0};
    case SDL_SCANCODE_KP_MINUS: return {109, 0};
    case SDL_SCANCODE_KP_PLUS: return {107, 0};
    case SDL_SCANCODE_KP_ENTER: return {13, 0};
    case SDL_SCANCODE_KP_0: return {96, 0};
    case SDL_SCANCODE_KP_PERIOD: return {110, 0};
    case SDL_SCANCODE_NONUSBACKSLASH: return {226, 0};
    case SDL_SCANCODE_APPLICATION: return {93, 0};
    // Modifiers return the generic code in vk and the side code in sideVk; every other case leaves
    // sideVk 0.
    case SDL_SCANCODE_LCTRL: return {17, 162};
    case SDL_SCANCODE_RCTRL: return {17, 163};
    case SDL_SCANCODE_LSHIFT: return {16, 160};
    case SDL_SCANCODE_RSHIFT: return {16, 161};
    case SDL_SCANCODE_LALT: return {18, 164};
    case SDL_SCANCODE_RALT: return {18, 165};
    case SDL_SCANCODE_LGUI: return {91, 0};
    case SDL_SCANCODE_RGUI: return {92, 0};
    // F13..F24 would land on 124..135, where the engine keeps mouse buttons and the wheel.
    default: return {0, 0};
    }
}

int VirtualKeyFromScanCode1(int scanCode) {
    return scanCode >= 0 && scanCode <= 88 ? kScan1ToVk[scanCode] : 0;
}

// Linear search from scan code 1, so the unused entry 0 is never matched; 16 sits at both 42 and
// 54, and the search returns 42.
int ScanCode1FromVirtualKey(int vk) {
    // Returns before the search so that 0 and negative keys cannot match the table's zero entries.
    if (vk <= 0) return 0;
    for (int sc = 1; sc <= 88; ++sc)
        if (kScan1ToVk[sc] == vk) return sc;
    return 0;
}

} // namespace platform
