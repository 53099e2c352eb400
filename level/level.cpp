// The demo area's game library, loaded by the engine as "level.so" from the area's
// scripts/bin folder. It logs its registration and its release through the engine, and
// exports a character handler and a probe of the frame-time slot.
#include <cstdio>

#include "world/world.h"
#include "app/engine_interface.h"

namespace {

DllModule* Engine = nullptr;

} // namespace

extern "C" {

#ifndef LEVEL_WITHOUT_REGISTER
__attribute__((visibility("default"))) void Register(DllModule* module) {
    static int registerCalls = 0;
    Engine = module;
    ++registerCalls;
    char line[320];
    std::snprintf(line, sizeof line, "level: registered %s (%d)", module->fileName, registerCalls);
    module->engine.printlog(line);
}
#endif

// The frame time the engine's data slot 1 shows now; -1 before registration.
__attribute__((visibility("default"))) float level_frame_seconds() {
    return Engine ? *Engine->engine.frameSeconds : -1.0f;
}

// The handler the demo area's characters name: keeps a character in place.
__attribute__((visibility("default"))) void level_idle_handler(Character*) {}

}

namespace {

// Unloading is the area's release: the last moment the engine's log may be used.
__attribute__((destructor)) void LogRelease() {
    if (Engine) Engine->engine.printlog("level: released");
}

} // namespace
