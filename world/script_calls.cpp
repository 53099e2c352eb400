#include "world/script_calls.h"

#include "world/terrain_height.h"

float GetScriptLandHeight(float x, float z) { return GetLandHeight(x, z); }
bool GetObjectsMapCell(int32_t, int32_t, int32_t&) { return false; }
bool SetObjectsMapCell(int32_t, int32_t, uint16_t) { return false; }
int32_t MapItemCount() { return 0; }
bool GetWaypointView(int32_t, float*) { return false; }
bool SetWaypointView(int32_t, const float*) { return false; }
bool GetItemView(int32_t, float*) { return false; }
bool SetItemView(int32_t, const float*) { return false; }
bool GetEntityView(float*) { return false; }
bool SetEntityView(const float*) { return false; }
