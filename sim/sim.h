// The simulation: what the other subsystems may use of it.
#pragma once

#include "sim/physics_world.h"
