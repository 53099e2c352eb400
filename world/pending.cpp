// The world's placeholders: every function here has the least behaviour its callers need
// until the topic named in its marker is built. When that topic's file defines one of them,
// the stub here goes (the link fails while both exist).
#include "world/terrain_layers.h"

// PENDING(terrain_layers): the built-ins' view of the object marker grid (SectorMarkers).
bool GetObjectsMapCell(int32_t, int32_t, int32_t&) { return false; }
bool SetObjectsMapCell(int32_t, int32_t, uint16_t) { return false; }
