// The simulation: what the other subsystems may use of it.
#pragma once

#include "sim/physics_world.h"
#include "sim/characters.h"
#include "sim/player_controls.h"
