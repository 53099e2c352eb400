// Sector files: writer/reader round trips, the default light map, and damaged files that
// must halt with the file's name instead of reading or writing outside a table.
#include <functional>
#include <random>

#include "sector_test_support.h"
#include "tools/kdata/chunk_writer.h"
#include "world/sector_file_local.h"
#include "world/sector_local.h"

namespace {

using test::BoxPiece;
using test::OneFile;
using test::SectorTest;

// Adds nothing to SectorTest; every test below works through its Load, its dir_ file area and the
// sector globals it resets.
class SectorFileTest : public SectorTest {};

// Builds one piece with every sub-chunk filled with distinct values, so a round trip can tell
// fields apart. It starts from BoxPiece's eight vertices and six faces, and keeps mixed-case names
// to show which strings the reader lowers.
kdata::CsfPiece FullPiece() {
    kdata::CsfPiece p = BoxPiece("Hall_Main", {0, 0, 0}, {1000, 500, 800});
    p.ambientName = "cave_drip";
    p.flags = 0x40;
    p.waterScale = 2048;
    p.properties = {1, 2, 3, 4, 5, 6};
    p.soundEnvironment = 17;
    p.faces[0].shaderWord = 3;
    // Face flags go through CsfFaceFlags and then the stored form, the same two steps the reader
    // must undo to give shaderWord 3 back.
    p.faces[0].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 3, 1));
    p.faces[1].texture = 2;
    p.faces[1].lightMap = 1;
    p.faces[1].faceWord = 0x1234;
    p.faces[1].uvs = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    p.faces[1].lightMapUvs = {1, 2, 3, 4, 5, 6, 7, 8};
    p.faces[1].thirdUvs = {8, 7, 6, 5, 4, 3, 2, 1};
    kdata::CsfLight light;
    light.field1 = {10, 20, 30};
    light.field2 = 0xABCDEF;
    light.field3 = 7;
    light.field4 = {0.5f, 0.25f, 1};
    light.field5 = 0xBEEF;
    light.field6 = 9;
    light.field7 = 200;
    // Two equal lights, so the test can read index 1 and prove the count, not just the first
    // record, came through.
    p.lights = {light, light};
    kdata::CsfGroup door;
    door.name = "Door";
    door.flags = 0x4;
    door.pivot = {5, 6, 7};
    door.words = {11, 12, 13};
    p.groups = {door};
    kdata::CsfObject obj;
    obj.type = "Crate";
    obj.word1 = 99;
    obj.position = {1, 2, 3};
    obj.flags = 0x1800;
    obj.yaw = -90;
    obj.param1 = 4;
    obj.param2 = 5;
    obj.groupId = 6;
    obj.gameMode = 2;
    obj.skillMask = 5;
    obj.angle2 = 12.5f;
    obj.angle3 = -3;
    obj.variantBits = 0x30;
    obj.animationSlot = 3;
    obj.value = 77;
    obj.text = "$crate_var";
    obj.itemName = "medkit";
    p.objects = {obj};
    kdata::CsfEmitter em;
    em.position = {4, 5, 6};
    // After reading this emitter, the round trip expects kSectorUndrawnEmitters set on the sector
    // itself.
    em.flags = 0x4000 | 0x2;
    em.name = "Sparks";
    for (int t = 0; t < 8; ++t) em.texts[t] = "Text" + std::to_string(t + 1);
    em.word1 = 42;
    // Words run 2 to 11, so each maps to a distinct value: nearDistance reads 2 (words[0]) and
    // speed reads 11 (words[9]).
    for (int w = 0; w < 10; ++w) em.words[w] = float(w + 2);
    em.box = {16, 32, 64};
    em.lightValues = {1, 2, 3, 4, 5, 6, 7, 8};
    p.emitters = {em};
    kdata::CsfAiNode node;
    node.position = {100, 0, 100};
    node.name = "node_a";
    node.words = {1, 2, 3, 4, 5, 6};
    node.text = "patrol";
    node.word7 = 7;
    p.aiNodes = {node, node};
    // The copy is renamed so a name read at index 1 can only have come from the second record.
    p.aiNodes[1].name = "node_b";
    kdata::CsfLightMap map;
    map.width = 2;
    map.height = 3;
    // A 2 x 3 map needs exactly six texels; texel i holds i + 1, so pixel 5 must read 6 after
    // loading.
    map.texels = {1, 2, 3, 4, 5, 6};
    p.lightMaps = {map};
    return p;
}

TEST_F(SectorFileTest, EverySubChunkRoundTrips) {
    kdata::CsfFile file = OneFile(FullPiece());
    file.pieces.push_back(BoxPiece("second", {0, 0, 0}, {10, 10, 10}));
    file.textures = {"wall.tga", "floor.tga", "roof.tga"};
    // Writes the file under the name hall_0 and reads it back, so both the writer and the reader
    // are exercised.
    Load("hall_0", file);

    // Two pieces become sectors 0 and 1, and the one file records its first sector and that count
    // of two.
    ASSERT_EQ(SectorCount, 2);
    ASSERT_EQ(SectorFiles.count, 1);
    EXPECT_STREQ(SectorFiles.files[0].name, "hall_0");
    EXPECT_EQ(SectorFiles.files[0].firstSector, 0);
    EXPECT_EQ(SectorFiles.files[0].sectorCount, 2);

    const Sector& s = Sectors[0];
    // Sector names are lowered on load: "Hall_Main" becomes "hall_main".
    EXPECT_STREQ(s.name, "hall_main");
    EXPECT_STREQ(s.ambientName, "cave_drip");
    EXPECT_EQ(s.waterScale, 2048);
    EXPECT_EQ(s.properties[5], 6u);
    EXPECT_EQ(s.soundEnvironment, 17u);
    EXPECT_EQ(s.vertexCount, 8);
    EXPECT_EQ(s.faceCount, 6);
    EXPECT_FLOAT_EQ(s.positions[7].x, 1000.0f);
    EXPECT_FLOAT_EQ(s.positions[7].z, 800.0f);
    EXPECT_EQ(s.faces[1].corners[0], 4);
    EXPECT_EQ(s.faceWords[1], 0x1234u);
    EXPECT_EQ(s.textureNumbers[1], 2);
    EXPECT_EQ(s.lightMapNumbers[1], 1);  // the piece's light map took record 1
    // Face 0 set no light map and keeps 0, the slot the default light map fills in
    // DefaultLightMapIsCountedAndReleased.
    EXPECT_EQ(s.lightMapNumbers[0], 0);
    EXPECT_FLOAT_EQ(s.uvs[1][7], 0.8f);
    EXPECT_FLOAT_EQ(s.lightMapUvs[1][0], 1.0f);
    EXPECT_FLOAT_EQ(s.thirdUvs[1][0], 8.0f);
    EXPECT_EQ(s.faces[0].shaderWord, 3u);

    ASSERT_EQ(s.lightCount, 2);
    EXPECT_FLOAT_EQ(s.lights[1].field1.y, 20.0f);
    EXPECT_EQ(s.lights[1].field2, 0xABCDEFu);
    EXPECT_EQ(s.lights[1].field3, 7u);
    EXPECT_FLOAT_EQ(s.lights[1].field4.x, 0.5f);
    EXPECT_EQ(s.lights[1].field5, 0xBEEF);
    EXPECT_EQ(s.lights[1].field6, 9);
    EXPECT_EQ(s.lights[1].field7, 200);

    ASSERT_EQ(s.groupCount, 1);
    // Groups read from a file start at index 1, so the only group is groups[1] while groupCount is
    // 1.
    const SectorGroup& door = s.groups[1];
    EXPECT_STREQ(door.name, "door");
    EXPECT_EQ(door.flags, 0x4u);
    // The stored pivot becomes both the base and the current position, and the base matrix starts
    // as identity (m[4] is the middle diagonal entry).
    EXPECT_FLOAT_EQ(door.basePosition.z, 7.0f);
    EXPECT_FLOAT_EQ(door.position.x, 5.0f);
    EXPECT_FLOAT_EQ(door.baseMatrix.m[4], 1.0f);
    EXPECT_EQ(door.words[2], 13u);
    EXPECT_EQ(door.faceCount, 1);
    EXPECT_EQ(door.vertexCount, 4);

    ASSERT_EQ(s.objectCount, 1);
    const SectorObject& o = s.objects[0];
    EXPECT_STREQ(o.typeName, "Crate");
    EXPECT_EQ(o.word1, 99u);
    EXPECT_FLOAT_EQ(o.position.z, 3.0f);
    // The object had no matrix set, so it reads back as identity; m[8] is the last diagonal entry.
    EXPECT_FLOAT_EQ(o.matrix.m[8], 1.0f);
    EXPECT_EQ(o.flags, 0x1800u);
    EXPECT_EQ(o.yaw, -90);
    EXPECT_EQ(o.param1, 4);
    EXPECT_EQ(o.param2, 5);
    EXPECT_EQ(o.groupId, 6u);
    EXPECT_EQ(o.gameMode, 2);
    EXPECT_EQ(o.skillMask, 5u);
    EXPECT_FLOAT_EQ(o.angle2, 12.5f);
    EXPECT_FLOAT_EQ(o.angle3, -3.0f);
    EXPECT_EQ(o.variantBits, 0x30u);
    EXPECT_EQ(o.animationSlot, 3);
    EXPECT_EQ(o.value, 77);
    EXPECT_STREQ(o.text, "$crate_var");
    EXPECT_STREQ(o.itemName, "medkit");

    ASSERT_EQ(s.emitterCount, 1);
    const Emitter& e = s.emitters[0];
    // Lowered like the sector name: "Sparks" becomes "sparks".
    EXPECT_STREQ(e.name, "sparks");
    EXPECT_STREQ(e.texts[0], "Text1");  // only the name and the sound procedure are lowered
    EXPECT_STREQ(e.texts[kEmitterSoundProcedure], "text8");
    EXPECT_EQ(e.word1, 42u);
    EXPECT_FLOAT_EQ(e.nearDistance, 2.0f);
    EXPECT_FLOAT_EQ(e.speed, 11.0f);
    EXPECT_FLOAT_EQ(e.boxSize.z, 64.0f);
    EXPECT_FLOAT_EQ(e.lightValues[7], 8.0f);
    EXPECT_FLOAT_EQ(e.position.y, 5.0f);
    EXPECT_TRUE(s.flags & kSectorUndrawnEmitters);

    ASSERT_EQ(s.aiNodeCount, 2);
    EXPECT_STREQ(s.aiNodes[1].name, "node_b");
    EXPECT_FLOAT_EQ(s.aiNodes[1].position.x, 100.0f);
    EXPECT_EQ(s.aiNodes[0].words[5], 6u);
    EXPECT_STREQ(s.aiNodes[0].text, "patrol");
    EXPECT_EQ(s.aiNodes[0].word7, 7u);
    // Two AI nodes are enough to get a link table allocated.
    ASSERT_NE(s.aiLinks, nullptr);

    // The file's map lands in record 1 because record 0 belongs to the default map, which moves
    // the next free record to 2.
    const TextureImage& map = SectorLightMaps.maps[1];
    EXPECT_EQ(map.width, 2);
    EXPECT_EQ(map.height, 3);
    // Texels are kept as 32-bit A8R8G8B8 values, four bytes per pixel, so the sixth pixel is the
    // sixth stored value.
    EXPECT_EQ(map.format, kFormatA8R8G8B8);
    EXPECT_EQ(map.bytesPerPixel, 4u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(map.pixels)[5], 6u);
    EXPECT_EQ(SectorLightMaps.next, 2);

    // Both pieces of a file share the slots of its three texture names.
    for (int t = 0; t < 3; ++t) {
        // Slot 0 is not a valid texture slot here; each name gets one, and three different names
        // get different slots.
        EXPECT_NE(Sectors[0].textureSlots[t], 0);
        EXPECT_EQ(Sectors[0].textureSlots[t], Sectors[1].textureSlots[t]);
    }
    EXPECT_NE(Sectors[0].textureSlots[0], Sectors[0].textureSlots[1]);
}

// A missing file and one without the expected header are both skipped silently: nothing is
// registered and errors.log stays empty, unlike the damaged files below, which halt.
TEST_F(SectorFileTest, MissingOrForeignFilesRegisterNothing) {
    LoadSectorFile("sectors\\absent.csf");
    // The length is given explicitly because the header bytes contain zeros that would otherwise
    // end the string.
    dir_.Write("sectors/foreign.csf", std::string("RIFF\0\0\0\0", 8));
    LoadSectorFile("sectors\\foreign.csf");
    EXPECT_EQ(SectorFiles.count, 0);
    EXPECT_EQ(SectorCount, 0);
    EXPECT_EQ(dir_.Read("errors.log"), "");
}

// Only the path's stem is used: the extension is swapped for .csf, so .exp and .txt both load
// room.csf.
TEST_F(SectorFileTest, ExpNameTurnsIntoTheSectorFile) {
    dir_.Write("sectors/room.csf", kdata::WriteCsfFile(OneFile(BoxPiece("room", {0, 0, 0}, {1, 1, 1}))));
    LoadSectorExp("sectors\\room.exp");
    EXPECT_EQ(SectorFiles.count, 1);
    LoadSectorExp("sectors\\room.txt");  // becomes "room.csf" too
    EXPECT_EQ(SectorFiles.count, 2);
    LoadSectorExp("ab");
    EXPECT_EQ(SectorFiles.count, 2);
}

// "a_very_long_sector_name" keeps its first 15 characters, "a_very_long_sec".
TEST_F(SectorFileTest, FileNamesAreCutToFifteenCharacters) {
    Load("a_very_long_sector_name", OneFile(BoxPiece("x", {0, 0, 0}, {1, 1, 1})));
    EXPECT_STREQ(SectorFiles.files[0].name, "a_very_long_sec");
}

// String chunks with no terminator are cut to one byte less than their size: 64 bytes give 63
// characters and 32 give 31. The 65-byte name in the damaged cases halts instead.
TEST_F(SectorFileTest, NamesWithoutTerminatorAreCut) {
    kdata::CsfPiece p = BoxPiece("x", {0, 0, 0}, {1, 1, 1});
    // An empty group and object must exist so the extra name chunks have a record to fill.
    p.groups.resize(1);
    p.objects.resize(1);
    std::vector<uint8_t> name(64, 'g');
    p.extra.push_back({kCsfGroupName, name});
    p.extra.push_back({kCsfName, std::vector<uint8_t>(64, 'S')});
    p.extra.push_back({kCsfObjectType, std::vector<uint8_t>(32, 'T')});
    Load("names", OneFile(p));
    EXPECT_EQ(std::string(Sectors[0].name), std::string(63, 's'));
    EXPECT_EQ(std::string(Sectors[0].groups[1].name), std::string(63, 'g'));
    // Unlike sector and group names, object type names keep their case.
    EXPECT_EQ(std::string(Sectors[0].objects[0].typeName), std::string(31, 'T'));
}

// Chunk ids the reader does not know, at piece and at file level, are stepped over by their
// length, and so are bytes past the records of a known array chunk.
TEST_F(SectorFileTest, UnknownIdsAndExtraBytesAreSkipped) {
    kdata::CsfPiece p = BoxPiece("x", {0, 0, 0}, {1, 1, 1});
    p.extra.push_back({0x1007, {1, 2, 3, 4, 5}});
    p.extra.push_back({0x2019, std::vector<uint8_t>(100, 0xEE)});
    // An array chunk longer than its records: the rest is skipped.
    std::vector<uint8_t> positions(8 * 12 + 20, 0);
    // Written after BoxPiece's own positions, this all-zero chunk replaces them, so positions[7].x
    // reads 0 instead of 1.
    p.extra.push_back({kCsfPositions, positions});
    kdata::CsfFile f = OneFile(p);
    f.extra.push_back({0x77, {9, 9}});
    f.pieces.push_back(BoxPiece("y", {0, 0, 0}, {2, 2, 2}));
    Load("skips", f);
    ASSERT_EQ(SectorCount, 2);
    EXPECT_FLOAT_EQ(Sectors[0].positions[7].x, 0.0f);
    // The second piece still loads with its own name, proving the skips kept the reader aligned
    // with the chunks.
    EXPECT_STREQ(Sectors[1].name, "y");
}

// The quarter turn (determinant 1) and the 0.96 matrix survive, while the uniform scale by 2
// (determinant 8) is swapped for identity.
TEST_F(SectorFileTest, ObjectMatricesThatAreNoRotationBecomeIdentity) {
    kdata::CsfPiece p = BoxPiece("x", {0, 0, 0}, {1, 1, 1});
    p.objects.resize(3);
    p.objects[0].matrix = {0, 0, 1, 0, 1, 0, -1, 0, 0};   // a turn: kept
    p.objects[1].matrix = {2, 0, 0, 0, 2, 0, 0, 0, 2};    // scaled: replaced
    p.objects[2].matrix = {0.96f, 0, 0, 0, 1, 0, 0, 0, 1};  // determinant 0.96: kept
    Load("objects", OneFile(p));
    EXPECT_FLOAT_EQ(Sectors[0].objects[0].matrix.m[2], 1.0f);
    EXPECT_FLOAT_EQ(Sectors[0].objects[1].matrix.m[0], 1.0f);
    EXPECT_FLOAT_EQ(Sectors[0].objects[2].matrix.m[0], 0.96f);
}

// A second call frees the first block before allocating again, so only one 16 x 16 x 4 = 1024-byte
// block stays counted.
TEST_F(SectorFileTest, DefaultLightMapIsCountedAndReleased) {
    const uint32_t before = MemoryInUse(EngineMemory);
    CreateDefaultSectorLightMap();
    CreateDefaultSectorLightMap();  // made again: the old block goes first
    const TextureImage& map = SectorLightMaps.maps[0];
    EXPECT_EQ(map.width, 16);
    EXPECT_EQ(map.height, 16);
    EXPECT_EQ(map.bytesPerPixel, 4u);
    EXPECT_EQ(map.format, 21u);
    const auto* texels = reinterpret_cast<const uint32_t*>(map.pixels);
    // Every one of the 256 texels is the same fixed grey value.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(texels[i], 0xFF808080u);
    EXPECT_EQ(MemoryInUse(EngineMemory) - before, 1024u);
    ReleaseDefaultSectorLightMap();
    // Releasing returns the counter to where it started and clears the pixel pointer, so a later
    // release finds nothing to free.
    EXPECT_EQ(MemoryInUse(EngineMemory), before);
    EXPECT_EQ(SectorLightMaps.maps[0].pixels, nullptr);
}

// FreeSector drops the sector's own arrays along with the face lists of its groups and subsectors.
// Light maps and area textures are held apart and must be released on their own before the count
// returns to its start.
TEST_F(SectorFileTest, FreeSectorGivesEveryBlockBack) {
    const uint32_t before = MemoryInUse(EngineMemory);
    kdata::CsfFile f = OneFile(FullPiece());
    f.pieces.push_back(FullPiece());
    Load("full", f);
    EXPECT_GT(MemoryInUse(EngineMemory), before);
    for (int i = 0; i < SectorCount; ++i) {
        FreeSector(Sectors[i]);
        EXPECT_EQ(Sectors[i].faces, nullptr);
        EXPECT_EQ(Sectors[i].groups[1].faces, nullptr);
        EXPECT_EQ(Sectors[i].subsectors[0].faces, nullptr);
        EXPECT_EQ(Sectors[i].faceCount, 6);  // counts stay
    }
    ReleaseSectorLightMaps();
    ReleaseAreaTextures();
    EXPECT_EQ(MemoryInUse(EngineMemory), before);
}

// The release covers every piece a file was read into, also where the count does not (a file
// that halts after its first piece never adds its pieces to it), and nothing past them.
TEST_F(SectorFileTest, ReleaseCoversEveryPieceReadSinceTheLastRelease) {
    const uint32_t before = MemoryInUse(EngineMemory);
    kdata::CsfFile f = OneFile(FullPiece());
    f.pieces.push_back(FullPiece());
    Load("full", f);
    ASSERT_EQ(SectorCount, 2);
    // The count is zeroed, so the release cannot rely on it and must still reach sectors 0 and 1.
    SectorCount = 0;
    ReleaseAllSectors();
    EXPECT_EQ(Sectors[1].faces, nullptr);
    EXPECT_EQ(Sectors[2].faceCount, 0);  // never read: left as it was
    ReleaseSectorLightMaps();
    ReleaseAreaTextures();
    EXPECT_EQ(MemoryInUse(EngineMemory), before);
}

// ---- Damaged files ---------------------------------------------------------------------

std::vector<uint8_t> Body(const std::function<void(kdata::ByteWriter&)>& write) {
    // The callback writes the raw chunks of one piece body; CsfFileFromPieceBody wraps them into a
    // whole file, so each damaged case only spells out the chunks it breaks.
    kdata::ByteWriter out;
    write(out);
    return kdata::CsfFileFromPieceBody(out.Take());
}

// Vertex and face counts, each written as its own 32-bit chunk.
void Counts(kdata::ByteWriter& out, uint32_t vertices, uint32_t faces) {
    kdata::WriteCsfU32(out, kCsfVertexCount, vertices);
    kdata::WriteCsfU32(out, kCsfFaceCount, faces);
}

void Corners(kdata::ByteWriter& out, const std::vector<uint32_t>& corners) {
    // Four bytes per corner, with four corners per face as the cases below use, so one face takes
    // a 16-byte chunk.
    kdata::WriteChunkHeader(out, kCsfCorners, uint32_t(4 * corners.size()));
    for (uint32_t c : corners) out.U32(c);
}

// A case with a reason expects "Incorrect sector file: <path> (<reason>)"; a null reason means the
// message field must match exactly instead.
struct BadCase {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    const char* reason;  // the text in brackets; null: the exact message below
    const char* message = nullptr;
};

// Each case overwrites the same bad.csf, must halt with its message and leave no file registered,
// and ClearSectors resets the globals before the next case.
TEST_F(SectorFileTest, DamagedFilesHaltNamingTheFile) {
    const BadCase cases[] = {
        {"group count 64", [] { return Body([](auto& o) { kdata::WriteCsfU32(o, kCsfGroupCount, 64); }); },
         "group count"},
        {"negative light count",
         [] { return Body([](auto& o) { kdata::WriteCsfU32(o, kCsfLightCount, 0xFFFFFFFF); }); },
         "light count"},
        {"257 texture names",
         [] {
             kdata::ByteWriter o;
             kdata::WriteUbfcHeader(o);
             kdata::WriteCsfU32(o, kCsfTextureCount, 257);
             return o.Take();
         },
         "more than 256 texture names"},
        {"texture names larger than their chunk",
         [] {
             kdata::ByteWriter o;
             kdata::WriteUbfcHeader(o);
             kdata::WriteCsfU32(o, kCsfTextureCount, 3);
             // Three names at 64 bytes each need 192 bytes. The chunk claims 64, although 192 zero
             // bytes follow, so the check is against the chunk's own length, not the file's end.
             kdata::WriteChunkHeader(o, kCsfTextureNames, 64);
             o.Zeros(64 * 3);
             return o.Take();
         },
         "texture names larger than their chunk"},
        {"corner beyond the vertices",
         [] { return Body([](auto& o) { Counts(o, 3, 1); Corners(o, {0, 1, 2, 3}); }); },
         "a face corner names a vertex that does not exist"},
        {"faces without vertices",
         [] { return Body([](auto& o) { Counts(o, 0, 1); Corners(o, {0, 0, 0, 0}); }); },
         "faces without vertices"},
        {"positions before the corners",
         [] {
             return Body([](auto& o) {
                 Counts(o, 1, 0);
                 // Position arrays are only allocated by the corner chunk, which this file never
                 // writes.
                 kdata::WriteChunkHeader(o, kCsfPositions, 12);
                 o.Zeros(12);
             });
         },
         "an array comes before the chunk that allocates it"},
        {"AI words before the AI positions",
         [] {
             return Body([](auto& o) {
                 kdata::WriteCsfU32(o, kCsfAiNodeCount, 2);
                 kdata::WriteChunkHeader(o, kCsfAiWord1, 8);
                 o.Zeros(8);
             });
         },
         "an array comes before the chunk that allocates it"},
        {"AI count without positions",
         [] { return Body([](auto& o) { kdata::WriteCsfU32(o, kCsfAiNodeCount, 2); }); },
         "AI node count without node positions"},
        {"counts without the corner chunk",
         [] { return Body([](auto& o) { kdata::WriteCsfU32(o, kCsfEmitterCount, 1); }); },
         "counts without the chunk that allocates their arrays"},
        {"array count larger than its chunk",
         [] {
             return Body([](auto& o) {
                 Counts(o, 3, 2);
                 Corners(o, {0, 1, 2, 2, 0, 1, 2, 2});
                 // The chunk claims 4 bytes for two faces' flags; 100 bytes follow, so only the
                 // chunk's own length falls short.
                 kdata::WriteChunkHeader(o, kCsfFaceFlags, 4);
                 o.Zeros(100);
             });
         },
         "an array is larger than its chunk"},
        {"count changed after the arrays",
         [] {
             return Body([](auto& o) {
                 Counts(o, 3, 1);
                 Corners(o, {0, 1, 2, 2});
                 // Arrays were sized for one face; raising the count to 1000 afterwards would make
                 // later reads run past them.
                 kdata::WriteCsfU32(o, kCsfFaceCount, 1000);
             });
         },
         "a count changes after its arrays"},
        {"sector name of 65 bytes",
         [] {
             return Body([](auto& o) {
                 // One byte more than the 64-byte name that NamesWithoutTerminatorAreCut shows
                 // being cut.
                 kdata::WriteChunkHeader(o, kCsfName, 65);
                 o.Zeros(65);
             });
         },
         "sector name too long"},
        {"texels before the size",
         [] {
             return Body([](auto& o) {
                 kdata::WriteChunkHeader(o, kCsfLightMap, 0);
                 kdata::WriteChunkHeader(o, kCsfLightMapTexels, 4);
                 o.U32(0);
             });
         },
         "light-map texels without a valid size before them"},
        {"texels shorter than the size",
         [] {
             return Body([](auto& o) {
                 kdata::WriteChunkHeader(o, kCsfLightMap, 0);
                 kdata::WriteCsfU32(o, kCsfLightMapWidth, 4);
                 kdata::WriteCsfU32(o, kCsfLightMapHeight, 4);
                 // A 4 x 4 map needs 16 texels of 4 bytes, 64 bytes in all, but the chunk holds
                 // only 16.
                 kdata::WriteChunkHeader(o, kCsfLightMapTexels, 16);
                 o.Zeros(200);
             });
         },
         "light-map texels larger than their chunk"},
        {"light map without texels",
         [] {
             return Body([](auto& o) {
                 kdata::WriteChunkHeader(o, kCsfLightMap, 0);
                 kdata::WriteCsfU32(o, kCsfLightMapWidth, 4);
             });
         },
         "light map without texels"},
        {"texels twice",
         [] {
             return Body([](auto& o) {
                 kdata::WriteChunkHeader(o, kCsfLightMap, 0);
                 kdata::WriteCsfU32(o, kCsfLightMapWidth, 1);
                 kdata::WriteCsfU32(o, kCsfLightMapHeight, 1);
                 // Each call writes a 4-byte texel chunk for the 1 x 1 map, so the second one is a
                 // repeat.
                 kdata::WriteCsfU32(o, kCsfLightMapTexels, 5);
                 kdata::WriteCsfU32(o, kCsfLightMapTexels, 6);
             });
         },
         "light-map texels twice"},
        {"256 light maps",
         [] {
             return Body([](auto& o) {
                 // Each map is a complete, valid 1 x 1 map; only their number, 256, is rejected.
                 for (int i = 0; i < 256; ++i) {
                     kdata::WriteChunkHeader(o, kCsfLightMap, 0);
                     kdata::WriteCsfU32(o, kCsfLightMapWidth, 1);
                     kdata::WriteCsfU32(o, kCsfLightMapHeight, 1);
                     kdata::WriteCsfU32(o, kCsfLightMapTexels, 0xFF00FF00);
                 }
             });
         },
         "too many light maps"},
        {"256 pieces",
         [] {
             kdata::ByteWriter o;
             kdata::WriteUbfcHeader(o);
             for (int i = 0; i < 256; ++i) {
                 // Each piece holds nothing but its end chunk; 256 of them exceed the 255-sector
                 // limit.
                 kdata::WriteChunkHeader(o, kCsfPiece, 8);
                 kdata::WriteChunkHeader(o, kCsfPieceEnd, 0);
             }
             return o.Take();
         },
         "more than 255 sectors"},
        {"a chunk past the end",
         [] { return Body([](auto& o) { kdata::WriteChunkHeader(o, 0x1234, 1000); }); },
         "cut short or a chunk runs past the end of the file"},
        {"41000 vertices",
         [] { return Body([](auto& o) { Counts(o, 41000, 0); Corners(o, {}); }); }, nullptr,
         "Sector resources is more than 40 K"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("sectors/bad.csf", c.bytes());
        const std::string expected =
            c.message ? c.message
                      : std::string("Incorrect sector file: sectors\\bad.csf (") + c.reason + ")";
        EXPECT_HALT(LoadSectorFile("sectors\\bad.csf"), expected);
        EXPECT_EQ(SectorFiles.count, 0);
        ClearSectors();
    }
}

TEST_F(SectorFileTest, TheFileTableHoldsAtMost255Files) {
    // Forcing the table to its 255 files makes even a valid file halt.
    SectorFiles.count = 255;
    dir_.Write("sectors/one.csf", kdata::WriteCsfFile(OneFile(BoxPiece("x", {0, 0, 0}, {1, 1, 1}))));
    EXPECT_HALT(LoadSectorFile("sectors\\one.csf"),
                "Incorrect sector file: sectors\\one.csf (more than 255 sector files)");
}

// Truncates a valid file every 7 bytes, then runs 300 rounds of three random 4-byte overwrites.
// Every attempt must either finish or halt with one of the two known messages, never read or write
// outside a table.
TEST_F(SectorFileTest, EveryCutAndDamageEndsCleanOrHalts) {
    kdata::CsfFile f = OneFile(FullPiece());
    f.textures = {"wall.tga"};
    const std::vector<uint8_t> good = kdata::WriteCsfFile(f);
    auto tryLoad = [&](const std::vector<uint8_t>& bytes) {
        dir_.Write("sectors/cut.csf", bytes);
        try {
            LoadSectorFile("sectors\\cut.csf");
        } catch (const test::HaltError& halt) {
            const std::string text = halt.what();
            // rfind with position 0 only matches at the start, so this is a prefix test.
            EXPECT_TRUE(text.rfind("Incorrect sector file: sectors\\cut.csf (", 0) == 0 ||
                        text == "Sector resources is more than 40 K")
                << text;
        }
        // Runs whether or not the load halted, so each attempt starts from empty globals.
        ClearSectors();
    };
    for (size_t cut = 0; cut < good.size(); cut += 7)
        tryLoad(std::vector<uint8_t>(good.begin(), good.begin() + cut));
    // A fixed seed makes the damaged inputs the same on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 3; ++i) {
            // Staying below size - 3 leaves room for all four bytes written next.
            const size_t at = rng() % (bytes.size() - 3);
            // One third of writes get 0xFFFFFFF0, and the rest are split between 0x7FFFFFFF and a
            // value below 70000, which may fall within a plausible count or length.
            const uint32_t v = rng() % 3 == 0 ? 0xFFFFFFF0u : rng() % 2 ? 0x7FFFFFFFu : rng() % 70000;
            // Written low byte first, so each value lands as one little-endian 32-bit word.
            for (int k = 0; k < 4; ++k) bytes[at + k] = uint8_t(v >> (8 * k));
        }
        tryLoad(bytes);
    }
}

} // namespace
