// What the area load asks of the scripting subsystem's action, trigger and waypoint tables.
// Main thread only.
#pragma once

#include "script/action_links.h"
#include "script/trigger_blocks.h"

// Points each waypoint's call at the script procedure of its call name, 0 when there is none
// ("LinkWaypoints();").
void LinkWaypoints();
// Checks that every waypoint naming a sector and an emitter names existing ones; halts with
// "WayPoint sector not found: %s" or "Emitter not found %s in sector %s". Nothing is stored
// ("UpdateWayPointsPosition().").
void UpdateWayPointsPosition();
