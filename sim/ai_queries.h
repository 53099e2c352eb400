// The character AI's path and sight queries: what the engine hands to the area's game
// library (app/engine_interface.h gives their contracts) and what the scripts alert it with.
//
// The route and node lookups work on path-node networks (sim/path_nets.h): a null or empty
// network, identical ends, an unreachable target or a node number outside the network give
// -1. The sight queries trace through the AI's own trace record (SightTrace); a query whose
// condition fails is simply false (node -1). Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Character;
struct PathNet;

extern "C" {
int32_t FindRouteInNet(const PathNet* net, int32_t from, int32_t to);
float FindNearestNodeInNet(const PathNet* net, const float* point, int32_t* node);
int32_t FindRoute(int32_t from, int32_t to);
float FindNearestNode(const float* point, int32_t* node);
int32_t CanSeePlayer(Character* character);
void FindNodeInSightOfPlayer(Character* character, int32_t* node);
// The first node (index order, not the nearest) of the character's sector network within
// 512 units whose line to point (x, y, z) + (0, 128, 0) is clear; -1 when none or no point.
void FindNearestVisibleNode(Character* character, int32_t* node, float* point);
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
// Alerts the characters that hear a noise of this loudness at `point` (the player's running).
void MakeNoiseAt(const Vec3& point, float loudness);
// Called when a standing character hears the player; it does nothing.
void CharacterAlertHook(Character& c);

// The sight tests on SightTrace: true when the segment hits nothing of `kindMask`.
bool TraceSightLine(const Vec3& from, const Vec3& to, uint32_t kindMask);
// From `offset` units above the character's feet.
bool TraceSightFrom(const Character& c, float offset, const Vec3& to, uint32_t kindMask);
// The line from 192 units above the feet to the attack target is clear of sectors and bodies.
bool CanSeeAttackTarget(const Character& c);
// The point 4096 units ahead along the yaw, 192 x scale above the feet.
Vec3 PointAhead(const Character& c);
