#include "world/light_map.h"

void RenderLightMap() {}
void FilterLightMap() {}
void BuildTerrainColorMap() {}
