// The physics world's switches reached from settings.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/matrix_math.h"
#include "core/vector_math.h"

// Tells the physics world whether bodies may sleep; with 0 every sleeping body is woken.
// Called after "d.phys_sleep" is set or shown. The physics world does not exist yet, so
// only the choice is kept.
void SetPhysicsSleep(int allowed);
extern int PhysicsSleepAllowed;

// The physics world and its work buffers, for the whole run.
void InitPhysicsWorld();
void FreePhysicsBuffers();
// One physics step; on the worker thread when it takes the step, else in the frame.
void StepPhysics();
// Links the next physics body into the object grid; once per frame before the step.
void LinkNextBodyToGrid();

// A physics body as the group motion carries it: the current state's position (world) and
// orientation, the sector it lies in (-1 none) and the global group number of the floor
// under it. Until the physics world exists there are no bodies (null, count 0).
struct PhysicsBodyState {
    int32_t inactive;  // 1: not stepped, traced or pushed
    int32_t sector;
    int32_t floorGroup;
    Vec3 position;
    Mat3 orientation;
};
extern PhysicsBodyState* PhysicsBodies;
extern int32_t PhysicsBodyCount;
// Held by whoever changes bodies while the worker may be stepping them.
std::mutex& PhysicsWorldLock();
// The physics body of a player record, -1 when it has none.
int32_t PlayerBodyIndex(int32_t playerRecord);
