// The "trigger" and "waypoint" definition blocks, the switches that triggers share, and the
// records they fill: what the area's release and the living world use of them. The records
// and the block parsers are the folder's own (trigger_blocks_local.h). Main thread only.
#pragma once

#include <cstdint>

// Empties the switch and waypoint tables and sets the trigger count back to 1; the trigger
// records stay until the next headers clear them.
void ClearTriggersAndSwitches();

// Waypoint k as the script object "waypoint" sees it: D0 its first word, D1-D3 position, D4
// reach, D5-D6 the two values after it. False for an index outside the table.
constexpr int kWaypointViewSize = 7;
bool GetWaypointView(int32_t waypoint, float view[kWaypointViewSize]);
// The area's "render_waypoint" procedure, looked up (and reported missing) once when the
// area's waypoints are linked; 0 for none.
extern int32_t WaypointDrawProcedure;
