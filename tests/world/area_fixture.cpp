#include "area_fixture.h"

#include <cstring>

#include "core/core.h"
#include "app/app.h"
#include "sim/sim.h"
#include "script/script.h"
#include "support/engine_state.h"
#include "world/birth_places.h"
#include "world/current_area.h"
#include "world/placed_content.h"
#include "world/resource_list.h"
#include "world/terrain_layers.h"

namespace test {

namespace {

// The map layers an area load writes, as before any load: they outlive ResetGame, and a later
// test that places sector files or reads marker heights would meet this area's values.
void ClearMapLayers() {
    WaterBodyCount = 0;
    std::memset(TerrainHeights, 0, sizeof TerrainHeights);
    std::memset(TerrainTextureIndex, 0, sizeof TerrainTextureIndex);
    std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
    std::memset(MarkerHeights, 0, sizeof MarkerHeights);
    std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);
    std::memset(WaterIndex, 0xFF, sizeof WaterIndex);
}

} // namespace

void AreaTest::SetUp() {
    ProcedureTest::SetUp();
    // Empty resource tables, as at start-up: a texture an earlier test loaded would otherwise
    // be released with the area and the memory counts would not come back to the start.
    ResetResourceState();
    ResetGame();
    ClearMapLayers();
    SaveStartupCounts();
}

void AreaTest::TearDown() {
    ReleaseResources();
    ResetGame();
    ClearMapLayers();
    CurrentMapName[0] = '\0';
    CurrentAreaFolder[0] = '\0';
    StartupCounts = StartupCountsRecord{};
    ProcedureTest::TearDown();
}

void AreaTest::WriteArea(const std::string& name, const kdata::MapFileSpec& map,
                         const kdata::RscFileSpec& rsc) {
    const std::string folderName = "data/areas/" + name + "/";
    folder.Write(folderName + name + ".map", kdata::MapFile(map));
    folder.Write(folderName + name + ".rsc", kdata::RscFile(rsc));
}

void AreaTest::Load(const char* name) {
    std::strcpy(CurrentMapName, name);
    ResetGame();
    LoadMap(CurrentMapName);
}

} // namespace test
