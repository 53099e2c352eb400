#include "sim/physics_world.h"

int PhysicsSleepAllowed = 1;

void SetPhysicsSleep(int allowed) { PhysicsSleepAllowed = allowed != 0; }

// Bodies arrive with the simulation work; the step has nothing to move until then.
void InitPhysicsWorld() {}
void FreePhysicsBuffers() {}
void StepPhysics() {}
void LinkNextBodyToGrid() {}
