#include "sim/physics_world.h"

int PhysicsSleepAllowed = 1;

void SetPhysicsSleep(int allowed) { PhysicsSleepAllowed = allowed != 0; }
