/*
 * Tests the portal visibility walk and the sector drawing. The walk covers listing sectors from
 * the camera into the SRL, following portals into the render list, box tests against the frustum
 * and clipping portal polygons. Rooms are built by AddRoom into the fixture's PieceStore objects.
 * Sectors entries point into those stores, so the stores must stay in place while a test runs. The
 * fixture places a 640 x 480 view at (512, 256, -100) looking along -z and clears the sector
 * records before and after each test. Drawing tests start the renderer only after the rooms exist
 * and read the batch vertices and indices back from the recording device.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "net/net.h"
#include "render/scene_local.h"
#include "render/sector_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using platform::gfx::DrawSnapshot;

using test::AddQuad;
using test::PieceStore;

// Rooms 1024 wide along -z, joined by portal quads in the middle of the wall between them.
class SceneTest : public RenderTest {
protected:
    // Sector records are cleared before any room is built. The camera matrix, its inverse and the
    // frustum side planes are computed in that order, and a test that turns the camera repeats the
    // first two steps.
    void SetUp() override {
        RenderTest::SetUp();
        ClearTables();
        VideoVars.sx = 640;
        VideoVars.sy = 480;
        RenderVars.showsectors = 1;
        RenderVars.portalclip = 1;
        RenderVars.extendportals = 1;
        RenderVars.view = 36;
        Camera = CameraRecord{};
        Camera.position = {512.0f, 256.0f, -100.0f};
        Camera.projScaleX = Camera.projScaleY = 320.0f;
        CameraProjection = {320.0f, 320.0f};
        ScreenRectSet(ViewportRect, 640, 480);
        CalcCameraMatrix(0.0f, 0.0f, 0.0f);
        CalcInvCameraMatrix();
        CalcFrustumSidePlanes();
    }
    void TearDown() override {
        ClearTables();
        Camera = CameraRecord{};
        RenderTest::TearDown();
    }
    static void ClearTables() { test::ClearSectorRecords(); }

    // Room `i` of a chain: its far wall with `portals` portals in it to pieces `link` on (255:
    // the outdoors; -1 none), carrying extra face flags.
    void AddRoom(int i, int link, uint32_t portalFlags = 0, uint32_t sectorFlags = 0x102, int portals = 1) {
        // Room i spans z from -1024 i to -1024 (i + 1); room 2, for example, runs from -2048 to
        // -3072.
        PieceStore& store = stores_[size_t(i)];
        Sector& s = Sectors[i];
        const float z0 = -1024.0f * float(i), z1 = -1024.0f * float(i + 1);
        // Each portal is a 256 x 256 quad in the middle of the 1024 x 512 far wall. Its face word
        // carries bit 0x20 and the target piece in the bits from 16 up. Portal k leads to piece
        // link + k, so several portals reach consecutive pieces.
        for (int k = 0; k < portals && link >= 0; ++k)
            AddQuad(store, {{{384, 128, z1}, {384, 384, z1}, {640, 384, z1}, {640, 128, z1}}}, {0, 0, 1},
                    0x20 | uint32_t(link + k) << 16 | portalFlags);
        // The solid wall is added after the portals, so portal faces come first in the face list.
        AddQuad(store, {{{0, 0, z1}, {0, 512, z1}, {1024, 512, z1}, {1024, 0, z1}}}, {0, 0, 1}, 0);
        test::FillPiece(i, store, {0, 1024, 0, 512, z1, z0}, sectorFlags);
        std::snprintf(s.name, sizeof s.name, "room%d", i);
        s.radius = 800;
    }
    void Chain(int rooms, uint32_t sectorFlags = 0x102) {
        // Each room links to the next one and the last links to none, so ten rooms make a straight
        // corridor along -z.
        for (int i = 0; i < rooms; ++i) AddRoom(i, i + 1 < rooms ? i + 1 : -1, 0, sectorFlags);
        OneFile(rooms);
    }
    static void OneFile(int pieces) { test::OneFileWithCameraInPieceZero(pieces); }
    // Copies the SRL's current entries so a whole list can be compared in one check.
    std::vector<int32_t> ListedSrl() const { return {SRL.entries, SRL.entries + SRL.count}; }

    // Eighty stores leave room for the 71 pieces of the full-list test.
    PieceStore stores_[80];
};

// Ten rooms in a row list only pieces 0 to 7. The camera's piece has portal mark 0 and a piece
// reached through portals, such as 3, has mark 1.
TEST_F(SceneTest, PortalChainListsTheCameraPieceAndSevenMore) {
    Chain(10);
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(SectorViews[0].portalMark, 0);
    EXPECT_EQ(SectorViews[3].portalMark, 1);
    // The planes of room 1's portal: a point straight ahead through it is inside all four,
    // one beside the opening is not.
    EXPECT_EQ(PointInsideFourPlanes(SectorViews[1].portalPlanes, 0, 0, -2000), 1);
    EXPECT_EQ(PointInsideFourPlanes(SectorViews[1].portalPlanes, 300, 0, -924), 0);

    // Without extendportals the walk stops at the piece right behind the first portal.
    RenderVars.extendportals = 0;
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0, 1}));

    // Without flag 2 the walk stops behind the first portal as well.
    RenderVars.extendportals = 1;
    for (int i = 0; i < 10; ++i) Sectors[i].flags = 0x100;
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0, 1}));
}

// Turned half a turn, the eye faces away from every portal, so only its own piece is listed.
TEST_F(SceneTest, PortalOutOfViewOrBehindIsNotFollowed) {
    Chain(3);
    Camera.position = {512.0f, 256.0f, -100.0f};
    CalcCameraMatrix(3.14159265f, 0.0f, 0.0f);  // looking back along +z
    CalcInvCameraMatrix();
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0}));
}

// Two portals into piece 1 still list it once, and its portal mark stays 0.
TEST_F(SceneTest, TwoPortalsIntoOnePieceListItOnceWithoutMark) {
    AddRoom(0, 1, 0, 0x102, 1);
    // A second opening into the same piece, side by side with the first.
    PieceStore& store = stores_[0];
    AddQuad(store, {{{100, 128, -1024}, {100, 384, -1024}, {300, 384, -1024}, {300, 128, -1024}}}, {0, 0, 1},
            0x20 | 1u << 16);
    std::swap(store.faces[1], store.faces[2]);  // portals first
    // The extra quad grew the store, so the sector's face and vertex pointers and counts are taken
    // again from it.
    Sectors[0].faces = store.faces.data();
    Sectors[0].faceCount = int32_t(store.faces.size());
    Sectors[0].positions = store.positions.data();
    Sectors[0].vertexCount = int32_t(store.positions.size());
    AddRoom(1, -1);
    OneFile(2);
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(SectorViews[1].portalMark, 0);
}

// A portal to piece 255 with face flag 0x40 lists nothing further. It lowers the view mask from
// 192 to 128 and counts one terrain portal.
TEST_F(SceneTest, PortalToTheOutdoorsOpensTheViewMask) {
    AddRoom(0, 255, 0x40);
    OneFile(1);
    SectorLocator.viewMask = 192;
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0}));
    EXPECT_EQ(SectorLocator.viewMask, 128u);
    EXPECT_EQ(SceneState.terrainPortalCount, 1);
}

// A link to a piece the file does not hold is ignored.
TEST_F(SceneTest, DamagedLinksAreSkipped) {
    AddRoom(0, 9);  // the file has two pieces: piece 9 does not exist
    AddRoom(1, -1);
    OneFile(2);
    Sectors[0].faces[1].corners[2] = 999;  // a corner beyond the vertices: the wall is skipped
    BuildSRLFromCamera();
    EXPECT_EQ(ListedSrl(), (std::vector<int32_t>{0}));
    // With the wall's corner out of range, drawing piece 0 sends no draw, yet the piece is still
    // flagged as drawn.
    Start();
    RenderVisibleSectors();
    EXPECT_TRUE(gfx::Recording().Draws().empty());
    EXPECT_EQ(SectorDrawnFlags[0], 1);
}

// Seventy portals from piece 0 lead to seventy one-room pieces; the list stops at 61 entries.
TEST_F(SceneTest, AFullListStopsListingAndSaysSoOncePerArea) {
    AddRoom(0, 1, 0, 0x102, 70);
    for (int i = 1; i <= 70; ++i) AddRoom(i, -1, 0, 0x100);
    OneFile(71);
    BuildSRLFromCamera();
    EXPECT_EQ(SRL.count, 61);
    // The second build fills the list again, but errors.log must hold the overflow line only once.
    BuildSRLFromCamera();
    const std::string errors = folder_.Read("errors.log");
    const std::string line = "Too many sectors in SRL.";
    ASSERT_NE(errors.find(line), std::string::npos);
    EXPECT_EQ(errors.find(line, errors.find(line) + 1), std::string::npos);

    // The render list keeps the same limit.
    RenderList.count = 0;
    // Adding seventy pieces straight to the render list also stops at 61.
    for (int i = 0; i < 70; ++i) AddSectorToRenderList(i, 1);
    EXPECT_EQ(RenderList.count, 61);
}

// Four rooms followed through portals by outcodes list pieces 0 to 3 in order. Only pieces reached
// through a portal, such as 2, carry mark 1.
TEST_F(SceneTest, RenderListFollowsPortalsByOutcodes) {
    Chain(4);
    BuildRenderListThroughPortals(0, 0, 0);
    EXPECT_EQ(std::vector<int32_t>(RenderList.entries, RenderList.entries + RenderList.count),
              (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(SectorViews[0].portalMark, 0);
    EXPECT_EQ(SectorViews[2].portalMark, 1);

    // A piece drawn this frame is not listed again.
    RenderList.count = 0;
    SectorDrawnFlags[1] = 1;
    BuildRenderListThroughPortals(0, 0, 0);
    EXPECT_EQ(RenderList.count, 1);
}

TEST_F(SceneTest, BoxTestsAndPortalPolygonClipping) {
    // The box is 20 units on each side. The centres below, relative to the eye at z = -100, are
    // 400 ahead, 600 behind, on the eye, and 4488 to the right.
    const float box[6] = {-10, 10, -10, 10, -10, 10};
    EXPECT_TRUE(TestBoxInFrustum(box, Vec3{512, 256, -500}));   // ahead
    EXPECT_FALSE(TestBoxInFrustum(box, Vec3{512, 256, 500}));   // behind the eye
    EXPECT_TRUE(TestBoxInFrustum(box, Vec3{512, 256, -100}));   // straddling the eye
    EXPECT_FALSE(TestBoxInFrustum(box, Vec3{5000, 256, -500}));  // far right

    PortalPolygon.count = 4;
    const Vec3 square[4] = {{-1, -1, -5}, {-1, 1, -5}, {1, 1, -5}, {1, -1, -5}};
    for (int i = 0; i < 4; ++i) PortalPolygon.corners[i] = square[i];
    // Clipping the square at x = 0 keeps two old corners and adds two on the cut, four in all.
    EXPECT_EQ(ClipPortalPolygon(Vec3{1, 0, 0}), 4);  // keeps x >= 0
    for (int i = 0; i < PortalPolygon.count; ++i) EXPECT_GE(PortalPolygon.corners[i].x, 0.0f);
    EXPECT_EQ(ClipPortalPolygon(Vec3{-1, 0, 0}), 2);  // only the x = 0 edge is left
}

// The camera piece is listed by hand here: SRL count 1, with the camera located in portal sector
// 0.
TEST_F(SceneTest, SectorFacesAreDrawnAsFansWithTheirColours) {
    Chain(1);
    Start();
    FrameTime.frameStartMs = 777;
    BuildVisibility();  // r.hints off: only stamps the frame
    CameraLocation.inPortalSector = 1;
    CameraLocation.sector = 0;
    SRL.count = 1;
    RenderVisibleSectors();
    const auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    const DrawSnapshot& d = *draws[0];
    // A four-corner face becomes a fan of two triangles, (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(d.vertices.size(), 4u * sizeof(BatchVertex));
    BatchVertex v[4];
    std::memcpy(v, d.vertices.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[2].x, 1024.0f);
    EXPECT_FLOAT_EQ(v[2].z, -1024.0f);
    EXPECT_EQ(v[0].diffuse, 0xFF804020u);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(SectorDrawnFlags[0], 1);
    // The frame time stamped by BuildVisibility, 777, is copied to both the sector and its file
    // when the sector is drawn.
    EXPECT_EQ(Sectors[0].lastDrawnMs, 777u);
    EXPECT_EQ(SectorFiles.files[0].lastDrawnMs, 777u);
    EXPECT_EQ(DrawnSectors.count, 1);

    // Turned away, the wall faces the camera no more: nothing is drawn (a two-sided face is).
    gfx::Recording().calls.clear();
    // A normal along -z faces away from the eye; flag 1 makes the face two-sided, so it is drawn
    // again.
    Sectors[0].faces[0].normal = {0, 0, -1};
    RenderVisibleSectors();
    EXPECT_TRUE(gfx::Recording().Draws().empty());
    Sectors[0].faces[0].flags |= 1;
    RenderVisibleSectors();
    EXPECT_EQ(gfx::Recording().Draws().size(), 1u);
}

// Five rooms through portals give five draws, one per room, and each count agrees.
TEST_F(SceneTest, ChainThroughPortalsDrawsEveryListedRoomOnce) {
    Chain(5);
    Start();
    BuildSRLFromCamera();
    ASSERT_EQ(SRL.count, 5);
    RenderVisibleSectors();
    EXPECT_EQ(gfx::Recording().Draws().size(), 5u);
    EXPECT_EQ(DrawnSectors.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SectorDrawnFlags[i], 1) << i;
    EXPECT_EQ(OverlayCounts.drawnSectors, 5);
}

TEST_F(SceneTest, DistanceCullAndVertexFade) {
    RenderVars.view = 22;  // cull beyond 23 x 512 = 11776, fade from 18 x 512 = 9216
    Camera.position = {0, 0, 0};
    PieceStore& store = stores_[0];
    AddQuad(store, {{{-100, -100, 0}, {-100, 100, 0}, {100, 100, 0}, {100, -100, 0}}}, {0, 0, 1}, 0);
    Sector& s = Sectors[0];
    s.positions = store.positions.data();
    s.vertexCount = 4;
    s.faces = store.faces.data();
    s.faceCount = 1;
    // The store's colours are read as four corner colours per face.
    s.cornerColors = reinterpret_cast<uint32_t(*)[4]>(store.colours.data());
    s.rawBox = {-100, 100, -100, 100, -1, 1};
    s.radius = 100;
    SectorCount = 1;
    Start();

    struct Case {
        float distance;
        bool drawn;
    };
    // The cull distance, 11776, is raised by the sector's radius of 100. So 11876 is still drawn
    // and 11877 is not.
    for (const Case& c : {Case{11876.0f, true}, Case{11877.0f, false}}) {
        SectorDrawnFlags[0] = 0;
        DrawSector(0, 0, 0, -c.distance, 0);
        EXPECT_EQ(SectorDrawnFlags[0] != 0, c.drawn) << c.distance;
    }

    gfx::Recording().calls.clear();
    SectorDrawnFlags[0] = 0;
    DrawSector(0, 0, 0, -9728.0f, 0);  // 512 beyond the fade start: 255 - 63
    const auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    BatchVertex v[4];
    std::memcpy(v, draws[0]->vertices.data(), sizeof v);
    for (const BatchVertex& corner : v) EXPECT_EQ(corner.diffuse >> 24, 192u);
}

// Without a carried body the scene clears depth twice, once for the world and once more for the
// weapon. With a carried body, 3, it clears depth only once.
TEST_F(SceneTest, SceneClearsDepthForTheWeaponUnlessTheHostCarriesABody) {
    Start();
    const auto depthClears = [] {
        size_t n = 0;
        // Bit 2 of a Clear's first argument is the depth clear.
        for (const auto* c : gfx::Recording().Named("Clear")) n += (c->args[0] & 2) ? 1 : 0;
        return n;
    };
    ServerPlayers[0].carriedBody = 0;
    RenderScene();
    EXPECT_EQ(depthClears(), 2u);
    // The fixed order: depth clear, depth bias (the bits 4), the camera's projection, the
    // weapon's depth clear, depth bias 0.
    std::vector<std::string> order;
    for (const auto& c : gfx::Recording().calls) {
        if (c.name == "Clear" && (c.args[0] & 2)) order.push_back("clear depth");
        if (c.name == "SetRenderState" && c.args[0] == gfx::kRsDepthBias) order.push_back("bias " + std::to_string(c.args[1]));
        if (c.name == "SetTransform" && c.args[0] == gfx::kTransformProjection) order.push_back("projection");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"clear depth", "bias 4", "projection", "clear depth", "bias 0"}));
    gfx::Recording().calls.clear();
    ServerPlayers[0].carriedBody = 3;
    RenderScene();
    EXPECT_EQ(depthClears(), 1u);
    ServerPlayers[0].carriedBody = 0;

    // A camera at x = -600 lies in cell -1 and map-sector cell 0.
    Camera.position = {-600.0f, 0.0f, 100.0f};
    RenderScene();
    EXPECT_EQ(SceneState.cameraCellX, -1);
    // Cell -1 divided by 32 truncates toward zero, giving map-sector cell 0.
    EXPECT_EQ(SceneState.cameraCellX / 32, 0);
}

TEST_F(SceneTest, DeferredMaterialsListTheirSectorOnceAndBadMaterialsAreSkipped) {
    Chain(1);
    PieceStore& store = stores_[0];
    AddQuad(store, {{{0, 0, -1024}, {0, 100, -1024}, {100, 100, -1024}, {100, 0, -1024}}}, {0, 0, 1}, 0);
    AddQuad(store, {{{200, 0, -1024}, {200, 100, -1024}, {300, 100, -1024}, {300, 0, -1024}}}, {0, 0, 1}, 0);
    AddQuad(store, {{{400, 0, -1024}, {400, 100, -1024}, {500, 100, -1024}, {500, 0, -1024}}}, {0, 0, 1}, 0);
    // Faces 1 and 2 use material 1, which flag 1 makes deferred. Face 3 uses material 200, beyond
    // the three materials counted.
    store.faces[1].shaderWord = 1;  // a $postrender material
    store.faces[2].shaderWord = 1;
    store.faces[3].shaderWord = 200;  // beyond the area's lists
    test::FillPiece(0, store, {0, 1024, 0, 512, -1024, 0}, 0x102);
    // Material 1's faces start at face 1 of the sector.
    Sectors[0].firstFaceByShader[1] = 1;
    // The material count is saved so it can be put back once the test ends.
    const int32_t savedCount = Shaders.count;
    Shaders.count = 3;
    Shaders.records[1].flags = 1;
    RenderVars.seffects = 1;
    Start();
    DrawSector(0, 0, 0, 0, 0);
    // Two deferred faces list their sector once and mark material 1 as used. Face 3 is marked
    // visible but sent nowhere, so the only draw is the plain wall's four vertices.
    EXPECT_EQ(VisibleSectorList.count, 1);
    EXPECT_EQ(VisibleSectorList.sectors[0], 0);
    EXPECT_EQ(SectorViews[0].materialUsed[1], 1);
    EXPECT_EQ(Sectors[0].faces[3].flags & kFaceVisible, kFaceVisible);  // seen, but not drawn
    const auto draws = gfx::Recording().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertexCount, 4u);  // only the plain wall
    Shaders.records[1].flags = 0;
    Shaders.count = savedCount;
}

} // namespace
