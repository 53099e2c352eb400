// The terrain textures of an area: one tile per texture with its mip chain and average
// colour, and the atlas the renderer draws the terrain with. Filled from the ".rsc" file,
// freed with the area. Main thread only.
#pragma once

#include <cstdint>

struct ByteSource;

constexpr int kMaxTerrainTextures = 126;
constexpr int kTerrainTileSide = 128;
constexpr uint32_t kTerrainTileFileBytes = 32768;  // one 128 x 128 A1R5G5B5 level
constexpr uint32_t kTerrainTileBytes = 49164;      // levels, then the average r, g, b
constexpr uint32_t kTerrainTileAverageOffset = 49152;
constexpr int kTerrainAtlasSide = 2048;
constexpr int kTerrainAtlasBlock = 146;  // a tile with a 9-texel mirrored border
constexpr int kTerrainAtlasBorder = 9;
constexpr int kTerrainAtlasColumns = 14;

// Counted heap blocks of kTerrainTileBytes, or null.
extern uint16_t* TerrainTextures[kMaxTerrainTextures];
extern int32_t TerrainTextureCount;
extern uint32_t TerrainTextureMaterials[kMaxTerrainTextures];
// 2048 x 2048 texels; the renderer uses the first 1024 rows and the mips behind them.
extern uint16_t TerrainAtlas[kTerrainAtlasSide * kTerrainAtlasSide];

// Clears the atlas before the tiles are read.
void ClearTerrainAtlas();
// Reads terrain texture `index` from the file into a new tile, copies it into the atlas
// with its border, builds its mips and average colour and sets the top bits. False when the
// file is short. A refused allocation halts with "Memory allocation error".
bool LoadTerrainTile(ByteSource& file, int32_t index);
// After every tile: the mips of the atlas's first 1024 rows behind them, then the top bit
// on every non-zero texel.
void FinishTerrainAtlas();
// The average colour 0x00RRGGBB of a loaded terrain texture; 0 for an index without tile.
uint32_t TerrainTextureAverageColor(int32_t index);
// Frees every tile.
void ReleaseTerrainTextures();
// The mirrored border: atlas offset t (from -9) to the tile texel it shows.
int32_t MirrorTileCoordinate(int32_t t);
