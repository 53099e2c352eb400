#include "world/map_load.h"

#include "core/game_library.h"
#include "world/sector.h"

// Areas arrive with the map loader; releasing one frees at least its game library and the
// sector pieces with their light maps.
void ReleaseResources() {
    ReleaseSectorLightMaps();
    FreeLevelDll();
    ReleaseAllSectors();
}
