// What the sector code needs of the scripting subsystem, each behind one small function so
// that its owner can take it over in one place. Main thread only.
#pragma once

#include <cstdint>

// Flags of shader list `index` (0 to 255): 4 and 8 are the two marks the sector build
// records. 0 for a list that does not exist.
uint32_t SectorShaderFlags(int32_t index);

// The action table as the action lookups see it: the number of actions, the name of action
// `index` (null when there is none) and its default target, the sector and group of its
// first thread slot (false when there is none).
int32_t ActionLookupCount();
const char* ActionLookupName(int32_t index);
bool ActionLookupTarget(int32_t index, int32_t& sector, int32_t& group);
