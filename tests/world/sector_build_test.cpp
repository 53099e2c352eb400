// The sector build: decoded faces, groups, boxes, subsectors, light-map fallback and the
// sorted edge table against a brute-force reference.
#include <algorithm>
#include <random>

#include "sector_test_support.h"
#include "world/sector_build_local.h"
#include "world/sector_local.h"

namespace {

using test::BoxPiece;
using test::OneFile;
using test::SectorTest;

class SectorBuildTest : public SectorTest {};

// Checks how stored face data is decoded into sector faces, centres, normals and boxes.
TEST_F(SectorBuildTest, FacesAreDecoded) {
    kdata::CsfPiece p = BoxPiece("faces", {0, 0, 0}, {100, 100, 100});
    p.groups.resize(5);
    // Stored flags are translated, not copied: 0x2 decodes to 0x1C and 0x1E decodes to 0.
    p.faces[0].flags = 0x00000002;
    p.faces[1].flags = 0x0000001E;
    // The colour is stored with its top byte moved to the bottom, 0x11223344 becoming 0x22334411,
    // in both the live and the saved colours.
    p.faces[2].colors = {0x11223344, 0, 0, 0};
    // A group number past the piece's group count falls back to group 0. The shader comes from the
    // flags (9), not from shaderWord.
    p.faces[3].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 9, 7));  // group 7 of 5
    p.faces[3].shaderWord = 0x1234;
    // A repeated last corner marks a triangle. Corners 0, 1 and 3 average to x = 200/3 and y =
    // 100/3.
    p.faces[4].corners = {0, 1, 3, 3};  // a triangle
    Load("faces", OneFile(p));
    const Sector& s = Sectors[0];
    EXPECT_EQ(s.faces[0].flags, 0x1Cu);
    EXPECT_EQ(s.faces[1].flags, 0u);
    EXPECT_EQ(s.cornerColors[2][0], 0x22334411u);
    EXPECT_EQ(s.savedColors[2][0], 0x22334411u);
    EXPECT_EQ(FaceGroup(s.faces[3].flags), 0u);
    EXPECT_EQ(s.faces[3].shaderWord, 9u);
    EXPECT_EQ(s.firstFaceByShader[9], 3);
    EXPECT_EQ(s.firstFaceByShader[0], 0);
    EXPECT_EQ(s.firstFaceByShader[1], kNoShaderFace);
    // Triangle: centre of three corners, fourth side repeats the third.
    EXPECT_FLOAT_EQ(s.faceCenters[4][0], 200.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.faceCenters[4][1], 100.0f / 3.0f);
    EXPECT_EQ(s.faces[4].sideEdges[3], s.faces[4].sideEdges[2]);
    // Quad face 0 (z = 0): normal (0, 0, -1), radius to the corners.
    EXPECT_FLOAT_EQ(s.faces[0].normal.z, -1.0f);
    EXPECT_FLOAT_EQ(s.faces[0].normal.x, 0.0f);
    // The radius runs from the centre (50, 50, 0) to a corner: sqrt(50² + 50²).
    EXPECT_NEAR(s.faceCenters[0][3], std::sqrt(2.0f) * 50.0f, 1e-3f);
    // Boxes: raw box of the corners, widened by 256 and a further 1512.
    EXPECT_FLOAT_EQ(s.rawBox.maxX, 100.0f);
    EXPECT_FLOAT_EQ(s.box.minY, -256.0f);
    EXPECT_FLOAT_EQ(s.lightBox.maxZ, 100.0f + 256.0f + 1512.0f);
    EXPECT_FLOAT_EQ(s.center.x, 50.0f);
    EXPECT_NEAR(s.radius, std::sqrt(3.0f) * 612.0f * 0.5f, 1e-2f);
    EXPECT_FLOAT_EQ(s.initialBox.maxX, s.box.maxX);
}

// The file's first group becomes sector group 1 with a lowercased name. Face group numbers index
// sector groups, so group 0 holds the ungrouped faces.
TEST_F(SectorBuildTest, GroupsGetListsFlagsAndBounds) {
    kdata::CsfPiece p = BoxPiece("groups", {0, 0, 0}, {100, 100, 100});
    p.groups.resize(2);
    p.groups[0].name = "Big_Stairway";
    p.groups[0].pivot = {50, 0, 50};
    p.groups[1].name = "Glass";
    p.faces[1].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, 1));
    p.faces[5].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, 1));
    p.faces[2].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(10, 0, 2));
    p.faces[3].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(7, 0, 0));
    // The flag arguments on faces 2 to 4 drive the group and sector flags checked below; face 4 is
    // the portal.
    p.faces[4].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, 0, 0x21));
    Load("groups", OneFile(p));
    const Sector& s = Sectors[0];
    const SectorGroup& stairs = s.groups[1];
    EXPECT_STREQ(stairs.name, "big_stairway");
    EXPECT_EQ(stairs.flags & kGroupStair, kGroupStair);
    ASSERT_EQ(stairs.faceCount, 2);
    EXPECT_EQ(stairs.faces[0], 1);
    EXPECT_EQ(stairs.faces[1], 5);
    // Faces 1 (z = 100) and 5 (x = 100) use vertices 1, 3, 4, 5, 6, 7 in increasing order.
    ASSERT_EQ(stairs.vertexCount, 6);
    const uint16_t expected[] = {1, 3, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(stairs.vertices[i], expected[i]);
    EXPECT_FLOAT_EQ(stairs.position.x, 50.0f);
    EXPECT_FLOAT_EQ(stairs.motionRotation.m[0], 1.0f);
    EXPECT_GE(stairs.extent, 8.0f * 1.41f);
    EXPECT_EQ(s.groups[2].flags & kGroupFirstFaceMarked, kGroupFirstFaceMarked);
    EXPECT_TRUE(s.flags & kSectorLightMapFallback);
    // The sector flag is set, but the fallback field stays 0 because the file flags did not
    // request it.
    EXPECT_EQ(s.fallback, 0u);  // the file did not ask for the fallback
    EXPECT_TRUE(s.flags & kSectorHasWater);
    EXPECT_TRUE(s.flags & kSectorHasPortals);
    EXPECT_EQ(s.faces[4].flags & kFaceFlag01, 0u);  // cleared on the portal
    EXPECT_FLOAT_EQ(s.groups[0].baseMatrix.m[4], 1.0f);
}

TEST_F(SectorBuildTest, GroupBoundsFollowTheFrame) {
    // The group covers a 100 by 20 by 40 box with its pivot at the origin.
    kdata::CsfPiece p = BoxPiece("bounds", {0, 0, 0}, {100, 20, 40}, 1);
    p.groups.resize(1);
    p.groups[0].name = "lift";
    p.groups[0].pivot = {0, 0, 0};
    Load("bounds", OneFile(p));
    const SectorGroup& g = Sectors[0].groups[1];
    EXPECT_FLOAT_EQ(g.localCenter.x, 50.0f);
    EXPECT_FLOAT_EQ(g.center.y, 10.0f);
    // The extent is half the largest side, 50, times 1.41.
    EXPECT_FLOAT_EQ(g.extent, 50.0f * 1.41f);
}

// One grid case: box size, value of r.subsectors, piece flags and the expected subsector count.
struct SubsectorCase {
    float sizeX, sizeY, sizeZ;
    int32_t subsectorsVar;
    uint32_t flags;
    int32_t expected;
};

TEST_F(SectorBuildTest, SubsectorGridFollowsTheBox) {
    const SubsectorCase cases[] = {
        {5000, 5000, 3000, 1, 0, 12},    // nx 3, ny 2, nz 2
        {5000, 5000, 3000, 0, 0, 1},     // "r.subsectors" off
        {5000, 5000, 3000, 1, 0x20, 1},  // no split
        {40000, 100, 40000, 1, 0, 64},   // 8 x 1 x 8 at most
        {1000, 40000, 1000, 1, 0, 2},
    };
    for (const SubsectorCase& c : cases) {
        RenderVars.subsectors = c.subsectorsVar;
        kdata::CsfPiece p = BoxPiece("grid", {0, 0, 0}, {c.sizeX, c.sizeY, c.sizeZ});
        p.flags = c.flags;
        Load("grid", OneFile(p));
        EXPECT_EQ(Sectors[0].subsectorCount, c.expected) << c.sizeX << " " << c.subsectorsVar;
        // Cleared so each case loads into Sectors[0].
        ClearSectors();
    }
}

TEST_F(SectorBuildTest, LargeFacesAreInEverySubsector) {
    // This box splits into 6 by 2 by 6 cells. Face 3 is moved into group 1, so it must be absent
    // from every subsector.
    kdata::CsfPiece p = BoxPiece("big", {0, 0, 0}, {10000, 4000, 10000});
    p.faces[3].flags = kdata::CsfStoredFaceFlags(kdata::CsfFaceFlags(0, 0, 1));
    p.groups.resize(1);
    Load("big", OneFile(p));
    const Sector& s = Sectors[0];
    ASSERT_EQ(s.subsectorCount, 6 * 2 * 6);
    EXPECT_FLOAT_EQ(s.cellCount.x, 6.0f);
    for (int i = 0; i < s.subsectorCount; ++i) {
        const Subsector& sub = s.subsectors[i];
        ASSERT_EQ(sub.faceCount, 5) << i;  // every static face (radius > 3000), not the group's
        for (int k = 0; k < sub.faceCount; ++k) EXPECT_NE(sub.faces[k], 3);
        EXPECT_EQ(sub.vertexCount, 8);
    }
    // Cell (ix 1, iy 0, iz 0) is index 1; its box is the cell widened by 0.5.
    EXPECT_FLOAT_EQ(s.subsectors[1].box.minX, -256.0f + s.cellSize.x - 0.5f);
    EXPECT_NE(dir_.Read("render.log").find("Creating subsectors in big: 72"), std::string::npos);
}

TEST_F(SectorBuildTest, SmallFacesGoToNearbySubsectors) {
    // The box spans -256 to 8256, and 8512 / 5 gives cells of 1702.4, so the last cell starts at
    // 6553.6. Face 6 at x 6900 lies 346.4 past cell 3, which ends there, but far beyond cell 2,
    // which ends at 4851.2.
    kdata::CsfPiece p = BoxPiece("room", {0, 0, 0}, {8000, 100, 100});
    // A small quad in the last cell (x from 6553), within 512 of the cell before it.
    const uint32_t base = uint32_t(p.vertices.size());
    p.vertices.push_back({6900, 0, 0});
    p.vertices.push_back({7000, 0, 0});
    p.vertices.push_back({7000, 0, 100});
    p.vertices.push_back({6900, 0, 100});
    kdata::CsfFace f;
    f.corners = {base, base + 1, base + 2, base + 3};
    p.faces.push_back(f);
    Load("room", OneFile(p));
    const Sector& s = Sectors[0];
    ASSERT_EQ(s.subsectorCount, 5);
    // Reports whether a subsector's face list contains the face.
    auto holds = [&](int sub, int face) {
        const Subsector& ss = s.subsectors[sub];
        return std::find(ss.faces, ss.faces + ss.faceCount, face) != ss.faces + ss.faceCount;
    };
    EXPECT_FALSE(holds(0, 6));
    EXPECT_TRUE(holds(4, 6));
    EXPECT_TRUE(holds(3, 6));  // within 512 of its box
    EXPECT_FALSE(holds(2, 6));
}

TEST_F(SectorBuildTest, LightMapsAndFallback) {
    kdata::CsfPiece p = BoxPiece("lit", {0, 0, 0}, {100, 100, 100});
    kdata::CsfLightMap small{8, 8, std::vector<uint32_t>(64, 1)};
    kdata::CsfLightMap large{32, 16, std::vector<uint32_t>(512, 2)};
    // Light-map number 1 refers to the second map, large (32 by 16). Loading two maps advances
    // SectorLightMaps.next to 3.
    p.lightMaps = {small, large};
    p.flags = kSectorLightMapFallback;
    // Face 2 is the reference face. Faces without a usable map (none, -1 or the out-of-range 300)
    // take its map, and face 1's UVs of 9 are overwritten.
    p.faces[2].faceWord = kFaceLightMapReference;
    p.faces[2].lightMap = 1;
    p.faces[4].lightMap = 1;
    p.faces[0].lightMap = -1;
    p.faces[5].lightMap = 300;
    p.faces[1].lightMapUvs = {9, 9, 9, 9, 9, 9, 9, 9};
    Load("lit", OneFile(p));
    const Sector& s = Sectors[0];
    EXPECT_EQ(SectorLightMaps.next, 3);
    // Number 1 names the piece's last light map; every face without one takes the
    // reference face's map and its constant UV.
    for (int f = 0; f < 6; ++f) EXPECT_EQ(s.lightMapNumbers[f], 2) << f;
    EXPECT_FLOAT_EQ(s.lightMapUvs[1][0], 28.0f / 32.0f);
    EXPECT_FLOAT_EQ(s.lightMapUvs[1][7], 12.0f / 16.0f);
    EXPECT_FLOAT_EQ(s.lightMapUvs[4][0], 0.0f);  // a face with its own map keeps its UVs
    EXPECT_EQ(dir_.Read("render.log").find("Shadow map error"), std::string::npos);
}

// Without a reference face, the fallback logs an error naming the sector and leaves face UVs
// untouched.
TEST_F(SectorBuildTest, FallbackWithoutReferenceFaceIsLogged) {
    kdata::CsfPiece p = BoxPiece("unlit", {0, 0, 0}, {100, 100, 100});
    p.flags = kSectorLightMapFallback;
    p.faces[1].lightMapUvs = {9, 9, 9, 9, 9, 9, 9, 9};
    Load("unlit", OneFile(p));
    EXPECT_NE(dir_.Read("render.log").find("Shadow map error in sector: unlit"), std::string::npos);
    EXPECT_FLOAT_EQ(Sectors[0].lightMapUvs[1][0], 9.0f);
}

TEST_F(SectorBuildTest, NoEdgesWithoutRealShadows) {
    RenderVars.realshadows = 0;
    Load("plain", OneFile(BoxPiece("plain", {0, 0, 0}, {1, 1, 1})));
    EXPECT_EQ(Sectors[0].edgeCount, 0);
    RenderVars.realshadows = 1;
    // A closed box has 12 edges, each shared by two faces, so every face2 is set.
    Load("closed", OneFile(BoxPiece("closed", {0, 0, 0}, {1, 1, 1})));
    const Sector& s = Sectors[1];
    EXPECT_EQ(s.edgeCount, 12);
    for (int e = 0; e < s.edgeCount; ++e) EXPECT_GE(s.edges[e].face2, 0);
}

// Edge table against a brute-force reference on random orientable meshes: quads and
// triangles of a grid with shuffled vertex numbers and some faces left out.
TEST_F(SectorBuildTest, EdgeTableMatchesBruteForce) {
    // A fixed seed keeps the 40 random meshes reproducible.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const int w = 2 + int(rng() % 14), h = 2 + int(rng() % 14);
        std::vector<uint32_t> number((w + 1) * (h + 1));
        for (size_t i = 0; i < number.size(); ++i) number[i] = uint32_t(i);
        // Shuffled numbers make vertex indices unrelated to grid position, so edge order cannot
        // follow layout.
        std::shuffle(number.begin(), number.end(), rng);
        kdata::CsfPiece p;
        p.name = "mesh";
        p.vertices.resize(number.size());
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                p.vertices[number[y * (w + 1) + x]] = {float(x) * 64, float(rng() % 16), float(y) * 64};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // About one cell in five is left out, which leaves open edges whose face2 stays
                // -1.
                if (rng() % 5 == 0) continue;
                const uint32_t a = number[y * (w + 1) + x], b = number[y * (w + 1) + x + 1];
                const uint32_t c = number[(y + 1) * (w + 1) + x + 1], d = number[(y + 1) * (w + 1) + x];
                kdata::CsfFace f;
                // Each cell becomes a quad or two triangles with a repeated last corner. All faces
                // wind the same way, so a shared side appears reversed in its neighbour.
                if (rng() % 2) {
                    f.corners = {a, b, c, d};
                    p.faces.push_back(f);
                } else {
                    f.corners = {a, b, c, c};
                    p.faces.push_back(f);
                    f.corners = {a, c, d, d};
                    p.faces.push_back(f);
                }
            }
        Load("mesh", OneFile(p));
        // Sectors accumulate until ClearSectors, so the mesh just loaded is the last one.
        const Sector& s = Sectors[SectorCount - 1];

        struct RefEdge {
            uint32_t a, b;
            int32_t face1, face2;
        };
        std::vector<RefEdge> ref;
        // Brute force: each side a→b is matched against an earlier edge b→a and becomes its second
        // face; otherwise it starts a new edge with face2 -1.
        for (int fi = 0; fi < int(p.faces.size()); ++fi) {
            const auto& c = p.faces[fi].corners;
            const int sides = c[2] == c[3] ? 3 : 4;
            for (int k = 0; k < sides; ++k) {
                const uint32_t a = c[k], b = c[(k + 1) % sides];
                auto it = std::find_if(ref.begin(), ref.end(),
                                       [&](const RefEdge& e) { return e.a == b && e.b == a; });
                if (it != ref.end()) it->face2 = fi;
                else ref.push_back({a, b, fi, -1});
            }
        }
        // Sorting by EdgeKey gives the order the sector's table must have.
        std::sort(ref.begin(), ref.end(),
                  [](const RefEdge& x, const RefEdge& y) { return EdgeKey(x.a, x.b) < EdgeKey(y.a, y.b); });
        ASSERT_EQ(s.edgeCount, int32_t(ref.size())) << round;
        for (size_t e = 0; e < ref.size(); ++e) {
            ASSERT_EQ(s.edges[e].a, ref[e].a) << round << " " << e;
            ASSERT_EQ(s.edges[e].b, ref[e].b);
            ASSERT_EQ(s.edges[e].face1, ref[e].face1);
            ASSERT_EQ(s.edges[e].face2, ref[e].face2);
        }
        // Each side of each face names the edge joining its corners.
        for (int fi = 0; fi < s.faceCount; ++fi) {
            const SectorFace& face = s.faces[fi];
            const int sides = face.corners[2] == face.corners[3] ? 3 : 4;
            for (int k = 0; k < sides; ++k) {
                const uint32_t a = face.corners[k], b = face.corners[(k + 1) % sides];
                const SectorEdge& e = s.edges[face.sideEdges[k]];
                ASSERT_TRUE((e.a == a && e.b == b) || (e.a == b && e.b == a));
            }
        }
        // Absent keys are not found.
        for (int probe = 0; probe < 50; ++probe) {
            const uint32_t key = EdgeKey(rng() % 300, rng() % 300);
            const bool present = std::any_of(ref.begin(), ref.end(),
                                             [&](const RefEdge& e) { return EdgeKey(e.a, e.b) == key; });
            const int32_t last = s.edgeCount - 1;
            EXPECT_EQ(SearchEdge(s, last / 2, 0, last, key) != 0, present);
        }
        // Cleared so the next round starts from an empty table.
        ClearSectors();
    }
}

} // namespace
