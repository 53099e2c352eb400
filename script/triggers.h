// The per-frame trigger pass: touches by the player and characters, shots and use, the
// commands they run, the switches they share and the waypoint calls. Main thread only.
//
// A trigger's state holds the activation bits of one frame (kTriggerByTouch .. kTriggerByUse,
// kTriggerRefused); UpdateTriggers consumes it, except that a use trigger keeps a touch until
// its use arrives. The player is record 0 of ServerPlayers.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "script/trigger_blocks.h"

// State bit: the activator lacked the trigger's authorisation.
constexpr uint32_t kTriggerRefused = 128;

// The authorisation bits of whoever shoots, uses or touches a trigger through
// SetTriggerState. The caller stores them here first.
extern uint32_t TriggerActivatorAuth;

// Records activation bits (kTriggerByShot, kTriggerByUse, kTriggerByTouch) on trigger `index`
// (1 .. count - 1; others are ignored). Nothing changes while a use waits to be consumed. An
// activator without the trigger's authorisation marks it refused; a refused use keeps its use
// bit so that the refusal is answered.
void SetTriggerState(int32_t index, uint32_t bits);
// The use key on trigger `index` (1 .. count - 1; others are ignored): its state is cleared,
// then set as a touch by TriggerActivatorAuth, then marked used, so a held key uses it again.
void UseTrigger(int32_t index);
// The use trigger the segment from `start` to `end` passes near: the last trigger with
// act_by_use whose centre lies within its radius (80 when it has none) of the segment, the
// centre projecting inside it; 0 when none. Locked use triggers lose their state on the way.
int32_t FindUseTriggerNear(const Vec3& start, const Vec3& end);
// True for a volume trigger (one that surface touches never activate); false for any other
// and for an index outside 1 .. count - 1.
bool IsVolumeTrigger(int32_t index);
// Tests a world point against every trigger volume and marks those it is inside with `bit`
// (kTriggerByTouch for the player, kTriggerByChar for a character). A player without the
// authorisation marks the trigger refused; a character is ignored by it.
void TouchTriggers(float x, float y, float z, uint32_t bit, uint32_t authorisation);
// The world logic's trigger step: touches, the commands of activated triggers and the gate on
// their action, switches, and the call procedures of the waypoints the player is near.
void UpdateTriggers();
// Points every waypoint's call at the procedure of its call name (0 when none), quietly.
void GetProcedureIndexQuiet();
