// The character AI's path and sight queries: what the engine hands to the area's game
// library (app/engine_interface.h gives their contracts) and what the scripts alert it with.
//
// The route and node lookups work on path-node networks (sim/path_nets.h): a null or empty
// network, identical ends, an unreachable target or a node number outside the network give
// -1. The sight queries arrive with the rest of the AI; until then no character sees or hears
// anything: nodes are -1, distances -1, answers false. Main thread only.
#pragma once

#include <cstdint>

struct Character;
struct PathNet;

extern "C" {
int32_t FindRouteInNet(const PathNet* net, int32_t from, int32_t to);
float FindNearestNodeInNet(const PathNet* net, const float* point, int32_t* node);
int32_t FindRoute(int32_t from, int32_t to);
float FindNearestNode(const float* point, int32_t* node);
int32_t CanSeePlayer(Character* character);
void FindNodeInSightOfPlayer(Character* character, int32_t* node);
void FindNearestVisibleNode(Character* character, int32_t* node, float* distance);
int32_t HasLineToPlayer(Character* character);
int32_t FindEvadePoint(Character* character, float* point);
int32_t IsTargetInAttackRange(Character* character);
void FindPathNodeByName(const PathNet* net, const char* name, int32_t* node);
int32_t PickAnimationVariant(Character* character, int32_t slot);
}

// The AI's part of the character frame: the sight tests of the frame, then per living
// character its targets, its heading, steering around obstacles and the next animation.
void NoticePlayer();
void UpdateCharacterTargets(Character& c);
void HeadForGoal(Character& c);
void SteerAroundObstacles(Character& c);
void SelectBehaviour(Character& c);

// Alerts the characters that hear a noise of this loudness at the player ("makenoise").
void MakeNoise(float loudness);
