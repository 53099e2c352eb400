// The per-frame trigger pass: touches by the player and characters, shots and use, the
// commands they run, the switches they share and the waypoint calls. Main thread only.
#pragma once

#include <cstdint>

#include "script/trigger_blocks.h"

// Records activation bits on trigger `index` (a shot, a use or a touch found by the
// simulation); the activator's authorisation comes from TriggerActivatorAuth.
void SetTriggerState(int32_t index, uint32_t bits);
// Tests the world point against every trigger volume with activation bit `bit`.
void TouchTriggers(float x, float y, float z, uint32_t bit, uint32_t authorisation);
// The world logic's trigger step.
void UpdateTriggers();
// Points every waypoint's call at its procedure, without reporting missing names.
void GetProcedureIndexQuiet();
