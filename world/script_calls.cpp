/*
 * Answers the world calls of scripts: terrain height goes straight to GetLandHeight, the waypoint
 * views copy between seven floats and a waypoint record, and the object-grid and entity calls
 * return false without touching anything.
 */
#include "world/script_calls.h"

#include "world/terrain_height.h"

#include "core/integer_math.h"
#include "script/trigger_blocks.h"

float GetScriptLandHeight(float x, float z) { return GetLandHeight(x, z); }
bool GetObjectsMapCell(int32_t, int32_t, int32_t&) { return false; }
bool SetObjectsMapCell(int32_t, int32_t, uint16_t) { return false; }
bool GetWaypointView(int32_t waypoint, float* view) {
    // The index must be below both the table's count and kWaypointCapacity, so a count above
    // capacity cannot reach past the records.
    if (waypoint < 0 || waypoint >= Waypoints.count || waypoint >= kWaypointCapacity) return false;
    const Waypoint& w = Waypoints.records[waypoint];
    view[0] = static_cast<float>(w.state);
    view[1] = w.position.x;
    view[2] = w.position.y;
    view[3] = w.position.z;
    view[4] = w.size;
    // Integer fields pass through float, so values beyond 2^24 lose precision.
    view[5] = static_cast<float>(w.runtime[0]);
    view[6] = static_cast<float>(w.runtime[1]);
    return true;
}

bool SetWaypointView(int32_t waypoint, const float* view) {
    if (waypoint < 0 || waypoint >= Waypoints.count || waypoint >= kWaypointCapacity) return false;
    Waypoint& w = Waypoints.records[waypoint];
    // Float fields are turned back into integers with TruncToInt.
    w.state = TruncToInt(view[0]);
    w.position = Vec3{view[1], view[2], view[3]};
    w.size = view[4];
    w.runtime[0] = TruncToInt(view[5]);
    w.runtime[1] = TruncToInt(view[6]);
    return true;
}
bool GetEntityView(float*) { return false; }
bool SetEntityView(const float*) { return false; }
