// Key bindings: a console line per key code, run while the key is held, with a repeat timer.
#pragma once

#include <cstdint>

constexpr int kKeyBindingSize = 64;       // 63 characters and a NUL
constexpr int kLastBindableKey = 227;     // codes 1..227 are scanned each frame
constexpr int32_t kDefaultBindLock = 200;  // ms a bound line waits before it runs again

extern char KeyBindings[256][kKeyBindingSize];
// Milliseconds until the key's binding may run again; counts down by the frame's ms.
extern int32_t KeyBindingTimers[256];

// "bind": the value is a quoted key name, "->" (or a blank), then the command in quotes:
//     bind "F1"->"screenshot"
// The command is cut to 63 characters; an empty command ("") unbinds the key. A key name
// that no key has binds nothing.
void BindKey(const char* value);

// Once per frame: unless the console is open, reads the keyboard and runs the binding of
// every held key whose timer ran out, with "bindlock" preset to 200 and added to the
// timer afterwards (a bound line may change it). Then the console slide. Main thread only.
void RunKeyBindings();
