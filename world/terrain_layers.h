// The terrain layers of the ".map" file: the outdoor world's grids, filled by the map loader
// and read by the height queries, the sector placement, the renderer and the simulation.
// Grid entries are row * side + column, the row counted along z. Main thread writes them
// during the area load only.
#pragma once

#include <cstdint>

#include "world/sound_zones.h"

constexpr int kTerrainGridSide = 512;   // 512-unit cells
constexpr int kMarkerGridSide = 1024;   // 256-unit cells
constexpr int kLightMapSide = 2048;     // 128-unit cells
constexpr float kTerrainCellSize = 512.0f;
constexpr float kMarkerCellSize = 256.0f;
constexpr int kTerrainCells = kTerrainGridSide * kTerrainGridSide;
constexpr int kMarkerCells = kMarkerGridSide * kMarkerGridSide;
constexpr int kLightMapCells = kLightMapSide * kLightMapSide;

// 256 + f places sector file f; values below 256 name decoration models; 65535 is empty.
constexpr uint16_t kMarkerEmpty = 65535;
constexpr uint16_t kMarkerFirstSectorFile = 256;
constexpr uint16_t kNoTerrainTexture = 65535;
constexpr uint8_t kNoWaterBody = 255;

// Terrain cell flags (TerrainCellFlags).
constexpr uint16_t kCellDiagonal = 0x0010;
constexpr uint16_t kCellUnderSector = 0x0040;  // set on the 256-unit grid
constexpr uint16_t kCellWater = 0x0080;
constexpr uint16_t kCellShore = 0x4000;
constexpr uint16_t kCellReflects = 0x8000;

extern uint16_t TerrainHeights[kTerrainCells];       // world units
extern uint16_t TerrainTextureIndex[kTerrainCells];  // kNoTerrainTexture: no terrain
extern uint8_t TerrainTypes[kTerrainCells];
extern uint16_t SectorMarkers[kMarkerCells];
extern uint16_t TerrainCellFlags[kMarkerCells];
extern uint32_t LightMap[kLightMapCells];
extern uint8_t WaterIndex[kTerrainCells];            // kNoWaterBody: none
// Height at which a marker places what it names, in world units.
extern uint16_t MarkerHeights[kMarkerCells];
// SoundZones (world/sound_zones.h) is the ninth layer.
// Filled with 0x808080 by the load; the light-map work colours it.
extern uint32_t TerrainColorMap[kTerrainCells];

// The world models' light, made from the two colours of the ".map" header: 0..255 each.
struct MapLightColorRecord {
    int32_t r, g, b;
    int32_t grey;  // (r + g + b) / 3
};
extern MapLightColorRecord MapLightColor;

// One layer of the file: its table, entry count and unit size in bytes.
struct TerrainLayerInfo {
    void* table;
    uint32_t cells;
    uint32_t unit;
};
constexpr int kTerrainLayerCount = 9;
// The layers in file order.
TerrainLayerInfo TerrainLayer(int layer);

// A cell of the object marker grid as the built-ins "get_objectsmap" and "set_objectsmap"
// see it (row-major, row x 1024 + column); false (and nothing read or written) outside the
// grid.
constexpr int32_t kObjectsMapSize = kMarkerGridSide;  // cells a side
bool GetObjectsMapCell(int32_t column, int32_t row, int32_t& value);
bool SetObjectsMapCell(int32_t column, int32_t row, uint16_t value);
