/*
 * Defines the terrain layer tables of the map file. TerrainLayer hands the loader each table with
 * its entry count and unit size, in file order. The objects-map accessors read and write
 * SectorMarkers with a bounds check.
 */
#include "world/terrain_layers.h"

uint16_t TerrainHeights[kTerrainCells];
uint16_t TerrainTextureIndex[kTerrainCells];
uint8_t TerrainTypes[kTerrainCells];
uint16_t SectorMarkers[kMarkerCells];
uint16_t TerrainCellFlags[kMarkerCells];
uint32_t LightMap[kLightMapCells];
uint8_t WaterIndex[kTerrainCells];
uint16_t MarkerHeights[kMarkerCells];
uint32_t TerrainColorMap[kTerrainCells];
MapLightColorRecord MapLightColor;

// The case order and unit sizes must match the file layout. SoundZones uses kTerrainCells, since
// 512 x 512 equals its own size.
TerrainLayerInfo TerrainLayer(int layer) {
    switch (layer) {
    case 0: return {TerrainHeights, kTerrainCells, 2};
    case 1: return {TerrainTextureIndex, kTerrainCells, 2};
    case 2: return {TerrainTypes, kTerrainCells, 1};
    case 3: return {SectorMarkers, kMarkerCells, 2};
    case 4: return {TerrainCellFlags, kMarkerCells, 2};
    case 5: return {LightMap, kLightMapCells, 4};
    case 6: return {WaterIndex, kTerrainCells, 1};
    case 7: return {MarkerHeights, kMarkerCells, 2};
    case 8: return {SoundZones, kTerrainCells, 1};
    default: return {nullptr, 0, 0};
    }
}

namespace {
bool InObjectsMap(int32_t column, int32_t row) {
    return column >= 0 && row >= 0 && column < kObjectsMapSize && row < kObjectsMapSize;
}
} // namespace

bool GetObjectsMapCell(int32_t column, int32_t row, int32_t& value) {
    if (!InObjectsMap(column, row)) return false;
    // kObjectsMapSize equals kMarkerGridSide, so this is the marker grid's own indexing.
    value = SectorMarkers[row * kObjectsMapSize + column];
    return true;
}

bool SetObjectsMapCell(int32_t column, int32_t row, uint16_t value) {
    if (!InObjectsMap(column, row)) return false;
    SectorMarkers[row * kObjectsMapSize + column] = value;
    return true;
}
