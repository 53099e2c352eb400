// The per-frame world logic: waypoints, triggers, effect objects, ambient effects, item
// respawns, emitters, actions, game actions and dynamic lights, in that order.
#pragma once

#include "core/core.h"

// Seconds of the world-logic step's parts in the last frame, for the statistics overlay.
struct WorldLogicTimesRecord {
    float total;
    float gfx;
    float actions;
    float gameActions;
    float lights;
};
extern WorldLogicTimesRecord WorldLogicTimes;

// Once a frame while a game runs with a world loaded (main thread). Nothing while the script
// variable "pause" is not 0; actions and game actions wait until the frame counter passes 3.
void UpdateWorldLogic(const FrameTimeRecord& time);
