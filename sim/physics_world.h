// The physics world's switches reached from settings.
#pragma once

// Tells the physics world whether bodies may sleep; with 0 every sleeping body is woken.
// Called after "d.phys_sleep" is set or shown. The physics world does not exist yet, so
// only the choice is kept.
void SetPhysicsSleep(int allowed);
extern int PhysicsSleepAllowed;
