/*
 * Tests the area loader and the helpers it runs on: the PackBits layer unpacker and the writer's
 * packer, the map light colour, map and resource list reading and their halts on short or
 * oversized input, the terrain tile atlas, the order of the load phases and loading-screen
 * presents, and that reload, release and game reset leave the global tables as they were. Fixture
 * tests write files with the kdata writers into the fixture's folder, call the loader and then
 * read the globals it fills. Because those tables are process-wide, several tests end with
 * ResetGame or a release call so the next test starts from empty tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/area_fixture.h"
#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/map_writer.h"
#include "world/world.h"
#include "app/area.h"
#include "render/render_fixture.h"

namespace {

using test::AreaTest;

// Decodes a stream into `cells` 16-bit units. The table is prefilled with 0xEEEE, so a cell the
// stream never reached shows up as untouched.
std::vector<uint16_t> Unpack16(const std::vector<uint8_t>& stream, uint32_t cells) {
    std::vector<uint16_t> out(cells, 0xEEEE);
    UnpackLayer(stream.data(), stream.size(), 2, out.data(), cells);
    return out;
}

TEST(PackBits, ControlBytesRunsAndLiterals) {
    // 0x80 consumes itself; 0x81 repeats one unit 128 times; 0x01 copies two units.
    std::vector<uint8_t> stream = {0x80, 0x81, 7, 0, 0x01, 1, 0, 2, 0};
    // 131 cells ask for one more than the stream yields (128 + 2), so out[130] shows that the
    // decoder leaves cells past the stream alone. Units are little-endian: bytes 7, 0 read as 7.
    std::vector<uint16_t> out = Unpack16(stream, 131);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(out[i], 7) << i;
    EXPECT_EQ(out[128], 1);
    EXPECT_EQ(out[129], 2);
    EXPECT_EQ(out[130], 0xEEEE);
}

TEST(PackBits, RunsOfWideUnitsKeepTheirByteOrderAndStopAtTheTableEnd) {
    // 0x9F repeats one 4-byte unit 98 times; the table holds 70 cells and a guard cell.
    const std::vector<uint8_t> stream = {0x9F, 1, 2, 3, 4, 0x00, 9, 9, 9, 9};
    std::vector<uint32_t> out(71, 0xEEEEEEEEu);
    // 71 cells are allocated but only 70 are offered. The 98-unit run is cut at 70, the literal of
    // 9s after it is never written, and out[70] is the guard.
    UnpackLayer(stream.data(), stream.size(), 4, out.data(), 70);
    for (int i = 0; i < 70; ++i) ASSERT_EQ(out[i], 0x04030201u) << i;
    EXPECT_EQ(out[70], 0xEEEEEEEEu);
    // Runs after a literal of odd length land where the literal ended.
    const std::vector<uint8_t> mixed = {0x00, 7, 0xFD, 8, 0xFE, 5};  // 7, 8 x 4, 5 x 3
    std::vector<uint8_t> bytes(9, 0xEE);
    // 8 cells offered in a 9-byte buffer: 1 + 4 + 3 fills them exactly, and the ninth byte is the
    // guard.
    UnpackLayer(mixed.data(), mixed.size(), 1, bytes.data(), 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 8, 8, 8, 8, 5, 5, 5, 0xEE}));
}

TEST(PackBits, NeverReadsPastTheSourceOrWritesPastTheTable) {
    // Each stream is an exact-size heap block, so the sanitizer sees any over-read.
    const std::vector<std::vector<uint8_t>> streams = {
        {0x7F, 1, 0, 2},  // literal of 128 units with two bytes left
        {0xFF},           // run without its unit
        {0xFF, 5},        // run with half a unit
        {0x03, 9, 0, 9},  // literal cut inside
    };
    for (const auto& s : streams) {
        auto* source = new uint8_t[s.size()];
        std::memcpy(source, s.data(), s.size());
        std::vector<uint16_t> out(4, 0xEEEE);
        // Every stream ends before the bytes its control byte announces, and the expected result
        // for each is 1.
        EXPECT_EQ(UnpackLayer(source, s.size(), 2, out.data(), 4), 1);
        delete[] source;
    }
    std::vector<uint16_t> small(3, 0);
    std::vector<uint8_t> longRun = {0x81, 4, 0};
    // 0x81 asks for 128 units but the table takes 2. small[2] lies outside the table and must stay
    // 0.
    UnpackLayer(longRun.data(), longRun.size(), 2, small.data(), 2);
    EXPECT_EQ(small[2], 0);  // stopped when the table was full
}

TEST(PackBits, WriterRoundTripsEveryUnitSize) {
    for (uint32_t unit : {1u, 2u, 4u}) {
        std::vector<uint8_t> raw(4000 * unit);
        // Bytes in every third 300-byte block are the constant 5, which packs as runs. The other
        // blocks vary (i * 7), which packs as literals. Both paths are exercised and the output
        // still shrinks.
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i / 300) % 3 ? i * 7 : 5);
        std::vector<uint8_t> packed = kdata::PackBits(raw.data(), raw.size(), unit);
        EXPECT_LT(packed.size(), raw.size());
        std::vector<uint8_t> back(raw.size(), 0);
        // `back` has exactly 4000 cells of `unit` bytes, so a full round trip matches `raw` byte
        // for byte.
        UnpackLayer(packed.data(), packed.size(), unit, back.data(), 4000);
        EXPECT_EQ(back, raw) << unit;
    }
}

TEST(MapLightColor, ChannelsAndGrey) {
    // Two packed colours, a factor, the expected channels and the expected grey. The expected
    // values are written as one term from each colour: red 127 from 0xFF plus 16 from 0x20. Grey
    // is their integer mean, (143 + 96 + 48) / 3 = 95.
    struct Case { uint32_t a, b; int32_t factor; int32_t r, g, bl, grey; };
    const Case cases[] = {
        {0xFF8000, 0x204060, 255, 127 + 16, 64 + 32, 0 + 48, (143 + 96 + 48) / 3},
        {0xFFFFFF, 0xFFFFFF, 512, 255, 255, 255, 255},   // capped at 255
        {0xFFFFFF, 0x000000, -255, 0, 0, 0, 0},          // never negative
    };
    for (const Case& c : cases) {
        // The result goes into the global MapLightColor, which is read back for each case.
        ComputeMapLightColor(c.a, c.b, c.factor);
        EXPECT_EQ(MapLightColor.r, c.r);
        EXPECT_EQ(MapLightColor.g, c.g);
        EXPECT_EQ(MapLightColor.b, c.bl);
        EXPECT_EQ(MapLightColor.grey, c.grey);
    }
}

TEST_F(AreaTest, MapFileRoundTripsRawAndPackedLayers) {
    kdata::MapFileSpec map = kdata::EmptyMap();
    map.version = 0x04FFFFFF;  // only the top byte is examined
    // Every 97th cell of layer 0 is set, a sparse pattern that the packed layer must place
    // exactly.
    for (uint32_t i = 0; i < 512 * 512; i += 97) kdata::SetLayer16(map, 0, i, uint16_t(i % 4000));
    // Row 20, column 10 of a 1024-wide layer. It is read back through SectorMarkers at the same
    // index.
    kdata::SetLayer16(map, 3, 20 * 1024 + 10, 300);
    // A raw layer whose bytes look like PackBits control bytes is copied as it is.
    map.packed[2] = false;
    // Each byte is 0x80 to 0x82, which PackBits would read as control bytes. Only the raw flag
    // keeps them literal.
    for (size_t i = 0; i < map.layers[2].size(); ++i) map.layers[2][i] = uint8_t(0x80 + i % 3);
    // Layer 5 holds four-byte cells, so a fill of 0x11 reads back as 0x11111111 in the last
    // LightMap entry.
    map.layers[5].assign(map.layers[5].size(), 0x11);
    folder.Write("a.map", kdata::MapFile(map));
    ReadMapFile("a.map");
    EXPECT_EQ(std::memcmp(TerrainHeights, map.layers[0].data(), sizeof TerrainHeights), 0);
    EXPECT_EQ(std::memcmp(TerrainTypes, map.layers[2].data(), sizeof TerrainTypes), 0);
    EXPECT_EQ(SectorMarkers[20 * 1024 + 10], 300);
    EXPECT_EQ(LightMap[2048 * 2048 - 1], 0x11111111u);
    EXPECT_EQ(WaterIndex[5], 255);
    EXPECT_EQ(TerrainColorMap[1234], 0x808080u);
}

TEST_F(AreaTest, MalformedMapFilesHalt) {
    kdata::MapFileSpec map = kdata::EmptyMap();
    std::vector<uint8_t> good = kdata::MapFile(map);
    // The top byte 0x05 differs from the 0x04 accepted above, so this file must be refused.
    map.version = 0x05000000;
    folder.Write("v.map", kdata::MapFile(map));
    EXPECT_HALT(ReadMapFile("v.map"), "Incorrect file version.");
    EXPECT_HALT(ReadMapFile("none.map"), "Error opening map file.");
    // The cuts fall inside the header words (2, 19, 22), halfway through, and one byte short of
    // the end.
    for (size_t cut : {size_t(2), size_t(19), size_t(22), good.size() / 2, good.size() - 1}) {
        folder.Write("s.map", std::vector<uint8_t>(good.begin(), good.begin() + cut));
        EXPECT_HALT(ReadMapFile("s.map"), "Error reading map file.");
    }
    // A stored size beyond the file.
    std::vector<uint8_t> big = good;
    // Bytes 20 to 23 read little-endian as 0x00FFFFFF, a stored size far beyond the file's length.
    big[20] = 0xFF, big[21] = 0xFF, big[22] = 0xFF, big[23] = 0x00;
    folder.Write("b.map", big);
    EXPECT_HALT(ReadMapFile("b.map"), "Error reading map file.");
}

TEST(TerrainAtlas, MirroredBorder) {
    // Negative coordinates mirror about 0 (-9 gives 9). Coordinates past 127 mirror about 127 (128
    // gives 126, 136 gives 118). Coordinates from 0 to 127 pass through unchanged.
    const int32_t cases[][2] = {{-9, 9}, {0, 0}, {127, 127}, {128, 126}, {136, 118}, {-1, 1}};
    for (const auto& c : cases) EXPECT_EQ(MirrorTileCoordinate(c[0]), c[1]) << c[0];
}

kdata::RscFileSpec TwoTiles() {
    kdata::RscFileSpec rsc;
    rsc.tiles.push_back(std::vector<uint16_t>(128 * 128, 0));          // transparent
    // 0x7C00 | 1 is full red plus one step of blue in a 15-bit texel. Texel 0 is overwritten with
    // 1 so a near-black texel is also checked.
    rsc.tiles.push_back(std::vector<uint16_t>(128 * 128, 0x7C00 | 1));  // red + a little blue
    rsc.tiles[1][0] = 1;
    rsc.materials = {11, 22};
    return rsc;
}

TEST_F(AreaTest, TerrainTilesKeepTransparencyAndSetTopBits) {
    folder.Write("a.rsc", kdata::RscFile(TwoTiles()));
    ResourceListFile file;
    OpenResourceList(file, "a.rsc");
    ReadTerrainTextureSection(file);
    EXPECT_EQ(TerrainTextureCount, 2);
    EXPECT_EQ(TerrainTextureMaterials[1], 22u);
    EXPECT_EQ(TerrainTextures[0][5], 0);
    // A nonzero texel gains the top bit: 1 becomes 0x8001 and 0x7C01 becomes 0xFC01. An all-zero
    // texel of tile 0 keeps 0.
    EXPECT_EQ(TerrainTextures[1][0], 0x8001);
    EXPECT_EQ(TerrainTextures[1][1], 0xFC01);
    EXPECT_EQ(TerrainTextureAverageColor(0), 0u);
    EXPECT_EQ(TerrainTextureAverageColor(1) >> 16, 247u);
    // Tile 1 lies at column 146 of the atlas, its texel (0, 0) behind a 9-texel border.
    EXPECT_EQ(TerrainAtlas[9 * 2048 + 146 + 9], 0x8001);
    // Tile 0 starts at column 0, so its first texel behind the border is transparent 0.
    EXPECT_EQ(TerrainAtlas[9 * 2048 + 9], 0);
    ReleaseTerrainTextures();
}

TEST_F(AreaTest, ResourceListCountsAboveTheirTablesHalt) {
    {
        kdata::RscFileSpec rsc;
        // 127 one-texel tiles are enough to exceed the terrain texture table.
        rsc.tiles.assign(127, std::vector<uint16_t>(1, 0));
        folder.Write("t.rsc", kdata::RscFile(rsc));
        ResourceListFile file;
        OpenResourceList(file, "t.rsc");
        EXPECT_HALT(ReadTerrainTextureSection(file), "Too many terrain textures!");
    }
    struct Case { size_t offset; const char* text; };
    // Header words; the empty sections follow at 16 (ambients), 20, 24, 28, 32.
    kdata::RscFileSpec empty;
    std::vector<uint8_t> bytes = kdata::RscFile(empty);
    const Case cases[] = {{8, "Too many models in resource file."},
                          {16, "Too many ambients in resource file."},
                          {20, "Too many random sounds in resource file."},
                          {24, "Too many water bodies in resource file."}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = bytes;
        // Each patched count is above the table its section fills, as the halt texts name.
        const uint32_t count = c.offset == 8 ? 256 : c.offset == 24 ? 251 : 257;
        std::memcpy(&b[c.offset], &count, 4);
        folder.Write("c.rsc", b);
        ResourceListFile file;
        OpenResourceList(file, "c.rsc");
        ReadTerrainTextureSection(file);
        // The sections are read in file order. The earlier empty sections pass, so the halt comes
        // from the section whose count was patched.
        auto rest = [&] {
            ReadModelSection(file);
            ReadSectorSection(file, "", nullptr);
            ReadAmbientSection(file);
            ReadRandomSoundSection(file);
            ReadWaterSection(file);
        };
        EXPECT_HALT(rest(), c.text);
    }
}

TEST_F(AreaTest, ShortResourceListsHaltAtEveryCut) {
    AddItemType("birthplace");
    AddItemType("medkit");
    AddCharacterType("grunt");
    kdata::RscFileSpec rsc = TwoTiles();
    rsc.water.push_back({1, 100, 1.0f, 2.0f});
    rsc.items.push_back({"medkit", 1000, 50, 1000});
    rsc.characters.push_back({"grunt", 2000, 50, 2000, 0, 0, 0, 0, 0, 0, 0, ""});
    std::vector<uint8_t> good = kdata::RscFile(rsc);
    const std::string path = "data/areas/cut/cut.rsc";
    WriteArea("cut", kdata::EmptyMap(), rsc);
    // Cuts at 3 and 15 fall in the header. 16 + 32768 falls inside tile 0 (128 * 128 * 2 bytes).
    // The cuts near the end fall inside the water, item and character records.
    for (size_t cut : {size_t(3), size_t(15), size_t(16 + 32768), good.size() - 140, good.size() - 129,
                       good.size() - 1}) {
        folder.Write(path, std::vector<uint8_t>(good.begin(), good.begin() + cut));
        SCOPED_TRACE(cut);
        EXPECT_HALT(Load("cut"), "Error reading resource file data\\areas\\cut\\cut.rsc.");
        // The failed load leaves partly filled tables, so they are emptied before the next cut is
        // tried.
        ResetGame();
    }
    folder.Write(path, good);
    Load("cut");
    EXPECT_EQ(WaterBodyCount, 1);
    EXPECT_EQ(MapItemList.count, 1);
}

TEST_F(AreaTest, LoadRunsItsPhasesInOrder) {
    WriteArea("demo", kdata::EmptyMap(), TwoTiles());
    folder.Write("data/areas/demo/scripts/startup.cfg", "float area_started\n");
    Load("demo");
    const std::vector<std::string> expected = {
        "ResetGame();", "Releasing resources...", "Releasing resources... ok", "Loading level .dll's:",
        "Loading .map:", " Done.", "Loading textures:", " Done.", "Loading models:", " Done.",
        "Finishing with .res...", "loading ambients...", "ambients cnt = 0...", "random sounds...",
        "loading water...", "...Done.", "Link sectors().", "Create GGruops().", "RenderLightMap();",
        "CreateTMap().", "Setup in sector entities.", "Setup in sector water.", "Precash emitters().",
        "UpdateWayPointsPosition().", "Setup items.", "Post load rendering:", "RefreshPortalLinks();",
        "PreCalcSectorsAI();", "Link_Actions();", "Link_SectorAmbients();", "LinkWaypoints();",
        "Create_GFX_VTL();"};
    std::vector<std::string> log = RenderLogLines();
    // Other log lines may come between the expected ones. Each expected line must appear after the
    // previous match.
    size_t at = 0;
    for (const std::string& line : expected) {
        while (at < log.size() && log[at] != line) ++at;
        ASSERT_LT(at, log.size()) << "missing or out of order: " << line;
        ++at;
    }
    EXPECT_NE(GetVarIndex("area_started"), 0);
}

// The loader presents its loading screen eight times, however many sector files the area
// has, so the dots fill as the load ends and not before.
TEST_F(AreaTest, TheLoaderPresentsItsLoadingScreenEightTimes) {
    for (const int files : {0, 1, 5}) {
        SCOPED_TRACE(files);
        kdata::RscFileSpec rsc = TwoTiles();
        // The sector files are named in the resource list but never written, so the present count
        // cannot depend on them loading.
        for (int i = 0; i < files; ++i) rsc.sectors.push_back("piece" + std::to_string(i));  // none on disk
        WriteArea("demo", kdata::EmptyMap(), rsc);
        const gfx::DriverFactory previous = test::UseRecordingRenderer(folder);
        StartRenderer();
        RunFlags.needRVM = 0;  // no device restore pending, whatever ran before
        BeginLoadingScreen("demo");
        // Calls recorded while the loading screen began are dropped, so only the load's own
        // presents are counted.
        gfx::Recording().calls.clear();
        Load("demo");
        EXPECT_EQ(gfx::Recording().Count("Present"), 8u);
        test::StopRecordingRenderer(previous);
        ResetGame();
    }
}

TEST_F(AreaTest, ReleaseAndReloadLeaveTheTablesAsStartUpLeftThem) {
    WriteArea("demo", kdata::EmptyMap(), TwoTiles());
    folder.Write("data/areas/demo/scripts/vars.cfg", "float area_var\nstring area_text\n");
    folder.Write("data/areas/demo/scripts/demo.cfg",
                 "procedure area_proc()\n{\narea_var = area_var + 1\n}\n"
                 "action door(hall:door)\n{\n{\ntime 1\n}\n}\n");
    // The counts and fills before any load are the baseline that the release must restore.
    const int32_t floats = ScriptFloatVars.count, strings = ScriptStringVars.count;
    const int32_t procedures = Procedures.count;
    const uint32_t fill = ScriptStringBuffer.fill;
    const uint32_t memory = MemoryInUse(EngineMemory);

    Load("demo");
    EXPECT_EQ(ScriptFloatVars.count, floats + 1);
    EXPECT_EQ(Procedures.count, procedures + 1);
    const uint32_t loadedFill = ScriptStringBuffer.fill;
    const uint32_t loadedMemory = MemoryInUse(EngineMemory);
    EXPECT_GT(loadedMemory, memory);  // the tiles

    // Loading the same area again must replace the first load's variables, procedure, strings and
    // memory rather than add to them.
    Load("demo");
    EXPECT_EQ(ScriptFloatVars.count, floats + 1);
    EXPECT_EQ(ScriptStringVars.count, strings + 1);
    EXPECT_EQ(Procedures.count, procedures + 1);
    EXPECT_EQ(ScriptStringBuffer.fill, loadedFill);
    EXPECT_EQ(MemoryInUse(EngineMemory), loadedMemory);

    // Releasing must return every table and the engine memory to the baseline, and leave no
    // actions.
    ReleaseResources();
    EXPECT_EQ(ScriptFloatVars.count, floats);
    EXPECT_EQ(ScriptStringVars.count, strings);
    EXPECT_EQ(Procedures.count, procedures);
    EXPECT_EQ(ScriptStringBuffer.fill, fill);
    EXPECT_EQ(Actions.count, 0);
    EXPECT_EQ(MemoryInUse(EngineMemory), memory);
}

TEST_F(AreaTest, GameResetEmptiesThePerAreaTables) {
    const int32_t spark = AddGfxObjectType("spark");
    GfxObject object{};
    object.type = static_cast<uint16_t>(spark);
    ASSERT_GE(AddGfxObject(object), 0);
    // The light is written straight into the table so the reset can be checked for clearing both
    // the count and the entry.
    DynamicLights.lights[0].radius = 300.0f;
    DynamicLights.count = 1;
    QueueGameEvent(GameEvent{});
    QueueGameEvent(GameEvent{});

    ResetGame();
    EXPECT_EQ(GfxObjects.count, 0);
    EXPECT_EQ(DynamicLights.count, 0);  // lights of the previous area never shine in the next
    EXPECT_EQ(DynamicLights.lights[0].radius, 0.0f);
    EXPECT_EQ(GameEvents.count, 0);
    // The type added for this test is cleared so later tests do not meet it.
    ClearGfxObjectTypes();
}

TEST_F(AreaTest, AreaNamesThatCouldLeaveTheAreaFolderLoadNothing) {
    for (const char* name : {"../x", "a\\b", "", "c:x", "a b"}) {
        std::strcpy(CurrentMapName, name);
        LoadMap(CurrentMapName);
    }
    // Each of the five refused names logs exactly one error line.
    EXPECT_EQ(ErrorLogLines().size(), 5u);
    EXPECT_TRUE(IsAreaName("Demo_2-b"));
    // Letters, digits, underscore and hyphen pass. An 80-character name is refused by its length
    // alone.
    EXPECT_FALSE(IsAreaName(std::string(80, 'a').c_str()));
}

} // namespace
