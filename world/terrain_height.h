// Ground height under a world point, from the terrain layers. Main thread and the
// simulation; the layers change only during the area load.
#pragma once

#include <cstdint>

// The exact height of the terrain triangle under (x, z); 0.0 where the cell has no terrain
// or lies outside the grid.
float GetLandHeight(float x, float z);
// The same by fixed-point interpolation over 4-unit steps, without the no-terrain test; 0
// outside the grid.
int32_t GetLandHeightInt(float x, float z);
