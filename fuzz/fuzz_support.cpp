#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/app.h"
#include "core/console.h"
#include "core/console_command.h"
#include "app/console_commands.h"
#include "app/console_var_table.h"
#include "core/console_vars.h"
#include "app/frame.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/random.h"
#include "net/net.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "render/script_drawing.h"
#include "script/action_commands.h"
#include "script/actions.h"
#include "script/definition_blocks.h"
#include "script/engine_vars.h"
#include "script/expression_eval.h"
#include "script/message_queues.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"
#include "script/setup_types.h"
#include "script/trigger_blocks.h"
#include "sim/sim.h"
#include "world/placed_content.h"
#include "world/resource_list.h"
#include "world/sector.h"
#include "world/sector_link.h"
#include "world/terrain_layers.h"
#include "world/terrain_textures.h"
#include "world/world.h"

namespace fuzz {

namespace {

struct TargetTable {
    Target entries[kMaxTargets];
    int count;
};
// Constant-initialised, so registration before main finds it ready.
constinit TargetTable gTargets{};

std::string gScratch;

void RemoveScratch() {
    std::error_code ignored;
    if (!gScratch.empty()) std::filesystem::remove_all(gScratch, ignored);
}

void ThrowingHalt(const char* text, int) { throw Halt(text ? text : ""); }

// The demo's command-name list: every command the shipped scripts may use.
const std::string& DemoCommandList() {
    static const std::string text = [] {
        std::ifstream in(KESTRO_SOURCE_DIR "/demo/data/scripts/commands.txt", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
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
        AppState = 0;
        return false;
    }
}

const std::string& ScratchFolder() {
    if (gScratch.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestro-fuzz-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        gScratch = buffer.data();
        std::atexit(RemoveScratch);
    }
    return gScratch;
}

void WriteScratchFile(std::string_view relative, const uint8_t* data, size_t size) {
    platform::SetRootFolder(ScratchFolder());
    std::filesystem::path full = std::filesystem::path(ScratchFolder()) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RemoveScratchFile(std::string_view relative) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(ScratchFolder()) / relative, ignored);
}

void ResetResources() {
    platform::SetRootFolder(ScratchFolder());
    ReleaseExtModels();
    FirstAreaTextureSlot = 1;
    ReleaseAreaTextures();
    ReleaseTracks();
    ReleaseWavs();
    for (auto& s : ExtModels) s.name[0] = 0;
    for (auto& s : ExtTextures) s.name[0] = 0;
    for (auto& s : Tracks) s.name[0] = 0;
    for (auto& s : Wavs) s.name[0] = 0;
    CurrentModel = nullptr;
    CurrentModelSet = nullptr;
    RenderVars.bits32textures = 0;
    RenderVars.loadwithdither = 0;
    DebugVars.checkfiles = 0;
    RuntimeSeedRandom(1);
    // The logs would otherwise grow with every input.
    RemoveScratchFile("errors.log");
    RemoveScratchFile("render.log");
}

void ResetConsole() {
    platform::SetRootFolder(ScratchFolder());
    InitLogs();
    ResetConsoleCommands();
    ResetConsoleVars();
    ResetScriptVars();
    RegisterScriptVarCommands();
    RegisterCoreCommands();
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    std::memset(ConsoleHistory, 0, sizeof ConsoleHistory);
    ConsoleState = {};
    RecordState = {};
    FrameTime = {};
    std::memset(ServerPlayers, 0, sizeof ServerPlayers);
    std::memset(ClientPlayers, 0, sizeof ClientPlayers);
    AppState = 0;
    RestartRequested = false;
    const std::string& names = DemoCommandList();
    WriteScratchFile("data/scripts/commands.txt", reinterpret_cast<const uint8_t*>(names.data()),
                     names.size());
    LoadCommandList();
}

namespace {

template <typename Table>
void ClearUsedRecords(Table& table) {
    const int32_t used = std::min(table.count + 1, int32_t(std::size(table.records)));
    for (int32_t i = 0; i < used; ++i) {
        FreeSectionArray(table.records[i].sections);
        std::memset(&table.records[i], 0, sizeof table.records[i]);
    }
    table.count = 0;
}

// "call" as the console has it, less the run: it still looks the procedure up. Scripts may
// loop for ever by design ("goto" back, a procedure calling itself twice 256 deep), which
// would stop a run as a hang that says nothing about the compilers.
void CallWithoutRunning(const char*, const char* value) {
    if (!value) return;
    char name[kCommandTextSize];
    std::snprintf(name, sizeof name, "%s", value);
    for (char* c = name; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    (void)FindProcedure(name, 1);
}

void ClearUsedActionRecords() {
    ++ActionTableGeneration;
    ClearUsedRecords(Actions);
    ClearUsedRecords(GameActionDefs);
}

} // namespace

void ResetArea() {
    platform::SetRootFolder(ScratchFolder());
    ReleaseTerrainTextures();
    ReleaseRscModels();
    ReleaseAmbientSounds();
    ReleaseAllSectors();
    ReleaseSectorLightMaps();
    for (Sector& s : Sectors) ClearSector(s);
    SectorCount = 0;
    // The parts of ResetGame that the area readers fill.
    ClearCharacters();
    ClearPlacedContent();
    ClearSectorFiles();
    GGroups.next = 1;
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
    // InitScriptProcedures, except that of the action tables (tens of megabytes) only the
    // records in use, the open one included, are cleared: the rest are still as zeroed.
    ResetProcedures();
    ResetProcedureRunner();
    ClearUsedActionRecords();
    RegisterDefinitionBlocks();
    ResetSetupTypes();
    RegisterSetupBlocks();
    RegisterTriggerBlocks();
    RegisterActionCommands();
    RegisterConsoleCommand("call", CallWithoutRunning);
    ResetProcedureRunner();
    RegisterEngineVars();
    HookProcedures = {};
    ScriptRenderState = {};
    ServerMessageQueue = {};
    ClientMessageQueue = {};
    WaveClock = 0;
    WaveLifetime = 0;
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

void CheckMemoryBalance(uint32_t baseline, const char* target) {
    uint32_t now = MemoryInUse(EngineMemory);
    if (now == baseline) return;
    std::fprintf(stderr, "%s: %d bytes of EngineMemory left in use after a normal return\n", target,
                 int(now - baseline));
    std::abort();
}

} // namespace fuzz
