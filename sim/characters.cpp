#include "sim/characters.h"

// Characters and aiming arrive with the simulation work.
void UpdateCharacters() {}
void BindTraceRecords() {}
void FindAimTarget() {}
