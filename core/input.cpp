#include "core/input.h"

#include "platform/platform.h"

// Bindings, the key table and the pointer come with the input work; until then the frame
// reaches these and the relative mouse is at least taken and given back.
void TakeKeyboardSnapshot() {}
void InitMouseDevice() { platform::AcquireRelativeMouse(); }
void ShutdownMouseDevice() { platform::ReleaseRelativeMouse(); }
void ReadMenuPointer() {}
void RunKeyBindings() {}
