/*
 * Registers the core's built-in console commands and implements the map start that "map" leads to.
 * Each handler takes the (name, value) pair of the console language and forwards to an engine
 * operation. StartMap first clears "map_loaded" and the camera targets through ExecuteCommandLine,
 * then checks and lower-cases the area name. It then stops audio, shows the loading screen, resets
 * the game and loads the map, and restarts frame timing. "map_loaded" returns to 1 only at the
 * very end, so any early return leaves it at 0.
 */
#include "core/console_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/audio.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/console_command.h"
#include "core/console_screen.h"
#include "core/frame.h"
#include "core/halt.h"
#include "core/key_bindings.h"
#include "core/startup.h"
#include "net/net.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "world/map_load.h"
#include "platform/platform.h"
#include "render/loading_screen.h"

namespace {

// "quit" ends in order; "quit <text>" is a fatal halt showing the text as it is.
void CmdQuit(const char*, const char* value) {
    if (value && *value) AbnormalHalt("%s", value);
    else AbnormalHalt("%s", "");
}

// The window is torn down and a new lifetime begins with the same scripts and settings.
void CmdRestart(const char*, const char*) {
    // The handler only sets flags; nothing is torn down while the command itself runs.
    NeedRVM = 1;
    AppState = 1;
    RestartRequested = true;
}

void CmdAudioRestart(const char*, const char*) { RestartAudioDriver(); }
void CmdBind(const char*, const char* value) { BindKey(value); }

void CmdMap(const char*, const char* value) {
    if (MapStartPending) return;  // the command line's "-map" comes first
    // A missing value becomes "", which StartMap rejects at its empty-name check.
    StartMap(value ? value : "");
}

} // namespace

// Each name must also be in the command-name list to be reachable, and re-registering a name
// replaces its handler.
void RegisterCoreCommands() {
    RegisterConsoleCommand("quit", CmdQuit);
    RegisterConsoleCommand("g.restart", CmdRestart);
    RegisterConsoleCommand("map", CmdMap);
    RegisterConsoleCommand("audio_restart", CmdAudioRestart);
    RegisterConsoleCommand("bind", CmdBind);
}

void StartMap(const char* name) {
    if (!name || !*name || MapStartPending) return;
    // These run before the name is checked, so even a rejected name leaves "map_loaded" at 0 and
    // the camera targets cleared.
    ExecuteCommandLine("map_loaded=0", 0);
    ExecuteCommandLine("c.camobj none", 0);
    ExecuteCommandLine("c.camtgobj none", 0);
    ExecuteCommandLine("c.camtgchar none", 0);

    // "." skips the checks and reuses CurrentMapName; the check below then stops when no map has
    // been started yet.
    if (std::strcmp(name, ".") != 0) {
        char lower[kMapNameSize];
        // The name must be a known area and its map file must exist; either failure prints the
        // same message.
        if (!IsAreaName(name)) {
            ConsolePrint("Map not found.");
            return;
        }
        size_t i = 0;
        for (; name[i]; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        lower[i] = '\0';
        char path[256];
        // For "Town" the path is "data\areas\town\town.map".
        std::snprintf(path, sizeof path, "data\\areas\\%s\\%s.map", lower, lower);
        if (!platform::FileExists(path)) {
            ConsolePrint("Map not found.");
            return;
        }
        // i + 1 bytes copies the terminating NUL too.
        std::memcpy(CurrentMapName, lower, i + 1);
    }
    if (!CurrentMapName[0]) return;
    // The script's project-name string follows the map only when its index is positive.
    if (EngineVarIndexes.projectName > 0)
        std::snprintf(ScriptStringVars.values[EngineVarIndexes.projectName], kScriptStringSize, "%s",
                      CurrentMapName);

    AudioStop();
    BeginLoadingScreen(CurrentMapName);
    DrawLoadingScreen();
    // GameRunning stays 0 across the reset and the load.
    GameRunning = 0;
    ResetGame();
    LoadMap();
    printlogf("Memory allocated: %d", static_cast<int32_t>(MemoryInUse(EngineMemory)));
    ConsolePrintf("Memory allocated: %d", static_cast<int32_t>(MemoryInUse(EngineMemory)));

    GameRunning = 1;
    // After the step, the 200-tick accumulator and frame counter are zeroed, so frame timing
    // starts afresh after the load.
    StepFrameTime();
    FrameTime.tick200Accumulator = 0.0f;
    FrameTime.frameCounter = 0;
    // Set last, after GameRunning is 1, so scripts see the map as loaded only once everything is
    // in place.
    ExecuteCommandLine("map_loaded=1", 0);
}
