// Clean terrain layers and hand-made sector pieces for the terrain, locator and light
// tests. The pieces' arrays belong to the fixture and are detached before it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "world/placed_content_local.h"
#include "world/resource_list_local.h"
#include "world/sector_locator_local.h"
#include "world/world.h"

namespace test {

// One flat floor piece: a square from (0, floorY, 0) to (size, floorY, size) relative to
// its origin, one face (a quad, or a triangle over corners 0, 1, 2), one subsector and a
// raw box reaching from 1000 below to 1000 above the floor.
struct FloorPiece {
    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<uint32_t> faceWords;
    std::vector<uint16_t> faceList;
    std::vector<float> centers;           // 4 a face
    std::vector<uint32_t> colors, saved;  // 4 a face
    std::vector<int32_t> lightMapNumbers;
    std::vector<float> lightMapUvs;       // 8 a face

    void Make(Sector& s, Vec3 origin, float floorY, float size, bool triangle) {
        positions = {{0, floorY, 0}, {size, floorY, 0}, {size, floorY, size}, {0, floorY, size}};
        SectorFace f{};
        f.corners[0] = 0;
        f.corners[1] = 1;
        f.corners[2] = 2;
        f.corners[3] = triangle ? 2 : 3;
        f.normal = {0.0f, 1.0f, 0.0f};
        faces = {f};
        faceWords = {0};
        faceList = {0};
        centers = {size / 2, floorY, size / 2, size};
        colors.assign(4, 0);
        saved.assign(4, 0);
        lightMapNumbers = {0};
        lightMapUvs = {0, 1, 1, 0, 0, 0, 1, 1};
        std::memset(static_cast<void*>(&s), 0, sizeof(Sector));
        s.origin = origin;
        s.vertexCount = 4;
        s.faceCount = 1;
        s.positions = positions.data();
        s.faces = faces.data();
        s.faceWords = faceWords.data();
        s.faceCenters = reinterpret_cast<float(*)[4]>(centers.data());
        s.cornerColors = reinterpret_cast<uint32_t(*)[4]>(colors.data());
        s.savedColors = reinterpret_cast<uint32_t(*)[4]>(saved.data());
        s.lightMapNumbers = lightMapNumbers.data();
        s.lightMapUvs = reinterpret_cast<float(*)[8]>(lightMapUvs.data());
        s.rawBox = {-1.0f, size + 1.0f, floorY - 1000.0f, floorY + 1000.0f, -1.0f, size + 1.0f};
        s.subsectorCount = 1;
        s.subsectors[0].faceCount = 1;
        s.subsectors[0].faces = faceList.data();
        s.subsectors[0].box = s.rawBox;
    }
};

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        std::memset(TerrainHeights, 0, sizeof TerrainHeights);
        std::memset(TerrainTextureIndex, 0xFF, sizeof TerrainTextureIndex);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        std::memset(TerrainTypes, 0, sizeof TerrainTypes);
        std::memset(MarkerHeights, 0, sizeof MarkerHeights);
        std::memset(WaterIndex, kNoWaterBody, sizeof WaterIndex);
        std::memset(LightMap, 0, sizeof LightMap);
        for (uint32_t& c : TerrainColorMap) c = 0x808080;
        for (WaterBody& w : WaterBodies) w = WaterBody{};
        WaterBodyCount = 0;
        for (MapSectorCell& cell : MapSectorCells) cell.objectCount = 0;
        SectorFiles.count = 0;
        for (int i = 0; i < 4; ++i) std::memset(static_cast<void*>(&Sectors[i]), 0, sizeof(Sector));
        SectorCount = 0;
        SectorLocator.currentSector = nullptr;
        CameraLocation = CameraLocationRecord{};
        SectorLocator.viewMask = 0;
        RenderVars.hints = 0;
        ResetGfxId();
    }

    // Places Sectors[0 .. count - 1] as one sector file in map-sector cell (column, row).
    static void PlacePieces(int32_t count, int32_t column = 0, int32_t row = 0) {
        SectorCount = count;
        SectorFiles.count = 1;
        SectorFiles.files[0].firstSector = 0;
        SectorFiles.files[0].sectorCount = count;
        MapSectorCell& cell = MapSectorCells[row * kMapSectorGridSide + column];
        cell.objectCount = 1;
        cell.slots[0].kind = kSlotSectorFile;
        cell.slots[0].index = 0;
    }

    static void SetTerrain(int32_t cx, int32_t cz, uint16_t texture = 0) {
        TerrainTextureIndex[cz * kTerrainGridSide + cx] = texture;
    }
};

// The terrain fixture's reset of the world layers, for fixtures of other kinds.
struct WorldLayers : TerrainTest {
    using TerrainTest::Clear;
    void TestBody() override {}
};

} // namespace test
