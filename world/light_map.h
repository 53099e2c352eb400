// The terrain light map and what is made from it when an area loads: the grey levels at
// the terrain vertices, the corner colours of terrain-lit sector pieces, the filtered seams
// and borders of the light map and the 16-bit overview image of the terrain. Main thread.
#pragma once

#include <cstdint>

#include "world/terrain_layers.h"

// "RenderLightMap();": the grey levels, then the corner colours of terrain-lit pieces from
// the light map; every face's corner colours become 0x00RRGGBB and are saved.
void RenderLightMap();
// Averages the light map across the seams between its 512-texel blocks and clears the
// fourth byte along the borders between terrain types.
void FilterLightMap();
// The 512 x 512 A1R5G5B5 overview image of the terrain in TerrainColorBuffer, with its mip
// chain behind it; nothing while the buffer is not there.
void BuildTerrainColorMap();
