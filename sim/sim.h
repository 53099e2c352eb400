// The simulation: what the other subsystems may use of it.
#pragma once

#include "sim/physics_world.h"
#include "sim/gfx_objects.h"
#include "sim/listener.h"
#include "sim/characters.h"
#include "sim/area_services.h"
#include "sim/camera.h"
#include "sim/trace.h"
#include "sim/ai_queries.h"
#include "sim/player_controls.h"
#include "sim/script_calls.h"
#include "sim/character_game_actions.h"
#include "sim/effect_services.h"
#include "sim/ambient_effects.h"
#include "sim/item_respawns.h"
