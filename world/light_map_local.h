// What only the world folder itself uses of the terrain light map: its flag bits, the grey
// levels at the terrain vertices and the light stamps.
#pragma once

#include <cstdint>

#include "world/light_map.h"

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

// Darkens TerrainColorMap at vertex (cx, cz) by v (0..255); nothing outside the grid.
void StampLight(int32_t cx, int32_t cz, int32_t v);
// Darkens the vertices within `radius` (> 0) of world (x, z), by v at the centre falling to
// 0 at the radius.
void StampLightRadius(int32_t x, int32_t z, int32_t radius, int32_t v);
