#include "sim/physics_world.h"

int PhysicsSleepAllowed = 1;

void SetPhysicsSleep(int allowed) { PhysicsSleepAllowed = allowed != 0; }

// Bodies arrive with the simulation work; the step has nothing to move until then.
void InitPhysicsWorld() {}
void FreePhysicsBuffers() {}
void StepPhysics() {}
void LinkNextBodyToGrid() {}

PhysicsBodyState* PhysicsBodies = nullptr;
int32_t PhysicsBodyCount = 0;

std::mutex& PhysicsWorldLock() {
    static std::mutex lock;
    return lock;
}

int32_t PlayerBodyIndex(int32_t) { return -1; }
