#include "world/terrain_layers.h"

uint16_t SectorMarkers[kMarkerGridSide * kMarkerGridSide];
uint16_t MarkerHeights[kMarkerGridSide * kMarkerGridSide];
