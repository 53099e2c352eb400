// The simulation's placeholders: every function and variable here has the least behaviour its
// callers need until the topic named in its marker is built. When that topic's file defines
// one of them, the stub here goes (the link fails while both exist).
#include "sim/sim.h"

// PENDING(characters): the damage counters and bits of a character, and mine carriers.
bool SetCharacterDamageBit(int32_t, int32_t, bool) { return false; }
void MineCharacter(int32_t) {}
void DetonateCharacter(int32_t) {}
bool GetCharacterDamageInfo(int32_t, float*) { return false; }
bool SetCharacterDamageCounters(int32_t, const float*) { return false; }

