/*
 * Exercises the world console commands, and the name splitters they parse with, against a
 * two-sector file built in memory. SetUp appends each command name to the console's name table
 * before RegisterCoreCommands, then points sector "hall" at the fixture's own vertex, face and
 * emitter vectors. TearDown clears those pointers and counts so no later test reads the destroyed
 * vectors. Tests drive commands through ExecuteCommandLine and check the changed flags, variables
 * and heights, or the exact lines printed to the console and logs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/console_commands.h"
#include "app/world_commands.h"
#include "render/render.h"
#include "world/world.h"
#include "script/script.h"
#include "script/procedure_fixture.h"
#include "tools/kdata/image_writer.h"
#include "sim/sim.h"

namespace {

// Appended in this order to ConsoleCommandNames in SetUp, each copied with snprintf so a name
// longer than kCommandNameSize is cut rather than overrunning its slot.
const char* const kWorldCommandNames[] = {
    "s.lock", "s.unlock", "s.reset", "sc.lock", "sc.unlock", "portal.lock", "portal.unlock", "em.vector",
    "em.lock", "em.unlock", "em.lock_sfx", "em.unlock_sfx", "em.lock_gfx", "em.unlock_gfx", "em.lock_light",
    "em.unlock_light", "gen_sectorhmap", "r.loadskyspheregradient", "r.loadskyplanegradient", "d.dumpgfx"};

// Two pieces of one sector file made in memory: "hall" with a portal to "room", a portal to
// nothing, an upward floor quad and the emitter "fire"; "room" with nothing.
class WorldCommandTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        for (const char* name : kWorldCommandNames) {
            std::snprintf(ConsoleCommandNames.names[ConsoleCommandNames.count], kCommandNameSize, "%s", name);
            ++ConsoleCommandNames.count;
        }
        RegisterCoreCommands();
        std::memset(MarkerHeights, 0, sizeof MarkerHeights);

        // Vertex 3 sits at y 80 while the rest sit at 100; with the hall's origin added, the quad
        // spans x 1000..1600 and z 0..300 in the world.
        positions = {{0, 100, 0}, {600, 100, 0}, {600, 100, 300}, {0, 80, 300}};
        faces.assign(3, SectorFace{});
        // A portal face keeps the sector it leads to in its shader field: 1 is "room", so
        // "hall->room" matches this face, and kPortalNoLink marks the second face as leading
        // nowhere, which "hall->" matches.
        faces[0].flags = kFacePortal | (1u << kFaceShaderShift);
        faces[1].flags = kFacePortal | (kPortalNoLink << kFaceShaderShift);
        faces[2].corners[0] = 0;
        faces[2].corners[1] = 1;
        faces[2].corners[2] = 2;
        faces[2].corners[3] = 3;
        faces[2].normal = {0, 1, 0};
        // Two emitters, so a lookup for "fire" must pass over "smoke" at index 0 and land on index
        // 1.
        emitters.assign(2, Emitter{});
        std::strcpy(emitters[0].name, "smoke");
        std::strcpy(emitters[1].name, "fire");
        emitters[1].position = {10, 20, 30};

        Sector& hall = Sectors[0];
        std::strcpy(hall.name, "hall");
        hall.origin = {1000, 50, 0};
        hall.positions = positions.data();
        hall.vertexCount = 4;
        hall.faces = faces.data();
        hall.faceCount = 3;
        hall.emitters = emitters.data();
        hall.emitterCount = 2;
        std::strcpy(Sectors[1].name, "room");
        SectorCount = 2;
        SectorFiles.count = 1;
        SectorFiles.files[0] = {};
        SectorFiles.files[0].firstSector = 0;
        SectorFiles.files[0].sectorCount = 2;
    }
    void TearDown() override {
        // Null the borrowed pointers and zero the counts, names, lock words and origins so Sectors
        // keeps nothing of this fixture after its vectors are destroyed.
        for (int i = 0; i < 2; ++i) {
            Sector& s = Sectors[i];
            s.positions = nullptr;
            s.faces = nullptr;
            s.emitters = nullptr;
            s.vertexCount = s.faceCount = s.emitterCount = 0;
            s.name[0] = '\0';
            s.lockWord = 0;
            s.origin = {0, 0, 0};
        }
        SectorCount = 0;
        SectorFiles.count = 0;
        Shaders.count = 0;
        ProcedureTest::TearDown();
    }
    // Exact whole-line match; a line that only contains the text does not count.
    bool Printed(const std::string& line) const {
        for (const std::string& l : NewConsoleLines())
            if (l == line) return true;
        return false;
    }
    bool LoggedError(const std::string& line) const {
        for (const std::string& l : ErrorLogLines())
            if (l == line) return true;
        return false;
    }
    // Heights are stored row by row: z picks the row of kMarkerGridSide cells and x the cell
    // within it.
    uint16_t Marker(int x, int z) const { return MarkerHeights[z * kMarkerGridSide + x]; }

    std::vector<Vec3> positions;
    std::vector<SectorFace> faces;
    std::vector<Emitter> emitters;
};

TEST_F(WorldCommandTest, SplittersCutAtTheRightPlaces) {
    struct Case {
        const char* text;
        const char* sector;
        const char* group;
    };
    // A colon in the first character is not taken as the split, so ":x" stays whole and ":x:y"
    // splits at its second colon; "a:" leaves an empty group.
    const Case pairs[] = {{"hall:door", "hall", "door"}, {"hall", "hall", ""}, {":x", ":x", ""},
                          {":x:y", ":x", "y"},           {"a:", "a", ""},      {"", "", ""}};
    char sector[kSplitNameSize], group[kSplitNameSize];
    for (const Case& c : pairs) {
        SplitSectorGroup(c.text, sector, group);
        EXPECT_STREQ(sector, c.sector) << c.text;
        EXPECT_STREQ(group, c.group) << c.text;
    }
    // A null text gives an empty sector, and a text longer than the buffer is cut to
    // kSplitNameSize - 1 characters, leaving room for the terminator.
    SplitSectorGroup(nullptr, sector, group);
    EXPECT_STREQ(sector, "");
    std::string longText(100, 's');
    SplitSectorGroup(longText.c_str(), sector, group);
    EXPECT_EQ(std::strlen(sector), static_cast<size_t>(kSplitNameSize - 1));

    struct NameCase {
        const char* text;
        const char* name;
        const char* sector;
        const char* group;
    };
    // The first word is cut off in place and left in text, and the rest is split as above; "all "
    // shows a trailing space dropped with nothing after it.
    const NameCase named[] = {{"open hall:door", "open", "hall", "door"},
                              {"open hall", "open", "hall", ""},
                              {"open", "open", "", ""},
                              {"all ", "all", "", ""}};
    for (const NameCase& c : named) {
        char text[64];
        std::strcpy(text, c.text);
        SplitNameSectorGroup(text, sector, group);
        EXPECT_STREQ(text, c.name) << c.text;
        EXPECT_STREQ(sector, c.sector) << c.text;
        EXPECT_STREQ(group, c.group) << c.text;
    }
}

TEST_F(WorldCommandTest, ShaderCommandsChangeTheNamedListOrAll) {
    // With no shaders loaded, "all" changes nothing and prints no "not found" line.
    ExecuteCommandLine("s.lock all", 0);
    EXPECT_TRUE(NewConsoleLines().empty());
    Shaders.count = 2;
    std::strcpy(Shaders.records[0].name, "water");
    std::strcpy(Shaders.records[1].name, "sky");
    Shaders.records[0].flags = Shaders.records[1].flags = 1;
    // The keyword and the shader names match without regard to case: "ALL" and "Water" both match.
    ExecuteCommandLine("s.lock ALL", 0);
    EXPECT_EQ(Shaders.records[0].flags, 1u | kProcedureLocked);
    EXPECT_EQ(Shaders.records[1].flags, 1u | kProcedureLocked);
    ExecuteCommandLine("s.unlock Water", 0);
    EXPECT_EQ(Shaders.records[0].flags, 1u);
    EXPECT_EQ(Shaders.records[1].flags, 1u | kProcedureLocked);
    // Reset adds its request bit beside the lock bit rather than replacing the flags.
    ExecuteCommandLine("s.reset sky", 0);
    EXPECT_EQ(Shaders.records[1].flags, 1u | kProcedureLocked | kShaderResetRequest);
    EXPECT_TRUE(NewConsoleLines().empty());
    ExecuteCommandLine("s.lock nosuch", 0);
    EXPECT_TRUE(Printed("Shader not found."));
}

TEST_F(WorldCommandTest, SectorLockFindsLowerCasedNamesAndReportsMisses) {
    // The name is lower-cased before the lookup; the miss below logs the lower-cased name under
    // the upper-cased command.
    ExecuteCommandLine("sc.lock HALL", 0);
    EXPECT_EQ(Sectors[0].lockWord, 1);
    ExecuteCommandLine("sc.unlock hall", 0);
    EXPECT_EQ(Sectors[0].lockWord, 0);
    ExecuteCommandLine("sc.lock Nosuch", 0);
    EXPECT_TRUE(LoggedError("SC.LOCK: Sector not found (nosuch)"));
}

TEST_F(WorldCommandTest, PortalLockMatchesLinkedAndUnlinkedPortals) {
    // The text splits at "->" into source and target sector, and only the portal whose linked
    // sector matches the target is flagged.
    ExecuteCommandLine("portal.lock HALL->ROOM", 0);
    EXPECT_EQ(faces[0].flags & kFaceFlag01, kFaceFlag01);
    EXPECT_EQ(faces[1].flags & kFaceFlag01, 0u);
    ExecuteCommandLine("portal.lock hall->", 0);
    EXPECT_EQ(faces[1].flags & kFaceFlag01, kFaceFlag01);
    // Unlock clears only the matched portal's bit: faces[1] keeps its lock, and the floor quad,
    // which is no portal, is never touched.
    ExecuteCommandLine("portal.unlock hall->room", 0);
    EXPECT_EQ(faces[0].flags & kFaceFlag01, 0u);
    EXPECT_EQ(faces[1].flags & kFaceFlag01, kFaceFlag01);
    EXPECT_EQ(faces[2].flags & kFaceFlag01, 0u);

    ExecuteCommandLine("portal.lock hall room", 0);  // no "->": nothing at all
    EXPECT_TRUE(ErrorLogLines().empty());
    // This error quotes the argument as typed, unlike the sector lock's lower-cased name.
    ExecuteCommandLine("portal.lock Hall->Nowhere", 0);
    EXPECT_TRUE(LoggedError("PORTAL.LOCK: Portal not found (Hall->Nowhere)"));
}

TEST_F(WorldCommandTest, EmitterCommandsLockAndReadTheNamedEmitter) {
    // Each partial lock sets its own bit beside any already set; em.unlock clears them all,
    // em.lock sets kEmitterLockAll, and only the named emitter changes.
    ExecuteCommandLine("em.lock_sfx hall:fire", 0);
    EXPECT_EQ(emitters[1].flags, kEmitterLockSound);
    ExecuteCommandLine("em.lock_light hall:fire", 0);
    EXPECT_EQ(emitters[1].flags, kEmitterLockSound | kEmitterLockLight);
    ExecuteCommandLine("em.unlock hall:fire", 0);
    EXPECT_EQ(emitters[1].flags, 0u);
    ExecuteCommandLine("em.lock hall:fire", 0);
    EXPECT_EQ(emitters[1].flags, kEmitterLockAll);
    EXPECT_EQ(emitters[0].flags, 0u);

    // The vector is the sector origin plus the emitter's position: 1000 + 10, 50 + 20 and 0 + 30.
    ExecuteCommandLine("em.vector hall:fire", 0);
    EXPECT_EQ(Var("vector.x"), 1010.0f);
    EXPECT_EQ(Var("vector.y"), 70.0f);
    EXPECT_EQ(Var("vector.z"), 30.0f);

    ExecuteCommandLine("em.lock hall:nosuch", 0);
    EXPECT_TRUE(Printed("Invalid emitter name"));
    // With both names wrong only the sector is reported, so the sector is looked up before the
    // emitter.
    ExecuteCommandLine("em.lock nosuch:fire", 0);
    EXPECT_TRUE(Printed("Invalid sector name"));
    // Clear the console so the next check sees only em.vector's own line, not the one printed just
    // before.
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    ExecuteCommandLine("em.vector", 0);
    EXPECT_TRUE(Printed("Invalid sector name"));

    // The third argument is the index the search starts from: from 0, "fire" is found at 1; from 2
    // nothing is left; and names compare with case.
    EXPECT_EQ(FindEmitter(Sectors[0], "fire", 0), 1);
    EXPECT_EQ(FindEmitter(Sectors[0], "fire", 2), -1);
    EXPECT_EQ(FindEmitter(Sectors[0], "FIRE", 0), -1);  // exact names
    EXPECT_EQ(FindEmitter(Sectors[0], nullptr, 0), -1);
}

TEST_F(WorldCommandTest, SectorHeightMapRaisesCellsUnderUpwardFacesOnly) {
    // A cell preset higher than the floor shows that the command only raises cells.
    MarkerHeights[0 * kMarkerGridSide + 4] = 500;
    ExecuteCommandLine("gen_sectorhmap hall", 0);
    // The floor spans x 1000..1600 (cells 3..6) and z 0..300 (cells 0..1) at 100 + 50.
    EXPECT_EQ(Marker(3, 0), 150);
    EXPECT_EQ(Marker(6, 1), 150);
    EXPECT_EQ(Marker(4, 0), 500);  // never lowered
    EXPECT_EQ(Marker(7, 0), 0);
    EXPECT_EQ(Marker(3, 2), 0);
    // A second run over the same sector must leave every cell exactly as the first run left it.
    std::vector<uint16_t> once(MarkerHeights, MarkerHeights + kMarkerCells);
    ExecuteCommandLine("gen_sectorhmap hall", 0);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), MarkerHeights));

    // A piece hanging off the grid's edge fills only the cells inside it.
    Sectors[0].origin = {-500, 50, 262000};
    std::memset(MarkerHeights, 0, sizeof MarkerHeights);
    ExecuteCommandLine("gen_sectorhmap hall", 0);
    EXPECT_EQ(Marker(0, 1023), 150);
    EXPECT_EQ(Marker(0, 1022), 0);

    ExecuteCommandLine("gen_sectorhmap nosuch", 0);
    EXPECT_TRUE(LoggedError("Generate Sector Height Map: sector not found nosuch"));
}

TEST_F(WorldCommandTest, SkyGradientFromASmallImageFillsOnlyWhatItHas) {
    // A 2 by 2 image, so only the first two texels of the first two rows of the kSkyTableSide-wide
    // table can be filled.
    folder.Write("data/textures/grad.bmp", kdata::BmpFile24(2, 2, {0x00FF8040, 0x00112233, 0x00445566, 0x00778899}));
    static Model model{};
    // Vertex 0 lies on the vertical axis at y -200, below the -100 the check further down relies
    // on.
    std::vector<Vec3> vertices = {{0, -200, 0}, {100, 0, 0}, {0, 0, 0}};
    model.vertexCount = 3;
    model.positions = vertices.data();
    // The sphere set is restored and the static model's pointer cleared straight after the
    // command, so no shared resource keeps pointing at this test's local vector.
    ModelSet saved = CommonResources.skySphereModels;
    CommonResources.skySphereModels.modelCount = 1;
    CommonResources.skySphereModels.models[0] = &model;

    ExecuteCommandLine("r.loadskyspheregradient grad.bmp", 0);
    CommonResources.skySphereModels = saved;
    model.positions = nullptr;

    EXPECT_EQ(SkySphereGradient.vertexCount, 3);
    // On the axis below -100 the vertex takes texel (0, 0) twice: its own colour back.
    const uint32_t texel00 = SkySphereGradient.table[0];
    EXPECT_EQ(SkySphereGradient.vertexColours[0], texel00 & 0x00FFFFFFu);
    EXPECT_EQ(SkySphereGradient.table[2], 0u);              // beyond the image's width
    EXPECT_EQ(SkySphereGradient.table[2 * kSkyTableSide], 0u);  // beyond its height
    EXPECT_NE(SkySphereGradient.table[1], 0u);
    bool logged = false;
    // Matched by prefix; the rest of the warning line is not checked.
    for (const std::string& l : ErrorLogLines()) logged |= l.find("Sky gradient smaller than") == 0;
    EXPECT_TRUE(logged);
}

TEST_F(WorldCommandTest, DumpGfxListsWhatWasSpawnedOntoTheMainList) {
    RunCfg("procedure spark.init\n{\naddbasespeed\n}\nprocedure smoke.init\n{\naddbasespeed\n}\n");
    const int32_t spark = AddGfxObjectType("spark");
    const int32_t smoke = AddGfxObjectType("smoke");
    // Emitters and actions spawn by type.
    ASSERT_EQ(SpawnGfxObjectByType(spark, {0, 0, 0}), 0);
    ASSERT_EQ(SpawnGfxObjectByType(smoke, {1, 2, 3}), 1);
    ExecuteCommandLine("d.dumpgfx", 0);
    // Objects and types are cleared before the log is read, so later tests start with empty lists.
    ClearGfxObjects();
    ClearGfxObjectTypes();

    std::vector<std::string> dumped;
    for (const std::string& l : RenderLogLines())
        if (l.find(": ") == 1) dumped.push_back(l);
    EXPECT_EQ(dumped, (std::vector<std::string>{"0: spark", "1: smoke"}));
}

} // namespace
