#include "core/console_commands.h"

#include <cstdio>

#include "core/app.h"
#include "core/audio.h"
#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/frame.h"
#include "core/halt.h"
#include "core/key_bindings.h"
#include "core/startup.h"
#include "net/net.h"
#include "platform/platform.h"

namespace {

// "quit" ends in order; "quit <text>" is a fatal halt showing the text as it is.
void CmdQuit(const char*, const char* value) {
    if (value && *value) AbnormalHalt("%s", value);
    else AbnormalHalt("%s", "");
}

// The window is torn down and a new lifetime begins with the same scripts and settings.
void CmdRestart(const char*, const char*) {
    NeedRVM = 1;
    AppState = 1;
    RestartRequested = true;
}

void CmdAudioRestart(const char*, const char*) { RestartAudioDriver(); }
void CmdBind(const char*, const char* value) { BindKey(value); }

void CmdMap(const char*, const char* value) {
    if (MapStartPending) return;  // the command line's "-map" comes first
    StartMap(value ? value : "");
}

// Area names are plain words: anything that could leave "data\areas" is no area at all.
bool IsAreaName(const char* name) {
    int length = 0;
    for (const char* p = name; *p; ++p, ++length) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return length >= 1 && length <= 79;
}

} // namespace

void RegisterCoreCommands() {
    RegisterConsoleCommand("quit", CmdQuit);
    RegisterConsoleCommand("g.restart", CmdRestart);
    RegisterConsoleCommand("map", CmdMap);
    RegisterConsoleCommand("audio_restart", CmdAudioRestart);
    RegisterConsoleCommand("bind", CmdBind);
}

void StartMap(const char* name) {
    char path[256];
    if (!IsAreaName(name)) {
        ConsolePrint("Map not found.");
        return;
    }
    std::snprintf(path, sizeof path, "data\\areas\\%s\\%s.map", name, name);
    if (!platform::FileExists(path)) {
        ConsolePrint("Map not found.");
        return;
    }
    // The area loader arrives with the map work; the area is known to exist.
}
