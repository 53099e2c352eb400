/*
 * Tests the light lookups that combine the terrain light map, the terrain colour map and sector
 * pieces. LightAtPoint is checked outdoors and over a marked sector piece, where it reads corner
 * colours or the piece's light map. TerrainLightAt is checked near terrain vertices, and
 * RenderLightMap for its grey levels and terrain-lit corners. FilterLightMap's seams and borders,
 * BuildTerrainColorMap and the StampLight darkening are covered too. The tests share TerrainTest's
 * tables, and SectorLight adds one floor piece over a cell flagged as under a sector, so the
 * sector search runs.
 */
#include "terrain_fixture.h"

#include "app/app.h"
#include "world/light_at_point.h"
#include "world/light_map_local.h"
#include "world/sector_local.h"
#include "world/sector_locator_local.h"

namespace {

using test::FloorPiece;
using test::TerrainTest;

// The light map is row-major with 128-unit texels: the row comes from z / 128 and the column from
// x / 128.
uint32_t& Texel(int32_t row, int32_t column) { return LightMap[row * kLightMapSide + column]; }

TEST_F(TerrainTest, LightAtPointOutdoorsAddsTheColourMapToTheLightMap) {
    Texel(700 / 128, 1000 / 128) = 0xAA123456;
    int32_t sector = 7;
    // Outdoors with the fixture's colour map, the texel comes back minus its top byte, and the
    // sector out-parameter is set to -1.
    EXPECT_EQ(LightAtPoint(1000, 0, 700, &sector, nullptr, SectorLocator.cameraProbe), 0x123456u);
    EXPECT_EQ(sector, -1);

    // Channels limited to 0..255: 200 + 200 - 128 and 20 + 50 - 128.
    for (uint32_t& c : TerrainColorMap) c = (200u << 16) | (20u << 8) | 128u;
    Texel(700 / 128, 1000 / 128) = (200u << 16) | (50u << 8) | 0x33u;
    EXPECT_EQ(LightAtPoint(1000, 0, 700, nullptr, nullptr, SectorLocator.cameraProbe), 0xFF0033u);

    // Bilinear colour map: halfway between 0 and 254 in red.
    for (uint32_t& c : TerrainColorMap) c = 0x808080;
    TerrainColorMap[1 * 512 + 2] = 0x008080;
    TerrainColorMap[1 * 512 + 3] = 0xFE8080;
    Texel(512 / 128, 1280 / 128) = 0x808080;
    // x 1280 is 2.5 colour-map cells of 512, so red blends columns 2 and 3 of row 1 equally: (0 +
    // 254) / 2 = 127. The 0x80 light texel adds nothing.
    EXPECT_EQ(LightAtPoint(1280, 0, 512, nullptr, nullptr, SectorLocator.cameraProbe), 0x7F8080u);

    // Off the terrain the nearest edge is read.
    Texel(0, 0) = 0x010203;
    Texel(2047, 2047) = 0x040506;
    // Both points are clamped to the light map's corners, texels (0, 0) and (2047, 2047).
    EXPECT_EQ(LightAtPoint(-100, 0, -900, &sector, nullptr, SectorLocator.cameraProbe), 0x010203u);
    EXPECT_EQ(LightAtPoint(300000, 0, 1.0e9f, &sector, nullptr, SectorLocator.cameraProbe), 0x040506u);
    EXPECT_EQ(sector, -1);
}

class SectorLight : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        // The piece's floor spans 300 units from (16900, 16400) at height 400, and the lookups are
        // made at height 500 above it.
        piece_.Make(Sectors[0], {16900, 400, 16400}, 0.0f, 300.0f, false);
        PlacePieces(1, 1, 1);
        piece_.faces[0].flags = 7u << kFaceKindShift;
        const uint32_t saved[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
        for (int k = 0; k < 4; ++k) piece_.saved[k] = saved[k];
        // This is the outdoor texel under the point (150, 150) into the piece, returned when no
        // sector is searched.
        Texel(16550 / 128, 17050 / 128) = 0x102030;
    }
    void TearDown() override {
        SectorLightMaps.maps[1] = TextureImage{};
        TerrainTest::TearDown();
    }
    static void MarkUnderSector(float x, float z) {
        const int32_t cx = int32_t(x) / 512, cz = int32_t(z) / 512;
        // The cell flags use a 1024-wide grid, two entries per 512-unit cell, so this marks the
        // cell at doubled indices.
        TerrainCellFlags[(2 * cz) * 1024 + 2 * cx] |= kCellUnderSector;
    }
    uint32_t At(float rx, float rz, int32_t* sector = nullptr, uint32_t* kind = nullptr) {
        return LightAtPoint(16900 + rx, 500, 16400 + rz, sector, kind, SectorLocator.cameraProbe);
    }
    FloorPiece piece_;
};

TEST_F(SectorLight, CornerColoursByInverseDistance) {
    EXPECT_EQ(At(150, 150), 0x102030u);  // flag 0x40 clear: no search
    MarkUnderSector(17050, 16550);
    int32_t sector = -1;
    uint32_t kind = 0;
    EXPECT_EQ(At(150, 150, &sector, &kind), 0x3F3F3Fu);  // a quarter of 255 from three corners
    EXPECT_EQ(sector, 0);
    EXPECT_EQ(kind, 7u);
    // The search also leaves the found sector as the locator's current sector.
    EXPECT_EQ(SectorLocator.currentSector, &Sectors[0]);
    // At offset (300, 0) the point lies over corner 1, so only that corner's green counts.
    EXPECT_EQ(At(300, 0), 0x00FF00u);  // right above a corner: its own colour

    // A locked piece is not searched.
    Sectors[0].lockWord = 1;
    // With the piece locked, the result equals the outdoor lookup, and no sector is reported.
    EXPECT_EQ(At(150, 150, &sector), LightAtPoint(17050, 500, 16550, nullptr, nullptr, SectorLocator.cameraProbe));
    EXPECT_EQ(sector, -1);
}

TEST_F(SectorLight, FallbackPieceReadsItsLightMapInsideItsBounds) {
    MarkUnderSector(17050, 16550);
    uint32_t pixels[4] = {0xFF000011, 0xFF000022, 0xFF000033, 0xFF000044};
    TextureImage& map = SectorLightMaps.maps[1];
    map.width = 2;
    map.height = 2;
    map.bytesPerPixel = 4;
    map.pixels = reinterpret_cast<uint8_t*>(pixels);
    Sectors[0].fallback = 1;
    piece_.faceWords[0] = kFaceLightMapReference;
    piece_.lightMapNumbers[0] = 1;
    EXPECT_EQ(At(225, 75), 0xFF000022u);  // (u, v) = (0.75, 0.25); all 32 bits as stored
    EXPECT_EQ(At(0, 0), 0xFF000011u);
    EXPECT_EQ(At(300, 300), 0xFF000044u);  // (1, 1) reads the last texel
    // Without a light map the corner colours serve.
    piece_.lightMapNumbers[0] = 2;
    // Light map 2 has no image set up, so the lookup falls back to the corner colours.
    EXPECT_EQ(At(300, 0), 0x00FF00u);
}

TEST_F(TerrainTest, TerrainLightAtNearVerticesAndAtTheEdges) {
    TerrainHeights[1 * 512 + 1] = 50;
    SetTerrain(1, 1);
    Texel(4, 4) = 0xAB123456;
    uint32_t out = 0;
    // The point is 1.5 from vertex (1, 1) at x 512, so its texel (4, 4) is returned shifted up one
    // byte. At 3 units away nothing is returned, and neither is it for a vertex without a texture.
    EXPECT_EQ(TerrainLightAt(513.5f, 50.0f, 512.0f, &out), 1);
    EXPECT_EQ(out, 0x12345600u);
    EXPECT_EQ(TerrainLightAt(515.0f, 50.0f, 512.0f, &out), 0);
    SetTerrain(1, 1, kNoTerrainTexture);
    EXPECT_EQ(TerrainLightAt(512.0f, 50.0f, 512.0f, &out), 0);

    // The first row and column have no cells before them; the last vertex none after it.
    SetTerrain(0, 0);
    Texel(0, 0) = 0x000102;
    EXPECT_EQ(TerrainLightAt(0.0f, 0.0f, 0.0f, &out), 1);
    EXPECT_EQ(out, 0x00010200u);
    SetTerrain(511, 511);
    // 262144 is 512 × 512, the last vertex, which has no cell after it. Negative coordinates fall
    // before the grid.
    EXPECT_EQ(TerrainLightAt(262144.0f, 0.0f, 262144.0f, &out), 0);
    EXPECT_EQ(TerrainLightAt(-300.0f, 0.0f, -300.0f, &out), 0);
}

TEST_F(TerrainTest, RenderLightMapGreyLevelsAndTerrainLitCorners) {
    Texel(12, 20) = 0x00306090;
    TerrainHeights[1 * 512 + 1] = 50;
    SetTerrain(1, 1);
    Texel(4, 4) = 0x00ABCDEF;
    FloorPiece lit, far, plain;
    lit.Make(Sectors[0], {510.5f, 50.0f, 512.0f}, 0.0f, 300.0f, false);  // corner 0 1.5 away
    far.Make(Sectors[1], {509.0f, 50.0f, 512.0f}, 0.0f, 300.0f, false);  // corner 0 3 away
    plain.Make(Sectors[2], {510.5f, 50.0f, 512.0f}, 0.0f, 300.0f, false);
    Sectors[0].flags = Sectors[1].flags = kSectorTerrainLit;
    for (FloorPiece* p : {&lit, &far, &plain}) p->colors.assign(4, 0x11223300);
    lit.faces[0].flags = kFaceLightMarks | 0x1;
    far.faces[0].flags = kFaceLightMarks | kFacePortal;
    SectorCount = 3;

    RenderLightMap();
    // Texel (12, 20) sits in level cell (3, 5), four texels per cell, and its grey is the channel
    // mean (0x30 + 0x60 + 0x90) / 3 = 96.
    EXPECT_EQ(TerrainLightLevels[3 * 512 + 5], 96);
    // Corner 0 of lit is 1.5 from vertex (1, 1) and takes its texel. The others shown, far's at 3
    // units and plain's in a sector not marked terrain-lit, keep their colour moved down a byte.
    // The saved copies match.
    EXPECT_EQ(lit.colors[0], 0x00ABCDEFu);
    EXPECT_EQ(lit.colors[1], 0x00112233u);
    EXPECT_EQ(far.colors[0], 0x00112233u);
    EXPECT_EQ(plain.colors[0], 0x00112233u);  // not terrain-lit
    EXPECT_EQ(lit.saved[0], 0x00ABCDEFu);
    EXPECT_EQ(far.saved[3], 0x00112233u);
    // The light-marks flag is cleared on lit's face but kept on far's portal face.
    EXPECT_EQ(lit.faces[0].flags, 0x1u);
    EXPECT_EQ(far.faces[0].flags, kFaceLightMarks | kFacePortal);
}

TEST_F(TerrainTest, FilterLightMapSeamsAndBorders) {
    Texel(0, 511) = 0x00FF0000;
    Texel(0, 512) = 0x00000000;
    Texel(1024, 3) = 0xFE000002;
    Texel(1023, 3) = 0x02000000;
    for (int32_t r = 16; r < 48; ++r)
        for (int32_t c = 16; c < 48; ++c) Texel(r, c) = 0xFF000000;
    TerrainTypes[5 * 512 + 5] = kTerrainTypeBorder;
    TerrainTypes[10 * 512 + 10] = 3;

    FilterLightMap();
    // Texels across the seams at column 512 and row 1024 are averaged per byte: 0xFF / 2 = 0x7F,
    // and (0xFE + 0x02) / 2 = 0x80 in the top byte.
    EXPECT_EQ(Texel(0, 511), 0x007F0000u);
    EXPECT_EQ(Texel(0, 512), 0x007F0000u);
    EXPECT_EQ(Texel(1023, 3), 0x80000001u);
    EXPECT_EQ(Texel(1024, 3), 0x80000001u);

    // The border cell's type is reset to 0. Its texels 20 to 23, plus one texel of rim on each
    // side, are cleared, while texels just outside stay.
    EXPECT_EQ(TerrainTypes[5 * 512 + 5], 0);
    for (int32_t r = 19; r <= 24; ++r)
        for (int32_t c = 19; c <= 24; ++c) ASSERT_EQ(Texel(r, c), 0u) << r << "," << c;
    EXPECT_EQ(Texel(18, 19), 0xFF000000u);
    EXPECT_EQ(Texel(19, 25), 0xFF000000u);

    // Cell (10, 10) differs from all around it: its own rim and its neighbours' rims.
    EXPECT_EQ(Texel(41, 43), 0u);
    EXPECT_EQ(Texel(41, 44), 0u);
    EXPECT_EQ(Texel(40, 41), 0u);
    EXPECT_EQ(Texel(39, 39), 0u);
    EXPECT_EQ(Texel(41, 41), 0xFF000000u);
    EXPECT_EQ(Texel(41, 45), 0xFF000000u);
    EXPECT_EQ(Texel(38, 38), 0xFF000000u);
}

TEST_F(TerrainTest, BuildTerrainColorMapLightsTilesAndShowsWater) {
    std::vector<uint8_t> buffer(kTerrainColorBufferSize, 0);
    std::vector<uint16_t> tile(kTerrainTileBytes / 2, 0);
    uint8_t* const savedBuffer = TerrainColorBuffer;
    uint16_t* const savedTile = TerrainTextures[0];
    TerrainColorBuffer = buffer.data();
    TerrainTextures[0] = tile.data();

    SetTerrain(1, 2);
    tile[kTerrainTileLevel32 + 2 * 32 + 1] = (16 << 10) | (16 << 5) | 31;
    Texel(4 * 2 + 2, 4 * 1 + 2) = (128u << 16) | (0u << 8) | 255u;
    SetTerrain(4, 0, 5);  // a tile that was never loaded
    TerrainCellFlags[3] = kCellWater;  // marked water, no water body
    TerrainCellFlags[6] = kCellWater;
    WaterIndex[6] = 0;
    WaterBodyCount = 1;
    tile[kTerrainTileLevel32 + 6] = 0x1234;

    BuildTerrainColorMap();
    const uint16_t* image = reinterpret_cast<const uint16_t*>(buffer.data());
    // The tile's level-32 texel at (1, 2) is lit by the light-map texel over it, and 0x8000 is set
    // on top.
    EXPECT_EQ(image[2 * 512 + 1], 0x8000 | (16 << 10) | (1 << 5) | 31);
    // An unloaded tile and water with no water body both give a bare 0x8000.
    EXPECT_EQ(image[4], 0x8000);
    EXPECT_EQ(image[3], 0x8000);
    // Water with a body shows the tile value 0x1234 with 0x8000 added: 0x9234.
    EXPECT_EQ(image[6], 0x9234);

    TerrainColorBuffer = savedBuffer;
    TerrainTextures[0] = savedTile;
}

} // namespace

namespace {

TEST_F(TerrainTest, StampLightDarkensInsideTheGridOnly) {
    // Column -1 and row 512 lie off the 512-wide grid, so these calls change nothing.
    StampLight(-1, 0, 255);
    StampLight(0, 512, 255);
    TerrainColorMap[3 * 512 + 2] = 0xFF8040C0;
    StampLight(2, 3, 128);
    EXPECT_EQ(TerrainColorMap[3 * 512 + 2], 0x003F1F5Fu);  // channel x 127 / 255, top byte 0

    StampLightRadius(1024, 1024, 512, 255);
    EXPECT_EQ(TerrainColorMap[2 * 512 + 2], 0u);         // at the centre
    EXPECT_EQ(TerrainColorMap[2 * 512 + 3], 0x808080u);  // at the radius: no change
    EXPECT_EQ(TerrainColorMap[3 * 512 + 3], 0x808080u);  // beyond it
    StampLightRadius(0, 0, 1000, 255);                   // vertices before the grid skipped
    EXPECT_EQ(TerrainColorMap[0], 0u);
}

} // namespace
