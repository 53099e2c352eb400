/*
 * Script key queries always answer 0 or an empty name, and capture does nothing.
 */
#include "core/script_keys.h"

int32_t ScriptKeyState(int32_t) { return 0; }
const char* ScriptKeyName(int32_t) { return ""; }
void CaptureNextKeyInto(int32_t) {}
