#include "app/key_bindings.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "app/frame.h"
#include "app/input.h"
#include "net/net.h"

char KeyBindings[256][kKeyBindingSize];
int32_t KeyBindingTimers[256];

void BindKey(const char* value) {
    if (!value) return;
    const char* separator = std::strstr(value, "->");
    size_t separatorLength = 2;
    if (!separator) {
        separator = std::strchr(value, ' ');
        separatorLength = 1;
    }
    if (!separator) return;
    const char* quote = std::strchr(separator + separatorLength, '"');
    if (!quote) return;
    const char* command = quote + 1;
    size_t commandLength = std::strlen(command);
    // The closing quote is the command's last character; nothing after the opening quote
    // is a malformed value, not an empty command.
    if (commandLength == 0) return;
    --commandLength;

    char key[kCommandTextSize];
    size_t keyLength = static_cast<size_t>(separator - value);
    if (keyLength >= sizeof key) return;
    std::memcpy(key, value, keyLength);
    key[keyLength] = '\0';
    int32_t code = KeyCodeFromName(key);
    if (code <= 0 || code > 255) return;  // no such key: the binding could never run

    if (commandLength > static_cast<size_t>(kKeyBindingSize - 1)) commandLength = kKeyBindingSize - 1;
    std::memcpy(KeyBindings[code], command, commandLength);
    KeyBindings[code][commandLength] = '\0';
}

void RunKeyBindings() {
    if (!ConsoleState.open) {
        ReadKeyboard();
        for (int code = 1; code <= kLastBindableKey; ++code) {
            int32_t& timer = KeyBindingTimers[code];
            if (timer > 0) {
                timer -= FrameTime.ms;
                if (timer < 0) timer = 0;
            }
            if (KeyState[code] == 0 || timer != 0 || KeyBindings[code][0] == '\0') continue;
            // The bound line may rebind its own key; it runs from a copy.
            char line[kKeyBindingSize];
            std::memcpy(line, KeyBindings[code], sizeof line);
            BindLock = kDefaultBindLock;
            ExecuteCommandLine(line, 0);
            timer += BindLock;
            if (timer < 0) timer = 0;
        }
    }
    StepConsoleSlide(NetSession.worldLoaded != 0);
}
