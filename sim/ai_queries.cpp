/*
 * Each path and sight query gives a fixed empty answer. Route and node lookups return -1 and set
 * any node output to -1, and distance outputs get -1. Yes-or-no queries return 0,
 * FindPathNodeByName leaves its output untouched, and PickAnimationVariant returns the slot it was
 * given.
 */
#include "sim/ai_queries.h"

int32_t FindRouteInNet(const PathNet*, int32_t, int32_t) { return -1; }

float FindNearestNodeInNet(const PathNet*, const float*, int32_t* node) {
    if (node) *node = -1;
    return -1.0f;
}

int32_t FindRoute(int32_t, int32_t) { return -1; }

float FindNearestNode(const float*, int32_t* node) {
    if (node) *node = -1;
    return -1.0f;
}

int32_t CanSeePlayer(Character*) { return 0; }

void FindNodeInSightOfPlayer(Character*, int32_t* node) {
    if (node) *node = -1;
}

void FindNearestVisibleNode(Character*, int32_t* node, float* distance) {
    if (node) *node = -1;
    if (distance) *distance = -1.0f;
}

int32_t HasLineToPlayer(Character*) { return 0; }
int32_t FindEvadePoint(Character*, float*) { return 0; }
int32_t IsTargetInAttackRange(Character*) { return 0; }
void FindPathNodeByName(const PathNet*, const char*, int32_t*) {}
int32_t PickAnimationVariant(Character*, int32_t slot) { return slot; }
