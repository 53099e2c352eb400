// What the area load asks of the scripting subsystem's action, trigger and waypoint tables.
// The waypoint steps are filled by the waypoint work; until then nothing is there to link.
// Main thread only.
#pragma once

#include "script/action_links.h"
#include "script/trigger_blocks.h"

// Points each waypoint's call at the script procedure of its call name ("LinkWaypoints();").
void LinkWaypoints();
// Moves the waypoints with the placed sectors ("UpdateWayPointsPosition().").
void UpdateWayPointsPosition();
