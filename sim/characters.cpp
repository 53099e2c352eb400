#include "sim/characters.h"

// Characters and aiming arrive with the simulation work.
void UpdateCharacters() {}
void BindTraceRecords() {}
void FindAimTarget() {}

int32_t CharacterCount = 0;
Character* Characters = nullptr;
CharacterType* CharacterTypes = nullptr;
WaypointGraphRecord* WaypointGraph = nullptr;
