#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/gfx/recording_device.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tests/support/engine_state.h"
#include "tests/support/scratch_files.h"
#include "world/world.h"

namespace fuzz {

namespace {

struct TargetTable {
    Target entries[kMaxTargets];
    int count;
};
// Constant-initialised, so registration before main finds it ready.
constinit TargetTable gTargets{};

void ThrowingHalt(const char* text, int) { throw Halt(text ? text : ""); }

// The demo's command-name list: every command the shipped scripts may use.
const std::string& DemoCommandList() {
    static const std::string text =
        test::ReadFileUnder(KESTRO_SOURCE_DIR, "demo/data/scripts/commands.txt");
    return text;
}

} // namespace

bool RegisterTarget(const char* name, TargetBody body) {
    if (gTargets.count >= kMaxTargets) return false;
    gTargets.entries[gTargets.count++] = Target{name, body};
    return true;
}

int TargetCount() { return gTargets.count; }
const Target& TargetAt(int index) { return gTargets.entries[index]; }

const Target* FindTarget(std::string_view name) {
    for (int i = 0; i < gTargets.count; ++i)
        if (name == gTargets.entries[i].name) return &gTargets.entries[i];
    return nullptr;
}

void InstallHaltHandler() {
    platform::SetHaltHandler(ThrowingHalt);
    RegisterHaltHooks();
}

bool Guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::runtime_error&) {
        // A halt ends the program's frame stack; nothing of the halted step runs on.
        AppRun.appState = 0;
        return false;
    }
}

void WriteScratchFile(std::string_view relative, const uint8_t* data, size_t size) {
    platform::SetRootFolder(test::ScratchFolder());
    test::WriteFileUnder(test::ScratchFolder(), relative,
                         std::string_view(reinterpret_cast<const char*>(data), size));
}

void RemoveScratchFile(std::string_view relative) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(test::ScratchFolder()) / relative, ignored);
}

void ResetResources() {
    platform::SetRootFolder(test::ScratchFolder());
    test::ResetResourceState();
    // The logs would otherwise grow with every input.
    RemoveScratchFile("errors.log");
    RemoveScratchFile("render.log");
}

void ResetConsole() {
    platform::SetRootFolder(test::ScratchFolder());
    test::ResetConsoleState();
    RegisterCoreCommands();
    AppRun.appState = 0;
    AppRun.restartRequested = false;
    const std::string& names = DemoCommandList();
    WriteScratchFile("data/scripts/commands.txt", reinterpret_cast<const uint8_t*>(names.data()),
                     names.size());
    LoadCommandList();
}

namespace {

// "call" as the console has it, less the run: it still looks the procedure up. Scripts may
// loop for ever by design ("goto" back, a procedure calling itself twice 256 deep), which
// would stop a run as a hang that says nothing about the compilers.
void CallWithoutRunning(const char*, const char* value) {
    if (!value) return;
    char name[kCommandTextSize];
    std::snprintf(name, sizeof name, "%s", value);
    LowerCase(name);
    (void)FindProcedure(name, 1);
}

} // namespace

void ResetArea() {
    platform::SetRootFolder(test::ScratchFolder());
    ReleaseTerrainTextures();
    ReleaseRscModels();
    ReleaseAmbientSounds();
    ResetSectorTables();
    // The parts of ResetGame that the area readers fill.
    ClearCharacters();
    ClearPlacedContent();
    ClearResourceListTables();
    std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);
    std::memset(MarkerHeights, 0, sizeof MarkerHeights);
    std::memset(TerrainHeights, 0, sizeof TerrainHeights);
    std::memset(WaterIndex, 0xFF, sizeof WaterIndex);
    RenderVars.realshadows = 0;
    RenderVars.subsectors = 0;
}

void ResetScripts() {
    ResetConsole();
    ResetResources();
    ClearTriggersAndSwitches();
    // Of the action tables (tens of megabytes) only the records in use, the open one
    // included, are cleared: the rest are still as zeroed.
    test::ResetScriptState(ActionRecordClear::kUsed);
    RegisterConsoleCommand("call", CallWithoutRunning);
}

void RunWrappedBlock(const char* keyword, const uint8_t* data, size_t size, const char* target) {
    ResetScripts();
    DeclareFloatVar("a");
    DeclareFloatVar("row[4]");
    DeclareStringVar("name");
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string header = input.substr(0, newline);
    const std::string body = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    const std::string text = std::string(keyword) + " " + header + "\n{\n" + body + "\n}\n";
    WriteScratchFile("data/scripts/fuzz.cfg", reinterpret_cast<const uint8_t*>(text.data()),
                     text.size());
    Guarded([] { ExecuteCfgFile("data\\scripts\\fuzz.cfg"); });
    ResetScripts();
    CheckMemoryBalance(baseline, target);
    ResetConsole();
}

void ResetNetSession() {
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
    std::memset(ServerStateBuffer, 0, sizeof ServerStateBuffer);
    NetSession = NetSessionRecord{};
    ClearGameEvents();
}

void EnsureRecordingRenderer() {
    if (RendererReady) return;
    platform::gfx::SetDriverFactory(platform::gfx::CreateRecordingDriver);
    VideoVars.sx = 64;
    VideoVars.sy = 48;
    StartRenderer();
}

void CheckMemoryBalance(uint32_t baseline, const char* target) {
    uint32_t now = MemoryInUse(EngineMemory);
    if (now == baseline) return;
    std::fprintf(stderr, "%s: %d bytes of EngineMemory left in use after a normal return\n", target,
                 int(now - baseline));
    std::abort();
}

} // namespace fuzz
