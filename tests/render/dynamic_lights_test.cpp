// Dynamic lights on the terrain colour map and on sector corner colours: what one light of
// known colour and radius adds, what limits its reach, and that the next frame starts again
// from the neutral or loaded colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/dynamic_lights.h"
#include "render/dynamic_lights_local.h"
#include "render/scene_local.h"
#include "render/sector_fixture.h"
#include "render/visibility.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr uint32_t kLoaded = 0x00404040u;

// One floor quad of 512 x 512 at local y = 0 facing up, in one subsector, listed in group 1.
struct FloorPiece {
    test::PieceStore store;
    std::vector<std::array<uint32_t, 4>> saved;
    std::vector<std::array<float, 4>> spheres;
    std::vector<uint32_t> words;
    std::vector<uint16_t> faceList;

    void Fill(int index, const Vec3& origin) {
        test::AddQuad(store, {{{0, 0, 0}, {512, 0, 0}, {512, 0, 512}, {0, 0, 512}}}, {0, 1, 0}, 0, kLoaded);
        saved = {{kLoaded, kLoaded, kLoaded, kLoaded}};
        spheres = {{256, 0, 256, 362}};
        words = {0};
        faceList = {0};
        test::FillPiece(index, store, {0, 512, -64, 64, 0, 512}, 0);
        Sector& s = Sectors[index];
        s.box = {-256, 768, -320, 320, -256, 768};
        s.origin = origin;
        s.savedColors = reinterpret_cast<uint32_t(*)[4]>(saved.data());
        s.faceCenters = reinterpret_cast<float(*)[4]>(spheres.data());
        s.faceWords = words.data();
        s.subsectorCount = 1;
        s.subsectors[0].faceCount = 1;
        s.subsectors[0].faces = faceList.data();
        s.subsectors[0].box = {0, 512, -64, 64, 0, 512};
        s.groups[1].faceCount = 1;
        s.groups[1].faces = faceList.data();
    }
    uint32_t Corner(int k) const { return store.colours[0][size_t(k)]; }
};

class DynamicLightDrawing : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        test::ClearSectorRecords();
        ClearPlacedContent();
        std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), uint16_t(0));
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), uint16_t(0));
        std::fill(std::begin(TerrainColorMap), std::end(TerrainColorMap), kNeutralTerrainColour);
        std::fill(std::begin(SectorMarkers), std::end(SectorMarkers), kMarkerEmpty);
        std::fill(std::begin(MarkerHeights), std::end(MarkerHeights), uint16_t(0));  // read by CreateTMap
        std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
        TerrainLightBounds = TerrainLightBoundsRecord{};
        GroupLitSectors = GroupLitSectorList{};
        ClearDynamicLights();
        Camera = CameraRecord{};
        RenderVars.dynlights = 0;
        RenderVars.tnl = 0;
        RenderVars.view = 0;
    }
    static void AddLight(const Vec3& at, float radius, float r, float g, float b, int32_t sector = -1,
                         int32_t group = 0) {
        DynamicLight& l = DynamicLights.lights[DynamicLights.count++];
        l = DynamicLight{};
        l.colour[0] = r;
        l.colour[1] = g;
        l.colour[2] = b;
        l.position = at;
        l.radius = radius;
        l.sector = sector;
        l.precacheGroup = group;
    }
    static uint32_t Cell(int column, int row) { return TerrainColorMap[row * kTerrainGridSide + column]; }
};

// A light 1024 across over flat ground: full colour at its cell, half at 512 units, nothing
// at 1024; the next frame without it leaves the map neutral again.
TEST_F(DynamicLightDrawing, TerrainIsPaintedAroundTheLightAndRestoredTheNextFrame) {
    RenderVars.dynlights = 1;
    RenderVars.view = 32;
    Camera.position = {100.0f * 512, 500.0f, 100.0f * 512};
    AddLight({100.0f * 512, 0.0f, 100.0f * 512}, 1024.0f, 64.0f, 32.0f, -16.0f);
    ApplyDynamicLights();
    EXPECT_EQ(Cell(100, 100), 0x00C0A070u);
    EXPECT_EQ(Cell(101, 100), 0x00A09078u);
    EXPECT_EQ(Cell(100, 99), 0x00A09078u);
    EXPECT_EQ(Cell(102, 100), kNeutralTerrainColour);
    EXPECT_EQ(Cell(101, 101), 0x0092897Cu);  // 724 units away: f = 0.293
    EXPECT_EQ(TerrainLightBounds.minColumn, 98);
    EXPECT_EQ(TerrainLightBounds.maxColumn, 102);
    EXPECT_EQ(TerrainLightBounds.minRow, 98);
    EXPECT_EQ(TerrainLightBounds.maxRow, 102);

    ClearDynamicLights();
    ApplyDynamicLights();
    for (int row = 97; row <= 103; ++row)
        for (int column = 97; column <= 103; ++column)
            EXPECT_EQ(Cell(column, row), kNeutralTerrainColour) << column << "," << row;
    EXPECT_EQ(TerrainLightBounds.maxColumn, -1024);
}

TEST_F(DynamicLightDrawing, TerrainLightsStopAtTheGroundTheViewAndTheMapBorder) {
    RenderVars.dynlights = 1;
    RenderVars.view = 10;
    TerrainHeights[50 * kTerrainGridSide + 50] = 2000;
    TerrainHeights[50 * kTerrainGridSide + 51] = 2000;
    TerrainHeights[51 * kTerrainGridSide + 50] = 2000;
    TerrainHeights[51 * kTerrainGridSide + 51] = 2000;
    Camera.position = {50.0f * 512, 2500.0f, 50.0f * 512};
    // More than its radius under the ground.
    AddLight({50.0f * 512 + 10, 900.0f, 50.0f * 512 + 10}, 1000.0f, 100, 100, 100);
    // Beyond r.view (in three dimensions) from the camera.
    AddLight({50.0f * 512, 2000.0f + 11.0f * 512, 50.0f * 512}, 2000.0f, 100, 100, 100);
    ApplyDynamicLights();
    EXPECT_EQ(TerrainLightBounds.maxColumn, -1024);
    for (int row = 45; row <= 56; ++row)
        for (int column = 45; column <= 56; ++column) ASSERT_EQ(Cell(column, row), kNeutralTerrainColour);

    // Near the map corner only cells from 2 on are lit; two lights add up and saturate.
    ClearDynamicLights();
    Camera.position = {512.0f, 100.0f, 512.0f};
    AddLight({512.0f, 0.0f, 512.0f}, 3000.0f, 200, 200, 200);
    AddLight({512.0f, 0.0f, 512.0f}, 3000.0f, 200, 200, 200);
    ApplyDynamicLights();
    EXPECT_EQ(Cell(0, 0), kNeutralTerrainColour);
    EXPECT_EQ(Cell(1, 2), kNeutralTerrainColour);
    EXPECT_EQ(Cell(2, 2), 0x00FFFFFFu);
    EXPECT_EQ(TerrainLightBounds.minColumn, 2);
    EXPECT_EQ(TerrainLightBounds.minRow, 2);
}

// Light 100 units above corner 0 with radius 200: that corner gets half the colour, the
// others are out of reach.
TEST_F(DynamicLightDrawing, MeshLightingFollowsSidePortalAndSpotRules) {
    FloorPiece piece;
    piece.Fill(0, {0, 0, 0});
    Sector& s = Sectors[0];
    struct Case {
        const char* what;
        float y;
        Vec3 direction;
        uint32_t faceFlags, words;
        bool lit;
    } cases[] = {
        {"point light in front", 100, {0, 0, 0}, 0, 0, true},
        {"behind the face", -100, {0, 0, 0}, 0, 0, false},
        {"behind a face lit from both sides", -100, {0, 0, 0}, 0, 0x100, true},
        {"spot shining down on it", 100, {0, -1, 0}, 0, 0, true},
        {"spot shining away", 100, {0, 1, 0}, 0, 0, false},
        {"portal face", 100, {0, 0, 0}, kFacePortal, 0, false},
    };
    for (const Case& c : cases) {
        s.faces[0].flags = c.faceFlags;
        s.flags = 0;
        piece.words[0] = c.words;
        piece.store.colours[0] = {kLoaded, kLoaded, kLoaded, kLoaded};
        LightSectorMeshVertices(s, {0, c.y, 0}, c.direction, 200.0f, 200.0f, 100.0f, -50.0f);
        EXPECT_EQ(piece.Corner(0), c.lit ? 0x00A47227u : kLoaded) << c.what;
        EXPECT_EQ(piece.Corner(1), kLoaded) << c.what;
        EXPECT_EQ((s.faces[0].flags & 0x4000) != 0, c.lit) << c.what;
        EXPECT_EQ((s.flags & 0x400) != 0, c.lit) << c.what;
    }
    // Outside the subsector's box widened by the radius: not even looked at.
    piece.store.colours[0] = {kLoaded, kLoaded, kLoaded, kLoaded};
    s.faces[0].flags = 0;
    LightSectorMeshVertices(s, {-300, 10, 0}, {0, 0, 0}, 290.0f, 200, 200, 200);
    EXPECT_EQ(piece.Corner(0), kLoaded);
    // The group lighter reaches the same corner, portal or not, and saturates.
    s.faces[0].flags = kFacePortal;
    LightSectorGroupVertices(s, 1, {0, 100, 0}, 200.0f, 600.0f, 600.0f, 600.0f);
    EXPECT_EQ(piece.Corner(0), 0x00FFFFFFu);
    EXPECT_EQ(piece.Corner(2), kLoaded);
}

// The window pass lights a drawn piece only when the light lies inside its box; the next
// frame puts the loaded colours back; with r.tnl the pieces keep their loaded colours.
TEST_F(DynamicLightDrawing, DrawnPiecesInTheWindowAreLitAndRestored) {
    FloorPiece piece;
    piece.Fill(0, {1024, 0, 1024});
    SectorFiles.count = 1;
    SectorFiles.files[0] = SectorFileEntry{};
    SectorFiles.files[0].sectorCount = 1;
    SectorMarkers[4 * kMarkerGridSide + 4] = kMarkerFirstSectorFile;
    CreateTMap();
    ASSERT_EQ(MapSectorCellSlotCount(0, 0), 1);
    SectorDrawnFlags[0] = 1;
    RenderVars.dynlights = 1;
    RenderVars.view = 32;
    AddLight({1024, 100, 1024}, 200.0f, 200.0f, 100.0f, -50.0f);
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), 0x00A47227u);

    // A light outside the box reaches the face with its radius but does not light it.
    ClearDynamicLights();
    AddLight({1024 - 300, 10, 1024}, 400.0f, 200.0f, 100.0f, -50.0f);
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), kLoaded);
    EXPECT_EQ(Sectors[0].faces[0].flags & 0x4000, 0u);

    // Not drawn this frame, or r.tnl on: not lit.
    ClearDynamicLights();
    AddLight({1024, 100, 1024}, 200.0f, 200.0f, 100.0f, -50.0f);
    SectorDrawnFlags[0] = 0;
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), kLoaded);
    SectorDrawnFlags[0] = 1;
    RenderVars.tnl = 1;
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), kLoaded);
}

// A light bound to a group lights that piece wherever it lies, and the next frame restores
// it even though the piece is far outside the 5 x 5 cells around the camera.
TEST_F(DynamicLightDrawing, GroupLightsAreRestoredOutsideTheWindow) {
    FloorPiece piece;
    piece.Fill(0, {200000, 0, 200000});
    RenderVars.dynlights = 1;
    RenderVars.view = 32;
    Camera.position = {1000, 100, 1000};
    AddLight({200000, 100, 200000}, 200.0f, 200.0f, 100.0f, -50.0f, 0, 1);
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), 0x00A47227u);
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), 0x00A47227u) << "lit once a frame, never twice";
    ClearDynamicLights();
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), kLoaded);
    EXPECT_EQ(Sectors[0].flags & 0x400, 0u);

    // With r.dynlights off the restore still runs and nothing is added.
    AddLight({200000, 100, 200000}, 200.0f, 200.0f, 100.0f, -50.0f, 0, 1);
    ApplyDynamicLights();
    RenderVars.dynlights = 0;
    ApplyDynamicLights();
    EXPECT_EQ(piece.Corner(0), kLoaded);
}

} // namespace
