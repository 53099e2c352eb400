#include "tests/support/engine_state.h"

#include <cstring>

#include "app/app.h"
#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "world/world.h"

namespace test {

void ResetConsoleState() {
    InitLogs();
    ResetConsoleLanguage();
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    std::memset(ConsoleHistory, 0, sizeof ConsoleHistory);
    ConsoleState = {};
    RecordState = {};
    FrameTime = {};
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
}

void ResetScriptState(ActionRecordClear actions) {
    ResetScriptTables(actions);
    // The variables go too: declared again over a table that still holds them, the engine
    // variables would be given indexes past the table's end.
    ResetScriptVars();
    RegisterEngineVars();
    HookProcedures = {};
    ScriptRenderState = {};
    ServerMessageQueue = {};
    ClientMessageQueue = {};
    WaveTime = {};
}

void ResetViewState() {
    SectorLocator = SectorLocatorRecord{};
    CameraLocation = CameraLocationRecord{};
}

void ResetResourceState() {
    ResetResourceTables();
    RenderVars.bits32textures = 0;
    RenderVars.loadwithdither = 0;
    DebugVars.checkfiles = 0;
    RuntimeSeedRandom(1);
}

} // namespace test
