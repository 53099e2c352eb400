// The simulation's placeholders: every function and variable here has the least behaviour its
// callers need until the topic named in its marker is built. When that topic's file defines
// one of them, the stub here goes (the link fails while both exist).
#include "sim/sim.h"

// PENDING(bool_damage): the knife model and work meshes, and cutting characters' models.
void PrepareDamageMeshes() {}
void FreeDamageMeshes() {}
bool MakeBoolDamage(int32_t, int32_t, bool) { return false; }
bool MakeBoolDamageAt(int32_t, int32_t, int32_t, int32_t, bool) { return false; }

// PENDING(glass_fracture): breaking glass panes into particles.
void SpawnGlassParticles(float, float, float, float, float, float, float, int32_t, int32_t) {}

// PENDING(radial_damage): explosions hurting and pushing the player, bodies and characters.
void MakeRadialDamage(const Vec3&, float, float, int32_t, int32_t) {}

// PENDING(trace): the scripts' multi-segment trace and the pose records of the traces.
void BindTraceRecords() {}
void TraceMultiVectors() {}

// PENDING(characters): the damage counters and bits of a character, and mine carriers.
bool SetCharacterDamageBit(int32_t, int32_t, bool) { return false; }
void MineCharacter(int32_t) {}
void DetonateCharacter(int32_t) {}
bool GetCharacterDamageInfo(int32_t, float*) { return false; }
bool SetCharacterDamageCounters(int32_t, const float*) { return false; }

// PENDING(player_avatars): the obstacle test.
int32_t TestObstacleNear(float, float, float) { return 0; }
