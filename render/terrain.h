// Terrain drawing, whose patches are built once per map. Main thread only.
#pragma once

#include <cstdint>

// The game reset: forgets the renderer caches built for the previous map, so the next
// selection builds the terrain patches anew.
void ClearRenderCaches();
// The two roughness values of terrain patch (column, row) of 64 x 64 (8 x 8 cells each): the
// largest height step per 64 units within 20 and within 40 cells of its centre. False (both
// 0) for a patch off the grid.
bool TerrainPatchRoughness(int32_t column, int32_t row, int32_t& within20, int32_t& within40);
