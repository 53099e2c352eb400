// What the script built-ins and script objects ask of the world: terrain height, the object
// marker grid, the waypoints and the entity being run.
//
// The marker grid and the entity are not reached yet: their calls read and write nothing.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kObjectsMapSize = 1024;  // cells a side

// "getlandh": GetLandHeight (world/terrain_height.h).
float GetScriptLandHeight(float x, float z);
// A cell of the object marker grid; false (and nothing read or written) outside the grid or
// while no grid is loaded.
bool GetObjectsMapCell(int32_t column, int32_t row, int32_t& value);
bool SetObjectsMapCell(int32_t column, int32_t row, uint16_t value);

// Waypoint k: D0 its first word, D1-D3 position, D4 reach, D5-D6 the two values after it.
constexpr int kWaypointViewSize = 7;
bool GetWaypointView(int32_t waypoint, float view[kWaypointViewSize]);
bool SetWaypointView(int32_t waypoint, const float view[kWaypointViewSize]);
// The entity whose procedure the renderer is running; false when there is none.
constexpr int kEntityViewSize = 17;
bool GetEntityView(float view[kEntityViewSize]);
bool SetEntityView(const float view[kEntityViewSize]);
