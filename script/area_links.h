// What the area load asks of the scripting subsystem's action, trigger and waypoint tables.
// The linking steps are filled by the action and waypoint work; until then each does the
// least: nothing is there to link. Main thread only.
#pragma once

// Resolves every action's and trigger's sector and group names ("Link_Actions();").
void Link_Actions();
// Points each waypoint's call at the script procedure of its call name ("LinkWaypoints();").
void LinkWaypoints();
// Moves the waypoints with the placed sectors ("UpdateWayPointsPosition().").
void UpdateWayPointsPosition();
// The game reset: empties the switches, the waypoints and the named action values, and
// sets the trigger count back to 1.
void ClearTriggersAndSwitches();
