#include "world/terrain_height.h"

// The terrain layers arrive with the area load; until then there is no terrain.
float GetLandHeight(float, float) { return 0.0f; }

int32_t GetLandHeightInt(float, float) { return 0; }
