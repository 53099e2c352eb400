// Sector linking: placement at markers, merging numbered files, moving pieces, global group
// numbers, portal links and the name lookups.
#include "sector_test_support.h"
#include "world/sector_local.h"

namespace {

using test::BoxPiece;
using test::OneFile;
using test::SectorTest;

// LoadNamed loads a file holding one box piece; Marker returns a writable reference into the
// marker grid.
class SectorLinkTest : public SectorTest {
protected:
    void LoadNamed(const std::string& file, const std::string& piece, float size = 100) {
        Load(file, OneFile(BoxPiece(piece, {0, 0, 0}, {size, size, size})));
    }
    // The grid is stored row by row: z picks the row and x the column.
    static uint16_t& Marker(int x, int z) { return SectorMarkers[z * kMarkerGridSide + x]; }
};

// Markers hold 256 plus a file index; each cell is 256 units. hall_1 and hall_2 are absorbed into
// hall_0, which drops its digit, and their markers are cleared. yard becomes file 1, so its marker
// 259 turns into 257.
TEST_F(SectorLinkTest, NumberedFilesMergeIntoTheFirst) {
    LoadNamed("hall_0", "a");
    LoadNamed("hall_1", "b");
    LoadNamed("hall_2", "c");
    LoadNamed("yard", "d");
    Marker(10, 20) = 256;
    MarkerHeights[20 * kMarkerGridSide + 10] = 300;
    Marker(12, 20) = 257;
    Marker(10, 24) = 258;
    Marker(100, 100) = 259;
    LinkSectors();

    ASSERT_EQ(SectorFiles.count, 2);
    EXPECT_STREQ(SectorFiles.files[0].name, "hall_");
    EXPECT_EQ(SectorFiles.files[0].sectorCount, 3);
    EXPECT_STREQ(SectorFiles.files[1].name, "yard");
    EXPECT_EQ(SectorFiles.files[1].firstSector, 3);
    EXPECT_EQ(Marker(100, 100), 257);
    EXPECT_EQ(Marker(12, 20), kMarkerEmpty);
    EXPECT_EQ(Marker(10, 24), kMarkerEmpty);
    EXPECT_EQ(Marker(10, 20), 256);

    // hall_1 stood 512 units further in x: its geometry moved there, its origin is hall_0's.
    const Sector& b = Sectors[1];
    EXPECT_TRUE(b.flags & kSectorMerged);
    // hall_1's marker is two cells from hall_0's, 2 x 256 = 512 in x; the 300 height of hall_0's
    // marker goes into the origin, which leaves the geometry at -300.
    EXPECT_FLOAT_EQ(b.positions[0].x, 512.0f);
    EXPECT_FLOAT_EQ(b.positions[0].y, -300.0f);
    EXPECT_FLOAT_EQ(b.origin.x, 2560.0f);
    EXPECT_FLOAT_EQ(b.origin.y, 300.0f);
    // secondOrigin keeps hall_1's own cell, 12 x 256 = 3072, while origin takes hall_0's 10 x 256
    // = 2560.
    EXPECT_FLOAT_EQ(b.secondOrigin.x, 3072.0f);
    // hall_2's marker sits four rows further on: 4 x 256 = 1024 in z.
    EXPECT_FLOAT_EQ(Sectors[2].positions[0].z, 1024.0f);
    EXPECT_FLOAT_EQ(Sectors[3].origin.x, 25600.0f);
    EXPECT_FALSE(Sectors[0].flags & kSectorMerged);
}

TEST_F(SectorLinkTest, OnlyFollowingFilesMerge) {
    LoadNamed("hall_0", "a");
    LoadNamed("yard", "b");
    LoadNamed("hall_1", "c");
    LoadNamed("tower", "d");
    LoadNamed("towers", "e");  // "tower" has no "_": it never absorbs another file
    LinkSectors();
    ASSERT_EQ(SectorFiles.count, 5);
    EXPECT_STREQ(SectorFiles.files[0].name, "hall_");
    EXPECT_STREQ(SectorFiles.files[2].name, "hall_");  // cut as well, nothing follows it
}

// Markers 100, 512 and 65534 are left alone and 600 is cleared. Both markers naming the missing
// file 1 are cleared too, but only one error line is logged. The marker at cell (7, 3) places file
// 0 at 7 x 256 in x and 3 x 256 in z.
TEST_F(SectorLinkTest, MarkerScanClearsInvalidMarkers) {
    LoadNamed("one", "a");
    Marker(0, 0) = 600;
    Marker(1, 0) = 512;
    Marker(2, 0) = 65534;
    Marker(3, 0) = 100;
    Marker(4, 0) = 257;  // names a file that is not loaded
    Marker(5, 0) = 257;
    Marker(7, 3) = 256;
    PlaceSectorsOnTerrain();
    EXPECT_EQ(Marker(0, 0), kMarkerEmpty);
    EXPECT_EQ(Marker(1, 0), 512);
    EXPECT_EQ(Marker(2, 0), 65534);
    EXPECT_EQ(Marker(3, 0), 100);
    EXPECT_EQ(Marker(4, 0), kMarkerEmpty);
    EXPECT_EQ(Marker(5, 0), kMarkerEmpty);
    EXPECT_FLOAT_EQ(SectorFiles.files[0].origin.x, 7 * 256.0f);
    EXPECT_FLOAT_EQ(Sectors[0].origin.z, 3 * 256.0f);
    EXPECT_FLOAT_EQ(Sectors[0].secondOrigin.z, 3 * 256.0f);
    const std::string errors = dir_.Read("errors.log");
    EXPECT_NE(errors.find("Sector marker names a sector file that is not loaded: 1"), std::string::npos);
    // Searching again past the first match proves the message appears only once.
    EXPECT_EQ(errors.find("loaded: 1", errors.find("loaded: 1") + 1), std::string::npos);
}

// With file 1 between them, files 0 and 2 are not contiguous, so the merge is refused and logged,
// and no file is removed.
TEST_F(SectorLinkTest, MergeNeedsFollowingPieces) {
    LoadNamed("a_0", "a");
    LoadNamed("b", "b");
    LoadNamed("a_1", "c");
    MergeSectorFile(0, 2);
    EXPECT_EQ(SectorFiles.count, 3);
    EXPECT_NE(dir_.Read("errors.log").find("not merged"), std::string::npos);
}

TEST_F(SectorLinkTest, MoveSectorMovesEveryPosition) {
    kdata::CsfPiece p = BoxPiece("mover", {0, 0, 0}, {100, 100, 100});
    p.lights.resize(1);
    p.objects.resize(1);
    p.emitters.resize(1);
    p.aiNodes.resize(1);
    p.groups.resize(1);
    p.groups[0].pivot = {1, 2, 3};
    p.groups[0].matrix = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    Load("mover", OneFile(p));
    Sector& s = Sectors[0];
    const Sector before = s;
    // The face centre is copied before the move so its y can be compared after.
    const Vec3 face0 = {s.faceCenters[0][0], s.faceCenters[0][1], s.faceCenters[0][2]};
    MoveSector(s, 10, 20, 30);
    EXPECT_FLOAT_EQ(s.positions[7].x, 110.0f);
    EXPECT_FLOAT_EQ(s.faceCenters[0][1], face0.y + 20);
    EXPECT_FLOAT_EQ(s.lights[0].field1.z, 30.0f);
    EXPECT_FLOAT_EQ(s.objects[0].position.x, 10.0f);
    EXPECT_FLOAT_EQ(s.emitters[0].position.y, 20.0f);
    EXPECT_FLOAT_EQ(s.aiNodes[0].position.z, 30.0f);
    // The group with pivot (1, 2, 3) shifts both its base and current position: 1 + 10 = 11 in x
    // and 3 + 30 = 33 in z.
    EXPECT_FLOAT_EQ(s.groups[1].basePosition.x, 11.0f);
    EXPECT_FLOAT_EQ(s.groups[1].position.z, 33.0f);
    EXPECT_FLOAT_EQ(s.groups[0].position.y, 20.0f);
    EXPECT_FLOAT_EQ(s.origin.x, before.origin.x + 10);
    EXPECT_FLOAT_EQ(s.rawBox.minY, before.rawBox.minY + 20);
    EXPECT_FLOAT_EQ(s.box.maxZ, before.box.maxZ + 30);
    EXPECT_FLOAT_EQ(s.lightBox.minX, before.lightBox.minX + 10);
    EXPECT_FLOAT_EQ(s.center.x, before.center.x + 10);
    // A move leaves the size of the bounds alone, so the radius does not change.
    EXPECT_FLOAT_EQ(s.radius, before.radius);
    EXPECT_FLOAT_EQ(s.subsectors[0].center.y, before.subsectors[0].center.y + 20);
    EXPECT_FLOAT_EQ(s.subsectors[0].box.maxX, before.subsectors[0].box.maxX + 10);
    // Untouched: the initial box, the group matrices and centres.
    EXPECT_FLOAT_EQ(s.initialBox.minX, before.initialBox.minX);
    EXPECT_FLOAT_EQ(s.groups[1].matrix.m[1], 1.0f);
    EXPECT_FLOAT_EQ(s.groups[1].center.x, before.groups[1].center.x);
}

TEST_F(SectorLinkTest, GlobalGroupsAreNumberedUpTo1023) {
    SectorCount = 17;
    // Numbers start at 1: 16 x 63 + 15 = 1023 groups, so the last one gets 1023 and next becomes
    // 1024.
    for (int i = 0; i < 16; ++i) Sectors[i].groupCount = 63;
    Sectors[16].groupCount = 15;
    std::strcpy(Sectors[16].groups[15].name, "Last");
    Sectors[16].groups[15].trigger = 9;
    Sectors[16].groups[15].flags = 0x20;
    CreateGGroups();
    EXPECT_EQ(GGroups.next, 1024);
    EXPECT_EQ(Sectors[0].groups[1].globalNumber, 1);
    EXPECT_EQ(Sectors[16].groups[15].globalNumber, 1023);
    const GGroup& last = GGroups.groups[1023];
    // The name is lowered in the global table and in the sector's own group.
    EXPECT_STREQ(last.name, "last");
    EXPECT_STREQ(Sectors[16].groups[15].name, "last");
    EXPECT_EQ(last.sector, 16);
    EXPECT_EQ(last.group, 15);
    EXPECT_EQ(last.trigger, 9);
    EXPECT_EQ(last.flags, 0x20u);
    // A 1024th group would pass the table, so building the numbers again halts.
    Sectors[16].groupCount = 16;
    EXPECT_HALT(CreateGGroups(), "GGroups counter exceeds 1024");
}

// Two pieces of one file, each with one leading portal; piece 1's portal corners are moved
// by `offset` in x.
kdata::CsfPiece PortalPiece(const std::string& name, float z, bool facingBack, float offset) {
    // Vertices 0 to 3 form the portal, shifted by offset in x, and 4 to 6 form a wall. The
    // portal's shader bits start at 77.
    kdata::CsfPiece p;
    p.name = name;
    p.vertices = {{offset, 0, z}, {offset + 100, 0, z}, {offset + 100, 100, z}, {offset, 100, z},
                  {0, 0, z + 50}, {100, 0, z + 50}, {100, 100, z + 50}};
    kdata::CsfFace portal;
    // Reversing the corner order flips the portal's normal, so one piece faces each way.
    portal.corners = facingBack ? std::array<uint32_t, 4>{0, 1, 2, 3}
                                : std::array<uint32_t, 4>{3, 2, 1, 0};
    portal.flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 77, 0, 0x20));
    kdata::CsfFace wall;
    // The wall repeats vertex 6, which makes it a triangle.
    wall.corners = {4, 5, 6, 6};
    p.faces = {portal, wall};
    return p;
}

TEST_F(SectorLinkTest, PortalsLinkByCornerSumAndOppositeNormal) {
    const struct {
        float offset;
        bool linked;
    } cases[] = {{0.0f, true}, {0.225f, true}, {0.25f, false}};  // corner sums differ by 4 x offset
    for (const auto& c : cases) {
        kdata::CsfFile f;
        f.pieces = {PortalPiece("front", 0, true, 0), PortalPiece("back", 0, false, c.offset)};
        Load("portals", f);
        RefreshPortalLinks();
        const uint32_t expectFront = c.linked ? 1 : kPortalNoLink;
        const uint32_t expectBack = c.linked ? 0 : kPortalNoLink;
        // A linked portal's shader bits hold the partner sector's index; an unlinked one gets
        // kPortalNoLink.
        EXPECT_EQ(FaceShaderBits(Sectors[0].faces[0].flags), expectFront) << c.offset;
        EXPECT_EQ(FaceShaderBits(Sectors[1].faces[0].flags), expectBack) << c.offset;
        ClearSectors();
    }
    // Same normals do not link.
    kdata::CsfFile f;
    f.pieces = {PortalPiece("front", 0, true, 0), PortalPiece("back", 0, true, 0)};
    Load("same", f);
    RefreshPortalLinks();
    EXPECT_EQ(FaceShaderBits(Sectors[0].faces[0].flags), kPortalNoLink);
}

TEST_F(SectorLinkTest, PortalsAfterTheFirstWallKeepTheirLink) {
    kdata::CsfFile f;
    f.pieces = {PortalPiece("front", 0, true, 0), PortalPiece("back", 0, false, 0)};
    // Moving the wall ahead of the portal means front's portal keeps its 77 and back's portal
    // finds no partner.
    std::swap(f.pieces[0].faces[0], f.pieces[0].faces[1]);
    Load("late", f);
    RefreshPortalLinks();
    EXPECT_EQ(FaceShaderBits(Sectors[0].faces[1].flags), 77u);
    EXPECT_EQ(FaceShaderBits(Sectors[1].faces[0].flags), kPortalNoLink);
}

TEST_F(SectorLinkTest, SectorLookups) {
    kdata::CsfFile f;
    // Names are lowered on load, so sectors 0 and 2 are both "hall".
    f.pieces = {BoxPiece("Hall", {0, 0, 0}, {1, 1, 1}), BoxPiece("yard", {0, 0, 0}, {1, 1, 1}),
                BoxPiece("hall", {0, 0, 0}, {1, 1, 1})};
    f.pieces[0].groups = {kdata::CsfGroup{"Door"}, kdata::CsfGroup{"lift"}};
    f.pieces[2].groups = {kdata::CsfGroup{"door"}};
    Load("look", f);

    int32_t cached = 5;
    // 5 is no valid cached index, so the search finds the first "hall".
    EXPECT_EQ(FindSector("hall", cached), 0);
    cached = 2;
    EXPECT_EQ(FindSector("hall", cached), 2);  // a valid cached index is kept
    cached = 1;
    // The match is exact and stored names are lower case, so "Hall" misses and the cache is set to
    // -1.
    EXPECT_EQ(FindSector("Hall", cached), -1);  // exact
    EXPECT_EQ(cached, -1);
    cached = 7;
    EXPECT_EQ(FindSectorNoCase("YARD", cached), 1);
    cached = 4;
    // A null name returns the cache unchanged.
    EXPECT_EQ(FindSectorNoCase(nullptr, cached), 4);

    int32_t s = 0, g = 0;
    // Sector and group names are matched without case, and group numbers start at 1, so lift is 2.
    FindSectorGroup("HALL", "Lift", s, g);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(g, 2);
    // A missing group still yields a sector, the last hall, with group 0.
    FindSectorGroup("hall", "window", s, g);  // no such group: the last hall, group 0
    EXPECT_EQ(s, 2);
    EXPECT_EQ(g, 0);
    FindSectorGroup("cellar", "door", s, g);
    EXPECT_EQ(s, -1);
    FindSectorGroup("hall", nullptr, s, g);
    EXPECT_EQ(s, -1);

    // An empty group name resolves to group 0 of the single matching sector.
    ResolveSectorGroup("Yard", "", s, g);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(g, 0);
    ResolveSectorGroup("hall", "LIFT", s, g);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(g, 2);
    // Both halls have a door group, and with no group both halls match, so each call halts.
    EXPECT_HALT(ResolveSectorGroup("hall", "door", s, g),
                "Multiple link results for sector: hall[door]");
    EXPECT_HALT(ResolveSectorGroup("hall", "", s, g), "Multiple link results for sector: hall[]");
    EXPECT_HALT(ResolveSectorGroup("Cellar", "x", s, g), "Sector[Group]: cellar[x] not found.");
    ResolveSectorGroup(nullptr, "x", s, g);
    EXPECT_EQ(s, -1);

    // Matching here is exact: "Lift" misses and returns 0, and so does a null name.
    EXPECT_EQ(FindGroupInSector(Sectors[0], "lift"), 2);
    EXPECT_EQ(FindGroupInSector(Sectors[0], "Lift"), 0);
    EXPECT_EQ(FindGroupInSector(Sectors[0], nullptr), 0);
    EXPECT_EQ(FindGroupInSectorIndex(2, "door"), 1);
    // Index 9 is past the three loaded sectors and returns 0.
    EXPECT_EQ(FindGroupInSectorIndex(9, "door"), 0);

    // No actions were loaded, so both lookups return -1.
    EXPECT_EQ(FindAction("open_door"), -1);
    EXPECT_EQ(FindActionByGroup(0, 1), -1);
}

} // namespace
