#include "world/script_calls.h"

float GetScriptLandHeight(float, float) { return 0.0f; }
bool GetObjectsMapCell(int32_t, int32_t, int32_t&) { return false; }
bool SetObjectsMapCell(int32_t, int32_t, uint16_t) { return false; }
int32_t MapItemCount() { return 0; }
