#include "world/map_load.h"

#include "core/game_library.h"

// Areas arrive with the map loader; releasing one frees at least its game library.
void ReleaseResources() { FreeLevelDll(); }
