/*
 * Key codes are bounds-checked to 0..255 before indexing; a key's name goes through its scan code.
 */
#include "script/script_keys.h"

#include "core/core.h"

int32_t ScriptKeyState(int32_t code) { return code >= 0 && code < 256 ? KeyState[code] : 0; }

const char* ScriptKeyName(int32_t code) {
    if (code < 0 || code > 255) return "";
    int32_t scan = VirtualKeyToScanCode(code);
    return scan >= 0 && scan < 256 ? KeyNames[scan] : "";
}
