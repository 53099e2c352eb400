#include "sim/characters.h"

#include "script/setup_types.h"

// Characters and aiming arrive with the simulation work.
void UpdateCharacters() {}
void BindTraceRecords() {}
void FindAimTarget() {}

int32_t CharacterCount = 0;
Character* Characters = nullptr;
CharacterType* CharacterTypes = CharacterTypeRecords;
WaypointGraphRecord* WaypointGraph = nullptr;
