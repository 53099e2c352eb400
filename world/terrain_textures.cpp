/*
 * Loads an area's terrain textures. Each LoadTerrainTile call reads one 128 x 128 16-bit tile into
 * its own counted block and copies it, with a 9-texel mirrored border, into a 146 x 146 cell of
 * the shared atlas. It then builds the tile's mips, stores the tile's average colour after them
 * and sets the top bit on its non-zero texels. The expected order is ClearTerrainAtlas, then
 * LoadTerrainTile for each texture, then FinishTerrainAtlas, which builds the atlas mips behind
 * its first 1024 rows. TerrainTextureAverageColor reads the stored average back, and
 * ReleaseTerrainTextures frees the tiles.
 */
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

namespace {

// The atlas texels an area load writes: the first 1024 rows and their mip chain (down to
// 1 x 1). The tiles' blocks end inside it; past it the atlas is never written and stays zero.
constexpr uint64_t BuiltTexels(uint64_t width, uint64_t height) {
    uint64_t texels = width * height;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        texels += width * height;
    }
    return texels;
}
// For the 2048-texel side this is 2048 x 1024 texels plus the chain 1024 x 512 down to 1 x 1,
// which comes to 2,796,203 texels.
constexpr uint64_t kAtlasBuiltTexels = BuiltTexels(kTerrainAtlasSide, kTerrainAtlasSide / 2);
// Tile indices 0 to 125 fill at most 9 block rows (125 / 14 + 1) of 146 texel rows each. That is
// 2,691,072 texels, so the clear covers every texel a tile block can write.
static_assert(uint64_t((kMaxTerrainTextures - 1) / kTerrainAtlasColumns + 1) * kTerrainAtlasBlock *
                      kTerrainAtlasSide <= kAtlasBuiltTexels,
              "every tile block lies inside the part of the atlas a load writes");
static_assert(kAtlasBuiltTexels <= uint64_t(kTerrainAtlasSide) * kTerrainAtlasSide);

} // namespace

// Maps an offset from -9 to 136 onto 0 to 127 by reflecting about 0 and 127, without repeating the
// edge texel. For example, -9 gives 9, 127 gives 127 and 136 gives 118.
int32_t MirrorTileCoordinate(int32_t t) {
    int32_t a = std::abs(t);
    return a <= 127 ? a : 254 - a;
}

// The rest of the atlas is zero from the start: clearing it would only fault its pages in.
void ClearTerrainAtlas() { std::memset(TerrainAtlas, 0, kAtlasBuiltTexels * sizeof *TerrainAtlas); }

bool LoadTerrainTile(ByteSource& file, int32_t index) {
    if (index < 0 || index >= kMaxTerrainTextures) return false;
    auto* tile = static_cast<uint16_t*>(AllocCounted(kTerrainTileBytes));
    if (!tile) return false;
    // Reloading an index frees the tile it held before.
    if (TerrainTextures[index]) FreeCounted(TerrainTextures[index]);
    TerrainTextures[index] = tile;
    if (!file.Take(tile, kTerrainTileFileBytes)) return false;

    // For example, index 20 gives column0 = (20 % 14) * 146 = 876 and row0 = (20 / 14) * 146 =
    // 146.
    const int32_t column0 = (index % kTerrainAtlasColumns) * kTerrainAtlasBlock;
    const int32_t row0 = (index / kTerrainAtlasColumns) * kTerrainAtlasBlock;
    for (int32_t j = 0; j < kTerrainAtlasBlock; ++j) {
        int32_t row = row0 + j;
        if (row >= kTerrainAtlasSide) break;
        // Block offset j becomes tile row j - 9 reflected, so block rows 0 to 8 repeat tile rows 9
        // down to 1 above the tile.
        int32_t m = MirrorTileCoordinate(j - kTerrainAtlasBorder);
        for (int32_t k = 0; k < kTerrainAtlasBlock; ++k) {
            int32_t column = column0 + k;
            if (column >= kTerrainAtlasSide) break;
            TerrainAtlas[row * kTerrainAtlasSide + column] =
                tile[m * kTerrainTileSide + MirrorTileCoordinate(k - kTerrainAtlasBorder)];
        }
    }
    // The average is taken after the mips, but it reads only the first 128 * 128 texels, which the
    // mip builder does not change.
    BuildMips16(tile, kTerrainTileSide, kTerrainTileSide);
    uint32_t r = 0, g = 0, b = 0;
    AverageColor16(tile, kTerrainTileSide * kTerrainTileSide, r, g, b);
    uint32_t average[3] = {r, g, b};
    // The three 32-bit sums, each a 5-bit channel times 8 (0 to 248), go right after the 49152
    // bytes that the levels may occupy.
    std::memcpy(reinterpret_cast<uint8_t*>(tile) + kTerrainTileAverageOffset, average, 12);
    // Covers all 24576 texel slots before the average, both the mip levels and the unused space
    // after them.
    SetAlphaBits(tile, kTerrainTileAverageOffset / 2);
    return true;
}

void FinishTerrainAtlas() {
    BuildMips16(TerrainAtlas, kTerrainAtlasSide, kTerrainAtlasSide / 2);
    SetAlphaBits(TerrainAtlas, kAtlasBuiltTexels);
}

uint32_t TerrainTextureAverageColor(int32_t index) {
    if (index < 0 || index >= kMaxTerrainTextures || !TerrainTextures[index]) return 0;
    uint32_t average[3];
    std::memcpy(average,
                reinterpret_cast<const uint8_t*>(TerrainTextures[index]) +
                    kTerrainTileAverageOffset,
                12);
    // Each stored channel is at most 248, so masking keeps it whole. For example, 248, 128, 0
    // gives 0xF88000.
    return (average[0] & 0xFF) << 16 | (average[1] & 0xFF) << 8 | (average[2] & 0xFF);
}

void ReleaseTerrainTextures() {
    for (uint16_t*& tile : TerrainTextures) {
        FreeCounted(tile);
        tile = nullptr;
    }
    TerrainTextureCount = 0;
}
