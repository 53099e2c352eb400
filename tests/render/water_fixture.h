// A lake for the water tests: the grids cleared, one body loaded the way the area load reads
// it, and a square of wet cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "render/terrain.h"
#include "world/world.h"

namespace test {

// Heights, cell flags and the water index cleared, and the patches built from them dropped.
inline void ClearWaterGrids() {
    std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
    std::fill(std::begin(TerrainCellFlags), std::end(TerrainCellFlags), uint16_t(0));
    std::fill(std::begin(WaterIndex), std::end(WaterIndex), uint8_t(kNoWaterBody));
    ClearRenderCaches();
}

// Body 0: terrain tile 1 at `level`, depth factor 1, waves of `amplitude`.
inline void AddWaterBody(int32_t level, float amplitude) {
    std::vector<uint8_t> bytes(4 + 16);
    const uint32_t count = 1, tile = 1;
    const float depth = 1.0f;
    std::memcpy(&bytes[0], &count, 4);
    std::memcpy(&bytes[4], &tile, 4);
    std::memcpy(&bytes[8], &level, 4);
    std::memcpy(&bytes[12], &depth, 4);
    std::memcpy(&bytes[16], &amplitude, 4);
    ResourceListFile file{};
    file.bytes = bytes;
    file.source.data = file.bytes.data();
    file.source.size = file.bytes.size();
    ReadWaterSection(file);
}

// Cells [from, to) both ways wet and in body 0.
inline void MarkLake(int32_t from, int32_t to) {
    for (int32_t z = from; z < to; ++z)
        for (int32_t x = from; x < to; ++x) {
            WaterIndex[z * kTerrainGridSide + x] = 0;
            TerrainCellFlags[z * kMarkerGridSide + x] = kCellWater;
        }
}

} // namespace test
