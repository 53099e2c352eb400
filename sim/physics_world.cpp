#include "sim/physics_world.h"

std::mutex& PhysicsWorldLock() {
    static std::mutex lock;
    return lock;
}
