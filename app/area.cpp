#include "app/area.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/console_commands.h"
#include "audio/audio.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "app/frame.h"
#include "app/game_library.h"
#include "app/run_state.h"
#include "app/startup.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr size_t kPathSize = 256;

struct AreaPaths {
    char map[kPathSize];
    char resources[kPathSize];
    char areaScript[kPathSize];
    char shaderScript[kPathSize];
    char varsScript[kPathSize];
    char actionScript[kPathSize];
    char startupScript[kPathSize];
};

// Every path of the area `n` (a checked area name), from its folder `f`.
void BuildAreaPaths(AreaPaths& p, const char* f, const char* n) {
    std::snprintf(p.map, kPathSize, "%s%s.map", f, n);
    std::snprintf(p.resources, kPathSize, "%s%s.rsc", f, n);
    std::snprintf(p.areaScript, kPathSize, "%sscripts\\%s.cfg", f, n);
    std::snprintf(p.shaderScript, kPathSize, "%sscripts\\shader.cfg", f);
    std::snprintf(p.varsScript, kPathSize, "%sscripts\\vars.cfg", f);
    std::snprintf(p.actionScript, kPathSize, "%sscripts\\action.cfg", f);
    std::snprintf(p.startupScript, kPathSize, "%sscripts\\startup.cfg", f);
}

// Each linking step is announced before it runs.
void RunLogged(const char* line, void (*step)()) {
    printlog(line);
    step();
}

void RunMapScripts(const AreaPaths& paths) {
    ExecuteCfgFile("data\\scripts\\map_default.cfg");
    ExecuteCfgFile("data\\scripts\\actions\\__list.cfg");
    ExecuteCfgFile("data\\scripts\\gameactions\\__list.cfg");
    ExecuteCfgFile(paths.varsScript);
    ExecuteCfgFile(paths.shaderScript);
    ExecuteCfgFile(paths.actionScript);
    ExecuteCfgFile(paths.areaScript);
    AddCharacterHandlerProcedure = static_cast<int32_t>(FindProcedureQuietly("addcharacterhandler"));
}

// What the start-up scripts defined stays; what the area's scripts added goes.
void RestoreStartupCounts() {
    if (StartupCounts.procedures <= 0) return;  // start-up has not saved them (or shut down)
    ReleaseProceduresFrom(StartupCounts.procedures, StartupCounts.shaders);
    ScriptStringBuffer.fill = StartupCounts.stringBufferFill;
    ScriptFloatVars.count = StartupCounts.floatVars;
    ScriptStringVars.count = StartupCounts.stringVars;
    ConsoleCommandNames.count = StartupCounts.commandNames;
    EntityTypeCount = StartupCounts.entityTypes;
}

} // namespace

void SaveStartupCounts() {
    StartupCounts.stringBufferFill = ScriptStringBuffer.fill;
    StartupCounts.floatVars = ScriptFloatVars.count;
    StartupCounts.stringVars = ScriptStringVars.count;
    StartupCounts.commandNames = ConsoleCommandNames.count;
    StartupCounts.procedures = Procedures.count;
    StartupCounts.shaders = Shaders.count;
    StartupCounts.entityTypes = EntityTypeCount;
}

namespace {

// The area's folder under "data\areas" for a checked area name.
void AreaFolder(const char* area, char (&folder)[kAreaFolderSize]) {
    std::snprintf(folder, sizeof folder, "data\\areas\\%s\\", area);
}

// The name the "map" command asks for, lower-cased into `out`: "." is the current area, any
// other name must be an area name whose ".map" file exists. Area names come from the console,
// bindings, scripts, recordings and peers, so this is the one check before they become paths.
bool ResolveAreaName(const char* requested, char (&out)[kMapNameSize]) {
    if (std::strcmp(requested, ".") == 0) {
        std::snprintf(out, sizeof out, "%s", CurrentMapName);
        return out[0] != '\0';
    }
    if (!IsAreaName(requested)) return false;
    CopyLower(out, sizeof out, requested);
    char folder[kAreaFolderSize];
    AreaFolder(out, folder);
    AreaPaths paths;
    BuildAreaPaths(paths, folder, out);
    return platform::FileExists(paths.map);
}

// Bytes of the fixed-size tables every area load writes whole: the ".map" layers, the terrain
// colour map and the part of the terrain atlas the load builds (its first 1024 rows and
// their mips). They are not heap blocks, so the allocator's count leaves them out.
uint64_t AreaTableBytes() {
    uint64_t atlas = 0;
    for (uint64_t w = kTerrainAtlasSide, h = kTerrainAtlasSide / 2;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        atlas += w * h;
        if (w == 1 && h == 1) break;
    }
    uint64_t bytes = sizeof TerrainColorMap + atlas * sizeof *TerrainAtlas;
    for (int layer = 0; layer < kTerrainLayerCount; ++layer) {
        const TerrainLayerInfo info = TerrainLayer(layer);
        bytes += uint64_t(info.cells) * info.unit;
    }
    return bytes;
}

// The page faults the process has taken so far.
uint64_t PageFaults() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return uint64_t(usage.ru_minflt) + uint64_t(usage.ru_majflt);
}

// With d.logstats, the load's phase times (and the page faults each took) in "render.log",
// beside the time a memset and a memcpy of as many bytes as the load built take in the same
// run: the yardstick that tells how far the load is from plain memory bandwidth. The bytes
// built are the heap blocks the load allocated plus the fixed-size tables it writes whole.
class LoadPhaseClock {
public:
    LoadPhaseClock()
        : start_(platform::PerfCounter()), last_(start_), faultsAtStart_(PageFaults()),
          lastFaults_(faultsAtStart_), allocatedAtStart_(EngineMemory.bytesAllocated.load()) {}

    void Mark(const char* phase) {
        const int64_t now = platform::PerfCounter();
        const uint64_t faults = PageFaults();
        if (DebugVars.logstats)
            printlogf("load phase: %s %.3f ms, %llu page faults", phase, Ms(now - last_),
                      static_cast<unsigned long long>(faults - lastFaults_));
        last_ = now;
        lastFaults_ = faults;
    }

    void Finish() {
        if (!DebugVars.logstats) return;
        const double total = Ms(platform::PerfCounter() - start_);
        const size_t heap = EngineMemory.bytesAllocated.load() - allocatedAtStart_;
        const size_t tables = size_t(AreaTableBytes());
        const size_t bytes = heap + tables;
        printlogf("load phase: total %.3f ms, %zu bytes allocated, %zu bytes of fixed tables, %llu page faults",
                  total, heap, tables, static_cast<unsigned long long>(PageFaults() - faultsAtStart_));
        if (bytes == 0) return;
        // Fresh blocks, so the page faults a load pays are in the yardstick too.
        const std::unique_ptr<char[]> a(new char[bytes]), b(new char[bytes]);
        int64_t t0 = platform::PerfCounter();
        std::memset(a.get(), 1, bytes);
        const double set = Ms(platform::PerfCounter() - t0);
        t0 = platform::PerfCounter();
        std::memcpy(b.get(), a.get(), bytes);
        const double copy = Ms(platform::PerfCounter() - t0);
        const double checksum = double(b[bytes / 2]);  // keeps the copy from being dropped
        printlogf("load bandwidth: %zu bytes, memset %.3f ms, memcpy %.3f ms, load / (memset + memcpy) %.1f (%.0f)",
                  bytes, set, copy, set + copy > 0.0 ? total / (set + copy) : 0.0, checksum);
    }

private:
    static double Ms(int64_t ticks) {
        const int64_t f = platform::PerfFrequency();
        return f > 0 ? double(ticks) * 1000.0 / double(f) : 0.0;
    }

    int64_t start_, last_;
    uint64_t faultsAtStart_, lastFaults_;
    uint32_t allocatedAtStart_;
};

// The load phases for an area whose name has been checked.
void LoadCheckedArea(const char* area) {
    WaitForIdleWorker();
    LoadPhaseClock clock;
    if (area != CurrentMapName) std::snprintf(CurrentMapName, sizeof CurrentMapName, "%s", area);
    AreaFolder(CurrentMapName, CurrentAreaFolder);
    AreaPaths paths;
    BuildAreaPaths(paths, CurrentAreaFolder, CurrentMapName);

    ReleaseResources();
    PrepareDamageMeshes();
    DrawLoadingScreen();
    clock.Mark("release of the previous area");

    LoadLevelDll(CurrentMapName);

    printlog("Loading .map:");
    ReadMapFile(paths.map);
    printlog(" Done.");
    DrawLoadingScreen();
    clock.Mark(".map layers");

    RunMapScripts(paths);
    DrawLoadingScreen();
    clock.Mark("area scripts");

    ResourceListFile rsc;
    OpenResourceList(rsc, paths.resources);
    ReadTerrainTextureSection(rsc);
    DrawLoadingScreen();
    clock.Mark("terrain textures");
    ReadModelSection(rsc);
    DrawLoadingScreen();
    clock.Mark("models");
    SectorCount = 0;
    ReadSectorSection(rsc, CurrentAreaFolder, LoadSectorFile);
    DrawLoadingScreen();  // once for all sector files: a load shows 0 to 8 dots
    clock.Mark("sectors");
    printlog("Finishing with .res...");
    ReadAmbientSection(rsc);
    ReadRandomSoundSection(rsc);
    ReadWaterSection(rsc);
    clock.Mark("sounds and water");

    RunLogged("Link sectors().", LinkSectors);
    RunLogged("Create GGruops().", CreateGGroups);
    clock.Mark("sector links and groups");
    RunLogged("RenderLightMap();", RenderLightMap);
    clock.Mark("light map");
    RunLogged("CreateTMap().", CreateTMap);
    clock.Mark("terrain atlas and mips");
    RunLogged("Precash emitters().", PrecashEmitters);
    RunLogged("UpdateWayPointsPosition().", UpdateWayPointsPosition);

    ReadItemSection(rsc);
    ReadCharacterSection(rsc);
    BuildMapItemList();
    clock.Mark("emitters, items and characters");

    DrawLoadingScreen();
    FilterLightMap();
    clock.Mark("light map filter");
    printlog("Post load rendering:");
    RunLogged("RefreshPortalLinks();", RefreshPortalLinks);
    RunLogged("PreCalcSectorsAI();", PreCalcSectorsAI);
    BuildTerrainColorMap();
    RunLogged("Link_Actions();", Link_Actions);
    RunLogged("Link_SectorAmbients();", Link_SectorAmbients);
    RunLogged("LinkWaypoints();", LinkWaypoints);
    RunLogged("Create_GFX_VTL();", Create_GFX_VTL);
    DrawLoadingScreen();
    clock.Mark("post-load links");

    ExecuteCfgFile(paths.startupScript);
    clock.Mark("start-up script");
    clock.Finish();
}

} // namespace

void LoadMap(const char* area) {
    if (!IsAreaName(area)) {
        printloge("Map not found.");
        return;
    }
    LoadCheckedArea(area);
}

void ReleaseResources() {
    WaitForIdleWorker();
    printlog("Releasing resources...");
    ReleaseTextures();
    ReleaseBuffers();
    ReleaseShadowVolume();
    ClearFlares();
    FreeDamageMeshes();
    ResetPhysicsBodies();
    // Actions compiled from the area's scripts hold texts in the part of the string buffer
    // given back below, and their sections are counted blocks.
    ClearActionTables();
    ClearTriggersAndSwitches();
    ClearNamedValueArray(ActionExports);
    RestoreStartupCounts();
    ReleaseTerrainTextures();
    ReleaseSectorLightMaps();
    ReleaseAreaTextures();
    ReleaseExtModels();
    FreeLevelDll();
    ReleaseWavs();
    ReleaseTracks();
    ReleasePaths();
    ReleaseRscModels();
    ReleaseAllSectors();
    FreeWaypointGraph();
    ReleaseAmbientSounds();
    printlog("Releasing resources... ok");
}

int ResetGame() {
    printlog("ResetGame();");
    ClearGameEvents();
    ClearRenderCaches();
    ResetSceneState();
    FrameTime.frameCounter = 10;
    ClearBirthPlaces();
    Camera.viewYaw = 0.0001f;
    Camera.viewPitch = 0.0f;
    ReleaseGfxObjectModels();
    ReleaseEntityModels();
    ClearCharacters();
    ClearPlacedContent();
    ClearSectorFiles();
    ClearAmbientParticles();
    ClearGameObjects();
    ClearActionTables();
    ClearTriggersAndSwitches();
    GGroups.next = 1;
    return 1;
}

void StartMap(const char* name) {
    StopRecordAndPlayback();
    if (!name || AppRun.mapStartPending) return;
    ExecuteCommandLine("map_loaded=0", 0);
    ExecuteCommandLine("c.camobj none", 0);
    ExecuteCommandLine("c.camtgobj none", 0);
    ExecuteCommandLine("c.camtgchar none", 0);

    char area[kMapNameSize];
    if (!ResolveAreaName(name, area)) {
        ConsolePrint("Map not found.");
        return;
    }
    std::memcpy(CurrentMapName, area, sizeof area);
    SetEngineString(EngineVarIndexes.projectName, CurrentMapName);
    char folder[kAreaFolderSize];
    AreaFolder(CurrentMapName, folder);
    std::snprintf(LoadingImagePath, sizeof LoadingImagePath, "%spreview.bmp", folder);

    AudioStop();
    ReleaseTextures();
    RunFlags.gameRunning = 0;
    ConsoleState.slideDirection = 1;
    BeginLoadingScreen(CurrentMapName);
    DrawLoadingScreen();

    ResetGame();
    LoadCheckedArea(CurrentMapName);
    ReleaseTextures();
    ReInitGame();
    NetSession.serverAddress = NetSession.ownAddress;

    int32_t inUse = static_cast<int32_t>(MemoryInUse(EngineMemory));
    ConsolePrintf("Memory allocated: %d", inUse);
    printlogf("Memory allocated: %d", inUse);

    RunFlags.gameRunning = 1;
    ConsoleState.slideDirection = -1;
    StepFrameTime();
    FrameTime.tick200Accumulator = 0.0f;
    FrameTime.frameCounter = 0;
    ExecuteCommandLine("map_loaded=1", 0);
}

void EndMap() {
    StopRecordAndPlayback();
    WaitForIdleWorker();
    ExecuteCommandLine("map_loaded=0", 0);
    CurrentMapName[0] = '\0';
    AudioStop();
    ReleaseTextures();
    RunFlags.gameRunning = 0;
    SetEngineString(EngineVarIndexes.projectName, CurrentMapName);
}
