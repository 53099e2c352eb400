/*
 * Links waypoints to the script procedure that draws them and checks each waypoint's sector and
 * emitter names against the loaded world. LinkWaypoints stores only the procedure index, in
 * WaypointDrawProcedure; UpdateWayPointsPosition changes nothing and halts at the first name it
 * cannot find.
 */
#include "script/area_links.h"

#include "world/world.h"
#include "core/core.h"
#include "script/engine_vars.h"
#include "script/trigger_blocks_local.h"
#include "script/triggers.h"

int32_t WaypointDrawProcedure = 0;

void LinkWaypoints() {
    GetProcedureIndexQuiet();
    // Only an area with waypoints needs the procedure, so only such an area reports it missing.
    WaypointDrawProcedure = Waypoints.count > 0 ? FindProcedure("render_waypoint", 1) : 0;
}

void UpdateWayPointsPosition() {
    // Capping the count at kWaypointCapacity keeps a count larger than the table from reading past
    // its records.
    const int32_t count = Waypoints.count < kWaypointCapacity ? Waypoints.count : kWaypointCapacity;
    for (int32_t w = 0; w < count; ++w) {
        const Waypoint& waypoint = Waypoints.records[w];
        // A waypoint that lacks either name is skipped rather than reported, so only fully named
        // waypoints are checked.
        if (!waypoint.sectorName[0] || !waypoint.emitterName[0]) continue;
        int32_t sector = -1;
        if (FindSectorNoCase(waypoint.sectorName, sector) < 0) {
            AbnormalHalt("WayPoint sector not found: %s", waypoint.sectorName);
            return;
        }
        if (FindEmitter(Sectors[sector], waypoint.emitterName, 0) < 0) {
            AbnormalHalt("Emitter not found %s in sector %s", waypoint.emitterName, waypoint.sectorName);
            return;
        }
    }
}
