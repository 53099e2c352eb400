// What script lines need of the resource tables: the resource lines go to the name-keyed
// resource tables.
#pragma once

#include <cstdint>

// Makes the named model (opcode 4), sound (5), track (6) or path (7) the current one,
// caching its slot in `cachedSlot`.
void SelectScriptResource(uint32_t opcode, const char* name, int32_t* cachedSlot);
