#include "world/terrain_textures.h"

#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "world/byte_source.h"
#include "world/resource_services.h"
#include "world/texture_image.h"
#include "world/texture_image_local.h"

uint16_t* TerrainTextures[kMaxTerrainTextures];
int32_t TerrainTextureCount = 0;
uint32_t TerrainTextureMaterials[kMaxTerrainTextures];
uint16_t TerrainAtlas[kTerrainAtlasSide * kTerrainAtlasSide];

int32_t MirrorTileCoordinate(int32_t t) {
    int32_t a = std::abs(t);
    return a <= 127 ? a : 254 - a;
}

void ClearTerrainAtlas() { std::memset(TerrainAtlas, 0, sizeof TerrainAtlas); }

bool LoadTerrainTile(ByteSource& file, int32_t index) {
    if (index < 0 || index >= kMaxTerrainTextures) return false;
    auto* tile = static_cast<uint16_t*>(AllocCounted(kTerrainTileBytes));
    if (!tile) return false;
    if (TerrainTextures[index]) FreeCounted(TerrainTextures[index]);
    TerrainTextures[index] = tile;
    if (!file.Take(tile, kTerrainTileFileBytes)) return false;

    const int32_t column0 = (index % kTerrainAtlasColumns) * kTerrainAtlasBlock;
    const int32_t row0 = (index / kTerrainAtlasColumns) * kTerrainAtlasBlock;
    for (int32_t j = 0; j < kTerrainAtlasBlock; ++j) {
        int32_t row = row0 + j;
        if (row >= kTerrainAtlasSide) break;
        int32_t m = MirrorTileCoordinate(j - kTerrainAtlasBorder);
        for (int32_t k = 0; k < kTerrainAtlasBlock; ++k) {
            int32_t column = column0 + k;
            if (column >= kTerrainAtlasSide) break;
            TerrainAtlas[row * kTerrainAtlasSide + column] =
                tile[m * kTerrainTileSide + MirrorTileCoordinate(k - kTerrainAtlasBorder)];
        }
    }
    BuildMips16(tile, kTerrainTileSide, kTerrainTileSide);
    uint32_t r = 0, g = 0, b = 0;
    AverageColor16(tile, kTerrainTileSide * kTerrainTileSide, r, g, b);
    uint32_t average[3] = {r, g, b};
    std::memcpy(reinterpret_cast<uint8_t*>(tile) + kTerrainTileAverageOffset, average, 12);
    SetAlphaBits(tile, kTerrainTileAverageOffset / 2);
    return true;
}

void FinishTerrainAtlas() {
    BuildMips16(TerrainAtlas, kTerrainAtlasSide, kTerrainAtlasSide / 2);
    SetAlphaBits(TerrainAtlas, uint64_t(kTerrainAtlasSide) * kTerrainAtlasSide);
}

uint32_t TerrainTextureAverageColor(int32_t index) {
    if (index < 0 || index >= kMaxTerrainTextures || !TerrainTextures[index]) return 0;
    uint32_t average[3];
    std::memcpy(average,
                reinterpret_cast<const uint8_t*>(TerrainTextures[index]) +
                    kTerrainTileAverageOffset,
                12);
    return (average[0] & 0xFF) << 16 | (average[1] & 0xFF) << 8 | (average[2] & 0xFF);
}

void ReleaseTerrainTextures() {
    for (uint16_t*& tile : TerrainTextures) {
        FreeCounted(tile);
        tile = nullptr;
    }
    TerrainTextureCount = 0;
}
