#include "world/placed_content.h"

void PlaceSectorFile(int32_t, float, float, float) {}
void PlaceSectorObjects() {}
void AddSectorWaterBodies() {}
