// What the script built-ins and script objects ask of the world: terrain height, the object
// marker grid and the item list.
//
// The terrain and the placed content are not loaded yet: the height is 0, the grid holds
// nothing and the item list is empty. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kObjectsMapSize = 1024;  // cells a side

float GetScriptLandHeight(float x, float z);
// A cell of the object marker grid; false (and nothing read or written) outside the grid or
// while no grid is loaded.
bool GetObjectsMapCell(int32_t column, int32_t row, int32_t& value);
bool SetObjectsMapCell(int32_t column, int32_t row, uint16_t value);
int32_t MapItemCount();
