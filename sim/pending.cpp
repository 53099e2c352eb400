// The simulation's placeholders: every function and variable here has the least behaviour its
// callers need until the topic named in its marker is built. When that topic's file defines
// one of them, the stub here goes (the link fails while both exist).
#include "sim/sim.h"

// PENDING(trace): the scripts' multi-segment trace and the pose records of the traces.
void BindTraceRecords() {}
void TraceMultiVectors() {}

// PENDING(characters): the damage counters and bits of a character, and mine carriers.
bool SetCharacterDamageBit(int32_t, int32_t, bool) { return false; }
void MineCharacter(int32_t) {}
void DetonateCharacter(int32_t) {}
bool GetCharacterDamageInfo(int32_t, float*) { return false; }
bool SetCharacterDamageCounters(int32_t, const float*) { return false; }

// PENDING(ai_states): the AI's states and behaviours the game library asks about, and the
// heading, steering and animation choice of a living character.
void HeadForGoal(Character&) {}
void SteerAroundObstacles(Character&) {}
void SelectBehaviour(Character&) {}
int32_t FindEvadePoint(Character*, float*) { return 0; }
int32_t IsTargetInAttackRange(Character*) { return 0; }
int32_t PickAnimationVariant(Character*, int32_t slot) { return slot; }

// PENDING(ai_senses): what characters see and hear of the player, and their targets.
void NoticePlayer() {}
void UpdateCharacterTargets(Character&) {}
int32_t CanSeePlayer(Character*) { return 0; }
void FindNodeInSightOfPlayer(Character*, int32_t* node) {
    if (node) *node = -1;
}
void FindNearestVisibleNode(Character*, int32_t* node, float* distance) {
    if (node) *node = -1;
    if (distance) *distance = -1.0f;
}
int32_t HasLineToPlayer(Character*) { return 0; }
void MakeNoise(float) {}

// PENDING(waypoint_graph): linking the waypoint graph and the AI's per-sector tables.
PathNet* WaypointGraph = nullptr;
const PathNet* SectorPathNet(const Sector&) { return nullptr; }
void PreCalcSectorsAI() {}
void FreeWaypointGraph() {}

// PENDING(character_game_actions): the game-action executor.
bool GetCharacterGameAction(int32_t, CharacterGameActionState&) { return false; }
void ClearCharacterGameAction(int32_t) {}
void UpdateGameActions() {}
void LaunchCharacterGameAction(int32_t, int32_t) {}
void CheckCharacterTask(Character&) {}
void FollowCharacterPath(Character&) {}
