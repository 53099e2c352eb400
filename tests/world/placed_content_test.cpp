/*
 * These tests cover placing an area's content in the world. Markers become sector-file slots in
 * the map sector cells and receive their heights. Water cells spread shores. Items, characters and
 * entities come from resource lists and sector pieces, filtered by game and skill mode. Birth
 * places are stored and chosen, entities follow their physics bodies between cells, and textures
 * report an average colour. Grids indexed z * 1024 + x (markers, cell flags) have twice the side
 * of the terrain and water grids (z * 512 + x). The Placement fixture registers birthplace,
 * medkit, grunt and crate before SaveStartupCounts. SetMode writes the game and skill modes into
 * two consecutive script float variables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "area_fixture.h"
#include "core/core.h"
#include "app/app.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/map_writer.h"
#include "world/birth_places.h"
#include "world/placed_content.h"
#include "world/placed_content_local.h"
#include "world/resource_list.h"
#include "world/resource_list_local.h"
#include "world/resource_tables.h"
#include "world/sector.h"
#include "world/terrain_height.h"
#include "world/terrain_layers.h"

namespace {

using test::AreaTest;

class Placement : public AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        AddItemType("birthplace");
        medkit = AddItemType("medkit");
        grunt = AddCharacterType("grunt");
        crate = AddEntityType("crate", "");
        SaveStartupCounts();
    }
    void SetMode(float gameMode, float skillMode) {
        ScriptFloatVars.values[EngineVarIndexes.gameMode] = gameMode;
        ScriptFloatVars.values[EngineVarIndexes.gameMode + 1] = skillMode;
    }
    int32_t medkit = 0, grunt = 0, crate = 0;
};

// Marker 300 at (x 10, z 20) names sector file 300 - 256 = 44. The slot is placed at 10 * 256 =
// 2560 and 20 * 256 = 5120 and keeps its marker height of 40 rather than the terrain's 77. Handled
// markers are cleared to kMarkerEmpty. The 65535 marker at (2, 2) takes the terrain height of
// half-grid cell (1, 1), which is 9.
TEST_F(Placement, MarkersBecomeSectorFileSlotsAndHeights) {
    SectorFiles.count = 45;  // file 44 exists, without pieces
    TerrainHeights[(20 / 2) * 512 + 10 / 2] = 77;
    SectorMarkers[20 * 1024 + 10] = 300;
    MarkerHeights[20 * 1024 + 10] = 40;
    SectorMarkers[1 * 1024 + 1] = 600;
    SectorMarkers[2 * 1024 + 2] = 65535;
    TerrainHeights[1 * 512 + 1] = 9;
    PlaceMarkers();
    const MapSectorCell& cell = MapSectorCells[0];
    ASSERT_EQ(cell.objectCount, 1);
    EXPECT_EQ(cell.slots[0].kind, kSlotSectorFile);
    EXPECT_EQ(cell.slots[0].index, 44);
    EXPECT_EQ(cell.slots[0].position.x, 2560.0f);
    EXPECT_EQ(cell.slots[0].position.y, 40.0f);
    EXPECT_EQ(cell.slots[0].position.z, 5120.0f);
    EXPECT_EQ(SectorMarkers[20 * 1024 + 10], kMarkerEmpty);
    EXPECT_EQ(SectorMarkers[1 * 1024 + 1], kMarkerEmpty);
    EXPECT_EQ(MarkerHeights[2 * 1024 + 2], 9);
    EXPECT_EQ(SectorFiles.files[44].origin.z, 5120.0f);
    // A marker naming a file that does not exist adds no slot.
    SectorMarkers[0] = 256 + 45;
    PlaceMarkers();
    EXPECT_EQ(MapSectorCells[0].objectCount, 1);
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"Marker names no sector file: 45"});
}

// The centre of marker cell (4, 4) is 4 * 256 + 128 = 1152. With kRscModelLowestGround the height
// is the lowest of the centre and four points at the model's radius. The terrain rises with x, so
// the point at x = 1152 - 512 wins.
TEST_F(Placement, ModelMarkerTakesTheLowestOfFiveHeights) {
    RscModelRecordCount = 1;
    RscModelRecords[0].flags = kRscModelLowestGround;
    RscModelRecords[0].radius = 512;
    // Marker cell (4, 4): centre (1152, 1152). Terrain rises with x, one corner dips.
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x) TerrainHeights[z * 512 + x] = static_cast<uint16_t>(100 + 10 * x);
    SectorMarkers[4 * 1024 + 4] = 0;
    PlaceMarkers();
    EXPECT_EQ(MarkerHeights[4 * 1024 + 4], GetLandHeightInt(1152.0f - 512.0f, 1152.0f));
    EXPECT_LT(MarkerHeights[4 * 1024 + 4], GetLandHeightInt(1152.0f, 1152.0f));
    RscModelRecordCount = 0;
    RscModelRecords[0] = RscModelRecord{};
}

// Cell 11, beside water and at the water level of 50, becomes shore. It takes water index 0 and is
// raised to 51. Cell 12 is not beside water and keeps index 255 and height 50.
TEST_F(Placement, ShoresTakeTheirWaterNeighbour) {
    WaterBodyCount = 1;
    WaterBodies[0].level = 50;
    TerrainCellFlags[10 * 1024 + 10] |= kCellWater;
    WaterIndex[10 * 512 + 10] = 0;
    TerrainHeights[10 * 512 + 11] = 50;
    TerrainHeights[10 * 512 + 12] = 50;
    MarkShores();
    EXPECT_TRUE(TerrainCellFlags[10 * 1024 + 11] & kCellShore);
    EXPECT_EQ(WaterIndex[10 * 512 + 11], 0);
    EXPECT_EQ(TerrainHeights[10 * 512 + 11], 51);
    EXPECT_FALSE(TerrainCellFlags[10 * 1024 + 12] & kCellShore);
    EXPECT_EQ(WaterIndex[10 * 512 + 12], 255);
    EXPECT_EQ(TerrainHeights[10 * 512 + 12], 50);
}

TEST_F(Placement, ReflectionReachWrapsAroundTheGrid) {
    RenderVars.waterreflectiontrace = 2;  // reach 1
    // The water cells sit on both sides of the grid edge, at 511, 0 and 1. (0, 0) is not free
    // because its neighbours wrap to column and row 511. (0, 1) is free.
    for (int z : {511, 0, 1})
        for (int x : {511, 0, 1}) TerrainCellFlags[z * 1024 + x] |= kCellWater;
    EXPECT_FALSE(IsCellFree(0, 0));
    EXPECT_TRUE(IsCellFree(0, 1));
    RenderVars.waterreflectiontrace = 0;
}

TEST_F(Placement, CellLimitsAndPointsOffTheGrid) {
    // 251 objects fill a cell, and the next one halts. Points at negative x, or at z = 262144
    // (sixteen cells of 16384), lie off the grid and each logs one error.
    for (int i = 0; i < 251; ++i) AddMapSectorObject(kSlotItem, 2, 100.0f, 10.0f, 100.0f, 65535, 0, 0, 0);
    EXPECT_EQ(MapSectorCells[0].objectCount, 251);
    EXPECT_HALT(AddMapSectorObject(kSlotItem, 2, 100.0f, 10.0f, 100.0f, 65535, 0, 0, 0),
                "Too many objects in map sector.");
    AddMapSectorObject(kSlotItem, 2, -1.0f, 0.0f, 5.0f, 65535, 0, 0, 0);
    AddMapSectorObject(kSlotItem, 2, 5.0f, 0.0f, 262144.0f, 65535, 0, 0, 0);
    EXPECT_EQ(ErrorLogLines().size(), 2u);
    // x / 16384 = 3 and z / 16384 = 2 give cell 3 + 16 * 2. The slot's current position starts
    // equal to its placed position.
    AddMapSectorObject(kSlotItem, 2, 16384.0f * 3 + 1, 0.0f, 16384.0f * 2 + 1, 65535, 0.5f, 4464, 3);
    const MapSectorSlot& slot = MapSectorCells[3 + 16 * 2].slots[0];
    EXPECT_EQ(slot.param1, 4464);
    EXPECT_EQ(slot.currentPosition.z, slot.position.z);
    // A type of 0 adds nothing; type 1 is a birth place.
    AddMapSectorObject(kSlotItem, 0, 200.0f, 0.0f, 200.0f, 65535, 0, 0, 0);
    AddMapSectorObject(kSlotItem, 1, 200.0f, 30.0f, 200.0f, 65535, 0, 0, 0);
    EXPECT_EQ(MapSectorCells[0].objectCount, 251);
    EXPECT_EQ(BirthPlaces.count, 1);
}

TEST_F(Placement, EntitiesLinkTheirVariableAndStayInTheirTable) {
    ExecuteCommandLine("float Crate_State", 0);
    const int32_t var = GetVarIndex("crate_state");
    ASSERT_NE(var, 0);
    // The variable name "$CRATE_state" loses its $ and is matched in lower case. The angle 45.7 is
    // stored as 45 degree units.
    EntityPlacement object{90, 45.7f, 0.0f, 12, "$CRATE_state", "medkit"};
    int32_t e = AddEntity(object, crate, 1000.0f, 5.0f, 2000.0f, 3);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(Entities[0].variable, var);
    EXPECT_EQ(Entities[0].itemType, medkit);
    EXPECT_EQ(Entities[0].id, 12);
    EXPECT_EQ(Entities[0].sector, 3);
    EXPECT_EQ(Entities[0].floorGroup, 0);  // the trace found another sector
    EXPECT_EQ(Entities[0].physicsObject, -1);
    EXPECT_FLOAT_EQ(Entities[0].angle2, 45.0f * kPlacementDegreeRadians);
    EXPECT_EQ(MapSectorCells[0].entities[0], 0);
    // An entity off the grid, or one added to a full table, returns -1 and logs an error. That
    // makes the two logged lines.
    EXPECT_EQ(AddEntity(object, crate, -5.0f, 0.0f, 0.0f, -1), -1);
    EntityCount = kMaxEntities;
    EXPECT_EQ(AddEntity(object, crate, 5.0f, 0.0f, 5.0f, -1), -1);
    EntityCount = 1;
    EXPECT_EQ(ErrorLogLines().size(), 2u);

    // The colour word is read only for live entries.
    Entities[0].color = 0x00123456u;
    Entities[1].color = 0x00ABCDEFu;
    uint32_t colour = 7;
    // Index 1 has a colour but lies past EntityCount, so it is refused like -1 and kMaxEntities.
    // On failure the output stays at 7.
    for (int32_t outside : {-1, 1, kMaxEntities}) EXPECT_FALSE(GetEntityColour(outside, colour)) << outside;
    EXPECT_EQ(colour, 7u);
    EXPECT_TRUE(GetEntityColour(0, colour));
    EXPECT_EQ(colour, 0x00123456u);

    // The renderer's view of the cell's entities: the listed one, nothing past the list or grid.
    MapEntityView view{};
    // The arguments are cell x, cell z and the position in the cell's entity list. List entry 1,
    // grid column 16 and entry -1 all lie outside.
    ASSERT_TRUE(FindMapCellEntity(0, 0, 0, view));
    EXPECT_EQ(view.type, crate);
    EXPECT_EQ(view.sector, 3);
    EXPECT_EQ(view.physicsObject, -1);
    EXPECT_EQ(view.position.x, 1000.0f);
    EXPECT_FLOAT_EQ(view.angle2, 45.0f * kPlacementDegreeRadians);
    EXPECT_FALSE(FindMapCellEntity(0, 0, 1, view));
    EXPECT_FALSE(FindMapCellEntity(16, 0, 0, view));
    EXPECT_FALSE(FindMapCellEntity(0, 0, -1, view));
}

TEST_F(Placement, BirthPlacesAndTheChoiceOfOne) {
    TerrainHeights[0] = TerrainHeights[1] = TerrainHeights[512] = TerrainHeights[513] = 20;
    AddBirthPlace(100.0f, 0.5f, 100.0f, 1.0f);
    AddBirthPlace(200.0f, -3.0f, 200.0f, 2.0f);
    AddBirthPlace(300.0f, 40.0f, 300.0f, 3.0f);
    // With terrain 20 under it, a place at y 0.5 is lifted to 22. y = -3 is kept as given.
    EXPECT_EQ(BirthPlaces.places[0].position[1], 22.0f);
    EXPECT_EQ(BirthPlaces.places[1].position[1], -3.0f);
    EXPECT_EQ(DebugVars.nextBirthPlace, 2);
    float position[3], yaw = 0;
    ChooseBirthPlace(position, yaw);
    ChooseBirthPlace(position, yaw);
    EXPECT_EQ(position[0], 300.0f);
    EXPECT_EQ(yaw, 3.0f);
    // A nextBirthPlace past the count falls back to place 0 and resets to 0.
    DebugVars.nextBirthPlace = 5;
    ChooseBirthPlace(position, yaw);
    EXPECT_EQ(position[0], 100.0f);
    EXPECT_EQ(DebugVars.nextBirthPlace, 0);
    // With no places, the chosen x is 131072 and "No birth place!" is logged.
    ClearBirthPlaces();
    ChooseBirthPlace(position, yaw);
    EXPECT_EQ(position[0], 131072.0f);
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"No birth place!"});
    // Adds past kMaxBirthPlaces are dropped.
    for (int i = 0; i < kMaxBirthPlaces + 1; ++i) AddBirthPlace(1.0f, 5.0f, 1.0f, 0.0f);
    EXPECT_EQ(BirthPlaces.count, kMaxBirthPlaces);
}

TEST_F(Placement, ResourceListItemsAndCharacters) {
    kdata::RscFileSpec rsc;
    rsc.tiles.push_back(std::vector<uint16_t>(128 * 128, 0x03E0));
    rsc.water.push_back({0, 100, 1.0f, 2.0f});
    rsc.items = {
        {"MEDKIT", 1000, 0.5f, 1000, 90, 5, 6},                  // grounded
        {"medkit", 1100, 1.0f, 1000, 0, 0, 0, 2},                // game mode 2: only with gamemode 1
        {"medkit", 1200, 1.0f, 1000, 0, 0, 0, 0, 5},             // skill mask 5: skill 0 or 2
        {"nothing", 1300, 1.0f, 1000},
        {"birthplace", 5000, 30.0f, 5000, 180},
    };
    rsc.characters = {
        {"grunt", 3000, 40, 3000, 0x0800, 90, 2, 7, 0, 0, 0, "grunt_handler"},
        {"grunt", 3500, 40, 3000, 0x1000, 0, 0, 8, 0, 0, 0, "no_such_handler"},
        {"ghost", 3600, 40, 3000, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    WriteArea("items", kdata::EmptyMap(), rsc);
    folder.Write("data/areas/items/scripts/items.cfg", "procedure grunt_handler()\n{\n}\n");
    SetMode(1.0f, 1.0f);
    Load("items");
    EXPECT_EQ(WaterBodyCount, 1);
    // Tile colour 0x03E0 has every green bit set (bits 5 to 9). Shifted up by 3, that gives 0xF8
    // in the green byte of the water colour.
    EXPECT_EQ(WaterBodies[0].color, 0x00F800u);
    EXPECT_EQ(WaterBodies[0].levelF, 100.0f);
    EXPECT_EQ(WaterBodies[0].bottom, -1048576.0f);
    const MapSectorCell& cell = MapSectorCells[0];
    // Mode 1 with skill 1 admits the game-mode-2 medkit and drops the skill-mask-5 one. The
    // birthplace item becomes a birth place, not a slot.
    ASSERT_EQ(cell.objectCount, 2);  // the grounded medkit and the game-mode one
    EXPECT_EQ(cell.slots[0].position.y, 0.0f);
    EXPECT_EQ(cell.slots[0].param1, 5);
    EXPECT_FLOAT_EQ(cell.slots[0].yaw, 90 * kPlacementDegreeRadians);
    EXPECT_EQ(cell.slots[1].position.x, 1100.0f);
    EXPECT_EQ(BirthPlaces.count, 1);
    EXPECT_EQ(MapItemList.count, 2);
    EXPECT_EQ(MapItemList.entries[1].slot, 1);

    // Ghost is unknown and adds no character. The second grunt keeps its handler name even though
    // no procedure of that name exists.
    ASSERT_EQ(CharacterCount, 2);
    EXPECT_NE(Characters[0].handlerProcedure, 0u);
    EXPECT_EQ(Characters[0].health, 65000.0f);
    EXPECT_NEAR(Characters[0].yaw, 270 * kPlacementDegreeRadians, 1e-5f);  // wrapped into [0, 2 pi)
    EXPECT_EQ(Characters[0].stateBits, kCharacterNotFiredYet);
    EXPECT_EQ(Characters[1].handlerProcedure, 0u);
    EXPECT_STREQ(Characters[1].handlerName, "no_such_handler");
    EXPECT_EQ(Characters[1].stateBits, 0x1000u | kCharacterNotFiredYet);
    EXPECT_EQ(ErrorLogLines(), (std::vector<std::string>{"Unknown item: nothing",
                                                           "Error: Procedure not found in dll: no_such_handler",
                                                           "Unknown item: ghost"}));
    // Mode 0 with skill 2 drops the game-mode-2 medkit and admits the skill-mask-5 one.
    SetMode(0.0f, 2.0f);
    Load("items");
    EXPECT_EQ(MapSectorCells[0].objectCount, 2);  // the grounded medkit and the skill-2 one
    EXPECT_EQ(MapSectorCells[0].slots[1].position.x, 1200.0f);
    SetMode(0.0f, 0.0f);
}

TEST_F(Placement, ItemViewsReadAndWriteTheListedSlots) {
    AddMapSectorObject(kSlotItem, static_cast<uint16_t>(medkit), 100, 10, 200, kNoSourceSector, 0, 5, 6);
    AddMapSectorObject(kSlotItem, static_cast<uint16_t>(medkit), 16384 + 300, 20, 32768 + 400,
                       kNoSourceSector, 0, 7, 8);
    BuildMapItemList();
    ASSERT_EQ(MapItemList.count, 2);
    struct Case {
        int32_t item;
        bool found;
        float view[kItemViewSize];
    };
    // A view holds param1, param2, x, y and z. Item 1 lies at (16684, 33168). An index outside the
    // list returns false and leaves the view untouched.
    for (const Case& c : {Case{0, true, {5, 6, 100, 10, 200}}, Case{1, true, {7, 8, 16684, 20, 33168}},
                          Case{2, false, {-1, -1, -1, -1, -1}}, Case{-1, false, {-1, -1, -1, -1, -1}}}) {
        float view[kItemViewSize] = {-1, -1, -1, -1, -1};
        EXPECT_EQ(GetItemView(c.item, view), c.found) << c.item;
        for (int k = 0; k < kItemViewSize; ++k) EXPECT_EQ(view[k], c.view[k]) << c.item << " D" << k;
    }
    // 9.7 is stored as 9, and 70000 as its 16-bit remainder, 4464.
    const float moved[kItemViewSize] = {9.7f, 70000, 1, 2, 3};
    EXPECT_TRUE(SetItemView(1, moved));
    const MapSectorSlot& slot = MapSectorCells[1 + 2 * kMapSectorGridSide].slots[0];
    EXPECT_EQ(slot.param1, 9);
    EXPECT_EQ(slot.param2, static_cast<uint16_t>(70000));
    EXPECT_EQ(slot.position.z, 3.0f);
    EXPECT_FALSE(SetItemView(2, moved));
}

TEST_F(Placement, TextureAverageColorReadsTheLastMip) {
    ExtTextureSlot& slot = ExtTextures[5];
    // The 2x2 level takes four texels, so the 1x1 last level is texel 4. Each 5-bit channel of
    // A1R5G5B5 is shifted left by 3 into its byte. Another format, or no image, gives 0x707070.
    uint16_t texels[4 + 1] = {0, 0, 0, 0, static_cast<uint16_t>((31 << 10) | (1 << 5) | 2)};
    slot.image.width = slot.image.height = 2;
    slot.image.bytesPerPixel = 2;
    slot.image.format = kFormatA1R5G5B5;
    slot.image.levelCount = 2;
    slot.image.pixels = reinterpret_cast<uint8_t*>(texels);
    EXPECT_EQ(TextureAverageColor(5), ((31u << 16) | (1u << 8) | 2u) << 3);
    slot.image.format = kFormatA4R4G4B4;
    EXPECT_EQ(TextureAverageColor(5), 0x707070u);
    slot.image = TextureImage{};
    EXPECT_EQ(TextureAverageColor(5), 0x707070u);
}

} // namespace

#include "tools/kdata/sector_writer.h"

namespace {

// The face takes four consecutive corners starting at first. Its flags come from
// kdata::CsfFaceFlags(7, 0, 0), which this test uses for water faces.
kdata::CsfFace WaterFace(uint32_t first) {
    kdata::CsfFace face;
    face.corners = {first, first + 1, first + 2, first + 3};
    face.flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(7, 0, 0));
    return face;
}

using SectorPlacement = test::AreaTest;

TEST_F(SectorPlacement, PiecesPlaceTheirObjectsAndWater) {
    AddItemType("birthplace");
    const int32_t medkit = AddItemType("medkit");
    AddCharacterType("grunt");
    AddEntityType("crate", "");
    SaveStartupCounts();
    kdata::CsfPiece piece;
    piece.name = "yard";
    piece.flags = 0x200;
    // Three water quads: levels 100.2 and 100.9 share a body, 300 makes another.
    for (float y : {100.2f, 100.9f, 300.0f})
        for (auto [x, z] : {std::pair{0.0f, 0.0f}, {512.0f, 0.0f}, {512.0f, 512.0f}, {0.0f, 512.0f}})
            piece.vertices.push_back({x, y, z});
    for (uint32_t f = 0; f < 3; ++f) piece.faces.push_back(WaterFace(4 * f));
    kdata::CsfObject item;
    item.type = "MedKit";
    item.position = {10, 5, 20};
    item.param1 = 3;
    kdata::CsfObject entity;
    entity.type = "crate";
    entity.text = "$Yard_Var";
    kdata::CsfObject character;
    character.type = "grunt";
    character.text = "yard_handler";
    kdata::CsfObject unknown;
    unknown.type = "thing";
    kdata::CsfObject excluded = item;
    excluded.gameMode = 3;
    piece.objects = {item, entity, character, unknown, excluded};
    kdata::CsfFile csf;
    csf.pieces.push_back(piece);

    kdata::MapFileSpec map = kdata::EmptyMap();
    // Layer 3 value 256 at cell (4, 4) places sector file 0 at (1024, 1024). Layer 7 gives it
    // height 1000, which becomes the sector's origin y.
    kdata::SetLayer16(map, 3, 4 * 1024 + 4, 256);   // file 0 at (1024, h, 1024)
    kdata::SetLayer16(map, 7, 4 * 1024 + 4, 1000);  // its marker height
    kdata::RscFileSpec rsc;
    rsc.sectors = {"yard"};
    rsc.water.push_back({0, 1300, 0, 0});  // the piece's second level already has a body
    WriteArea("yard", map, rsc);
    folder.Write("data/areas/yard/sectors/yard.csf", kdata::WriteCsfFile(csf));
    folder.Write("data/areas/yard/scripts/vars.cfg", "float yard_var\n");
    folder.Write("data/areas/yard/scripts/yard.cfg", "procedure yard_handler()\n{\n}\n");
    Load("yard");

    ASSERT_EQ(SectorCount, 1);
    EXPECT_EQ(Sectors[0].origin.y, 1000.0f);
    const MapSectorCell& cell = MapSectorCells[0];
    ASSERT_EQ(cell.objectCount, 2);
    EXPECT_EQ(cell.slots[0].kind, kSlotSectorFile);
    EXPECT_EQ(cell.slots[1].index, medkit);
    EXPECT_EQ(cell.slots[1].sourceSector, 0);
    // Piece objects are offsets from the sector origin: 1024 + 10 = 1034. The excluded copy's game
    // mode 3 and the unknown "thing" give no slot.
    EXPECT_EQ(cell.slots[1].position.x, 1034.0f);
    ASSERT_EQ(EntityCount, 1);
    EXPECT_EQ(Entities[0].variable, GetVarIndex("yard_var"));
    ASSERT_EQ(CharacterCount, 1);
    EXPECT_NE(Characters[0].handlerProcedure, 0u);
    EXPECT_TRUE(TerrainCellFlags[4 * 1024 + 4] & kCellUnderSector);
    EXPECT_EQ(ErrorLogLines(), std::vector<std::string>{"Error: Unknown item: thing"});
    // Offset by the origin, levels 100.2 and 100.9 give 1100.2 and 1100.9, both stored as level
    // 1100, one new body with colour 0x707070. 300 gives 1300, which reuses the resource list's
    // body 0.
    ASSERT_EQ(WaterBodyCount, 2);
    EXPECT_EQ(WaterBodies[1].level, 1100);
    EXPECT_EQ(WaterBodies[1].color, 0x707070u);
    EXPECT_EQ(WaterIndex[2 * 512 + 2], 0);  // the last face over these cells is the level-1300 body
}

} // namespace

// Removing body 3 sets its entity to -1 and moves every higher body number down by one (4 to 3, 7
// to 6). Lower numbers and -1 stay.
TEST(EntityBodies, ARemovedBodyIsForgottenAndLaterBodiesMoveDown) {
    const int32_t before[] = {-1, 0, 2, 3, 4, 7};
    const int32_t after[] = {-1, 0, 2, -1, 3, 6};  // body 3 removed
    EntityCount = 6;
    for (int i = 0; i < 6; ++i) Entities[i].physicsObject = before[i];
    RenumberEntityBodies(3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Entities[i].physicsObject, after[i]) << i;
    EntityCount = 0;
}

// Grid linking: a body's entity is found only near the camera, takes the body's floor, and
// moves to the cell its body has reached; a full or off-grid target keeps it where it was.
TEST(EntityBodies, AnEntityFollowsItsBodyIntoAnotherCell) {
    std::memset(MapSectorCells, 0, sizeof MapSectorCells);
    EntityCount = 3;
    const int32_t bodies[] = {-1, 5, 6};
    for (int i = 0; i < 3; ++i) Entities[i].physicsObject = bodies[i];
    // Cell (1, 1) lists entities 0, 1, 2; cell (14, 14) is far from the camera.
    MapSectorCell& home = MapSectorCells[1 + 16 * 1];
    home.entityCount = 3;
    home.entities[0] = 0;
    home.entities[1] = 1;
    home.entities[2] = 2;
    const float cellSize = 16384.0f;
    int32_t cell = 0;
    // The camera cell is (1, 1), so the entity is found there and cell is set to 1 + 16 * 1 = 17.
    // A camera 3.9 cells along is still within two cells of the entity, but one 4.1 cells along is
    // not. An unknown body, or a NaN position, returns -1.
    EXPECT_EQ(FindBodyEntity(5, 1.5f * cellSize, 1.5f * cellSize, cell), 1);
    EXPECT_EQ(cell, 17);
    EXPECT_EQ(FindBodyEntity(5, 3.9f * cellSize, 1.5f * cellSize, cell), 1);  // two cells away
    EXPECT_EQ(FindBodyEntity(5, 4.1f * cellSize, 1.5f * cellSize, cell), -1);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(FindBodyEntity(9, 1.5f * cellSize, 1.5f * cellSize, cell), -1);
    EXPECT_EQ(FindBodyEntity(5, std::nanf(""), 0.0f, cell), -1);
    // Far outside the world (a stereo shot's separation, a script's position): no cell is near,
    // and the cell numbers around such a camera stay in range.
    const float far[][2] = {{1e26f, 1e26f}, {-1e26f, 1.5f * cellSize}, {3e9f, -3e9f}, {1.5f * cellSize, -2.5e9f}};
    for (const auto& at : far) {
        EXPECT_EQ(FindBodyEntity(5, at[0], at[1], cell), -1) << at[0] << " " << at[1];
        EXPECT_EQ(cell, -1);
    }

    // Staying in its cell: only the floor changes.
    EXPECT_TRUE(RelinkBodyEntity(1, 17, {1.5f * cellSize, 0.0f, 1.2f * cellSize}, 4, 9));
    EXPECT_EQ(Entities[1].sector, 4);
    EXPECT_EQ(Entities[1].floorGroup, 9);
    EXPECT_EQ(home.entityCount, 3);
    // Into cell (2, 1): the old list's last entry fills the gap.
    EXPECT_TRUE(RelinkBodyEntity(1, 17, {2.5f * cellSize, 0.0f, 1.2f * cellSize}, -1, 0));
    ASSERT_EQ(home.entityCount, 2);
    EXPECT_EQ(home.entities[0], 0);
    EXPECT_EQ(home.entities[1], 2);
    ASSERT_EQ(MapSectorCells[18].entityCount, 1);
    EXPECT_EQ(MapSectorCells[18].entities[0], 1);
    EXPECT_EQ(Entities[1].sector, -1);
    // Off the grid, or into a full cell: it stays listed where it was.
    EXPECT_FALSE(RelinkBodyEntity(2, 17, {-10.0f, 0.0f, 1.2f * cellSize}, 0, 0));
    // A cell holding kMapSectorSlotLimit entities is full.
    MapSectorCells[19].entityCount = kMapSectorSlotLimit;
    EXPECT_FALSE(RelinkBodyEntity(2, 17, {3.5f * cellSize, 0.0f, 1.2f * cellSize}, 0, 0));
    EXPECT_EQ(home.entityCount, 2);
    // Entity 7 lies past EntityCount and is refused.
    EXPECT_FALSE(RelinkBodyEntity(7, 17, {0.0f, 0.0f, 0.0f}, 0, 0));  // no such entity
    std::memset(MapSectorCells, 0, sizeof MapSectorCells);
    EntityCount = 0;
}
