// Ground and water under a world point, from the terrain layers, and the small conversions
// between terrain cells and world positions. Main thread and the simulation; the layers
// change only during the area load.
//
// Every query is bounded: a point outside the grid (x or z below 0 or from 262144 on) has
// no terrain and no water and a height of 0; the last row and column of cells, which have
// no neighbour corner, repeat their edge height.
#pragma once

#include <cstdint>

#include "core/core.h"

// Water level returned where a cell has no water body.
constexpr float kNoWaterLevel = -131072.0f;
constexpr int32_t kMaxGfxId = 250;

// The exact height of the terrain triangle under (x, z); 0.0 where the cell has no terrain
// or lies outside the grid. A point on a cell's diagonal belongs to the triangle on the
// far side of corner (0,0) (clear diagonal) or of corner (1,1) (set diagonal).
float GetLandHeight(float x, float z);
// The same by fixed-point interpolation over 4-unit steps from integer coordinates; 0 where
// the cell has no terrain or lies outside the grid.
int32_t GetLandHeightFixed(int32_t x, int32_t z);
// The same fixed-point interpolation from float coordinates, without the no-terrain test;
// 0 outside the grid.
int32_t GetLandHeightInt(float x, float z);
// The level of the cell's water body, else GetLandHeight.
float GetSurfaceHeight(float x, float z);
// The level of the cell's water body, or kNoWaterLevel.
float GetWaterLevel(float x, float z);
// As GetWaterLevel, and kNoWaterLevel also when y lies below the water body's bottom.
float GetWaterLevelAtPoint(float x, float y, float z);

// The terrain vertex (cx, cz) in world units: (512 cx, height, 512 cz); height 0 outside.
void TerrainVertexPos(Vec3& out, int32_t cx, int32_t cz);
// (512 cx, level of the cell's water body, 512 cz); level kNoWaterLevel where there is none.
void TerrainLiquidPoint(Vec3& out, int32_t cx, int32_t cz);

// The next effect-object id: 1, 2, ..., 250, then 1 again. Main thread.
int32_t NextGfxId();
// Restarts the ids at 1 (the counter back to 0).
void ResetGfxId();

// The channels of a 0x00RRGGBB colour, 0..255 each.
void UnpackRgb(uint32_t rgb, int32_t* r, int32_t* g, int32_t* b);

// MarkerHeights at the 256-unit cell (x, z) as a float; 0 outside.
float GetMarkerHeight(int32_t x, int32_t z);
// The light-map texel that holds world (x, z); 0 outside.
uint32_t GetLightmapTexel(int32_t x, int32_t z);
// Half the sum of the heights at the two ends of cell (cx, cz)'s diagonal; 0 outside.
float GetEdgeMidHeight(int32_t cx, int32_t cz);
// (256 cx, the height of terrain vertex (cx, cz), 256 cz): the horizontal step is 256, half
// a cell, as the routine has always had it. Height 0 outside the grid.
void SampleHeight(int32_t cx, int32_t cz, Vec3& out);

// Bounded reads of the 512-grids: false / kNoTerrainTexture / kNoWaterBody outside.
bool TerrainCellInGrid(int32_t cx, int32_t cz);
uint16_t TerrainTextureAt(int32_t cx, int32_t cz);
// The water body of cell (cx, cz), or -1 when it has none (255, outside, or not loaded).
int32_t WaterBodyAt(int32_t cx, int32_t cz);
// The cell's shading byte of the static light (what the water's grey starts from); 0 outside.
uint8_t TerrainLightLevelAt(int32_t cx, int32_t cz);
