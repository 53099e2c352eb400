// The terrain light map and what is made from it when an area loads: the grey levels at
// the terrain vertices, the corner colours of terrain-lit sector pieces, the filtered seams
// and borders of the light map and the 16-bit overview image of the terrain. Main thread.
#pragma once

#include <cstdint>

#include "world/terrain_layers.h"

// Sector flag: the piece takes its corner colours from the terrain light map.
constexpr uint32_t kSectorTerrainLit = 0x10;
// Face flags cleared by the light pass on faces that are no portals (the renderer's marks).
constexpr uint32_t kFaceLightMarks = 0x4000 | 0x8000;
// A terrain type of 255 marks the cells whose light-map border is cleared.
constexpr uint8_t kTerrainTypeBorder = 255;
// Offset of the 32 x 32 level in a terrain texture tile, in texels.
constexpr int32_t kTerrainTileLevel32 = 20480;

// Grey level of the light map at each terrain vertex (entry z*512 + x); row and column 511
// stay 0. The renderer's water surfaces read it.
extern uint8_t TerrainLightLevels[kTerrainCells];

// 1, with the light-map texel near the point shifted left by 8 in `out`, when the world
// point lies within 2 units of a terrain vertex next to a cell with terrain; else 0.
int32_t TerrainLightAt(float x, float y, float z, uint32_t* out);

// "RenderLightMap();": the grey levels, then the corner colours of terrain-lit pieces from
// the light map; every face's corner colours become 0x00RRGGBB and are saved.
void RenderLightMap();
// Averages the light map across the seams between its 512-texel blocks and clears the
// fourth byte along the borders between terrain types.
void FilterLightMap();
// The 512 x 512 A1R5G5B5 overview image of the terrain in TerrainColorBuffer, with its mip
// chain behind it; nothing while the buffer is not there.
void BuildTerrainColorMap();

// Darkens TerrainColorMap at vertex (cx, cz) by v (0..255); nothing outside the grid.
void StampLight(int32_t cx, int32_t cz, int32_t v);
// Darkens the vertices within `radius` (> 0) of world (x, z), by v at the centre falling to
// 0 at the radius.
void StampLightRadius(int32_t x, int32_t z, int32_t radius, int32_t v);
