#include "app/area.h"

#include <cstdio>
#include <cstring>

#include "core/console_command.h"
#include "core/console_vars.h"
#include "app/frame.h"
#include "app/game_library.h"
#include "core/log.h"
#include "app/startup.h"
#include "render/area_render.h"
#include "script/actions.h"
#include "script/area_links.h"
#include "script/procedure_compiler.h"
#include "script/script_vars.h"
#include "script/setup_types.h"
#include "sim/sim.h"
#include "world/birth_places.h"
#include "world/light_map.h"
#include "world/living_world.h"
#include "world/map_file.h"
#include "world/path_table.h"
#include "world/placed_content.h"
#include "world/resource_list.h"
#include "world/resource_services.h"
#include "world/resource_tables.h"
#include "world/sector.h"
#include "script/action_interpreter.h"
#include "world/sector_file.h"
#include "world/sector_link.h"
#include "world/terrain_textures.h"

char CurrentMapName[kMapNameSize] = "";
char CurrentAreaFolder[kAreaFolderSize] = "";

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

void BuildAreaPaths(AreaPaths& p) {
    const char* f = CurrentAreaFolder;
    const char* n = CurrentMapName;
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

bool IsAreaName(const char* name) {
    if (!name) return false;
    size_t length = 0;
    for (const char* p = name; *p; ++p, ++length) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return length >= 1 && length < kMapNameSize;
}

void LoadMap() {
    if (!IsAreaName(CurrentMapName)) {
        printloge("Map not found.");
        return;
    }
    WaitForIdleWorker();
    std::snprintf(CurrentAreaFolder, sizeof CurrentAreaFolder, "data\\areas\\%s\\", CurrentMapName);
    AreaPaths paths;
    BuildAreaPaths(paths);

    ReleaseResources();
    PrepareDamageMeshes();
    PresentLoadingScreen();

    LoadLevelDll(CurrentMapName);

    printlog("Loading .map:");
    ReadMapFile(paths.map);
    printlog(" Done.");
    PresentLoadingScreen();

    RunMapScripts(paths);
    PresentLoadingScreen();

    ResourceListFile rsc;
    OpenResourceList(rsc, paths.resources);
    ReadTerrainTextureSection(rsc);
    PresentLoadingScreen();
    ReadModelSection(rsc);
    PresentLoadingScreen();
    SectorCount = 0;
    ReadSectorSection(rsc, CurrentAreaFolder, LoadSectorFile);
    printlog("Finishing with .res...");
    ReadAmbientSection(rsc);
    ReadRandomSoundSection(rsc);
    ReadWaterSection(rsc);

    RunLogged("Link sectors().", LinkSectors);
    RunLogged("Create GGruops().", CreateGGroups);
    RunLogged("RenderLightMap();", RenderLightMap);
    RunLogged("CreateTMap().", CreateTMap);
    RunLogged("Precash emitters().", PrecashEmitters);
    RunLogged("UpdateWayPointsPosition().", UpdateWayPointsPosition);

    ReadItemSection(rsc);
    ReadCharacterSection(rsc);
    BuildMapItemList();

    PresentLoadingScreen();
    FilterLightMap();
    printlog("Post load rendering:");
    RunLogged("RefreshPortalLinks();", RefreshPortalLinks);
    RunLogged("PreCalcSectorsAI();", PreCalcSectorsAI);
    BuildTerrainColorMap();
    RunLogged("Link_Actions();", Link_Actions);
    RunLogged("Link_SectorAmbients();", Link_SectorAmbients);
    RunLogged("LinkWaypoints();", LinkWaypoints);
    RunLogged("Create_GFX_VTL();", Create_GFX_VTL);
    PresentLoadingScreen();

    ExecuteCfgFile(paths.startupScript);
}

void ReleaseResources() {
    WaitForIdleWorker();
    printlog("Releasing resources...");
    ReleaseDeviceResources();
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
    ClearRenderCaches();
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
