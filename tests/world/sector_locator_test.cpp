/*
 * Checks PointInSector, which decides whether a point lies above a sector piece's floor within a
 * probe's reach, and FindCameraSector, which picks the camera's piece from those placed in a
 * map-sector cell. Each test builds flat pieces in Sectors[0] and Sectors[1] through
 * FloorPiece::Make, then passes a piece, the origin it was made with, a point and a FloorProbe.
 * The probe keeps the nearest floor distance across calls, so a later piece wins only with a floor
 * no farther away.
 */
#include "terrain_fixture.h"

#include "sim/sim.h"
#include "world/sector_local.h"
#include "world/sector_locator_local.h"

namespace {

using test::FloorPiece;
using test::TerrainTest;

// Builds a probe with no face hit yet and a reach of length; faces whose word matches mask are
// passed over, as the last checks of the second test show.
FloorProbe FreshProbe(float length, uint32_t mask = 0) {
    FloorProbe p{};
    p.length = length;
    p.faceMask = mask;
    p.hitFace = -1;
    return p;
}

// a_ and b_ own the arrays that Make points A and B at; A and B are references into the global
// sector table.
class FloorProbeTest : public TerrainTest {
protected:
    FloorPiece a_, b_;
    Sector& A = Sectors[0];
    Sector& B = Sectors[1];
};

TEST_F(FloorProbeTest, NearestFloorWinsAndEqualDistanceReplaces) {
    a_.Make(A, {1000, 0, 1000}, 0.0f, 100.0f, true);
    FloorProbe probe = FreshProbe(32000.0f);
    // The point sits 10 across and 5 deep inside the triangle and 100 above its floor, so the
    // probe takes length 100 and face 0.
    EXPECT_EQ(PointInSector(A, 1000, 0, 1000, 1010, 100, 1005, probe), 1);
    EXPECT_EQ(probe.length, 100.0f);
    EXPECT_EQ(probe.hitFace, 0);
    EXPECT_EQ(probe.end.y, 0.0f);

    b_.Make(B, {1000, -50, 1000}, 0.0f, 100.0f, false);
    b_.faceWords[0] = 0;
    // B's floor lies 150 below the point, beyond the 100 the probe already holds, so it is refused
    // and the length stays.
    EXPECT_EQ(PointInSector(B, 1000, -50, 1000, 1010, 100, 1005, probe), 0);  // 150 below
    EXPECT_EQ(probe.length, 100.0f);

    // Moving B to y 0 puts its floor exactly 100 below; hitFace is cleared first so the hit shows
    // an equal distance replaces the earlier one.
    B.origin.y = 0.0f;
    probe.hitFace = -1;
    EXPECT_EQ(PointInSector(B, 1000, 0, 1000, 1010, 100, 1005, probe), 1);  // exactly 100
    EXPECT_EQ(probe.hitFace, 0);
}

TEST_F(FloorProbeTest, EdgesToleranceSteepFacesAndMask) {
    a_.Make(A, {0, 0, 0}, 0.0f, 100.0f, true);
    b_.Make(B, {0, 0, 0}, 0.0f, 100.0f, false);
    struct Case {
        const char* what;
        const Sector* piece;
        float x, z;
        int32_t result;
    };
    // A point on a triangle's edge counts, but the triangle refuses an offset of -5e-7 that the
    // quad still takes; the quad's tolerance ends before -1e-5, and (40, 60) lies past the
    // triangle's diagonal.
    const Case cases[] = {
        {"triangle, point above its diagonal edge", &A, 50.0f, 50.0f, 1},
        {"triangle, point above its first edge", &A, 50.0f, 0.0f, 1},
        {"triangle, point just outside its first edge", &A, 50.0f, -5.0e-7f, 0},
        {"triangle, point off its diagonal", &A, 40.0f, 60.0f, 0},
        {"quad, point just outside within tolerance", &B, 50.0f, -5.0e-7f, 1},
        {"quad, point outside beyond tolerance", &B, 50.0f, -1.0e-5f, 0},
        {"quad, point inside", &B, 40.0f, 60.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloorProbe probe = FreshProbe(1000.0f);
        EXPECT_EQ(PointInSector(*c.piece, 0, 0, 0, c.x, 10.0f, c.z, probe), c.result);
    }

    b_.faces[0].normal = {0.995f, 0.09f, 0.0f};
    FloorProbe probe = FreshProbe(1000.0f);
    EXPECT_EQ(PointInSector(B, 0, 0, 0, 40.0f, 10.0f, 60.0f, probe), 0);  // never a floor

    b_.faces[0].normal = {0.0f, 1.0f, 0.0f};
    b_.faceWords[0] = kCameraFaceMask;
    probe = FreshProbe(1000.0f, kCameraFaceMask);
    EXPECT_EQ(PointInSector(B, 0, 0, 0, 40.0f, 10.0f, 60.0f, probe), 0);
    probe = FreshProbe(1000.0f, 0);
    EXPECT_EQ(PointInSector(B, 0, 0, 0, 40.0f, 10.0f, 60.0f, probe), 1);
}

TEST_F(FloorProbeTest, FloorUnderTheTerrainCountsAsOutdoors) {
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) TerrainHeights[z * 512 + x] = 1000;
    a_.Make(A, {600, 990, 600}, 0.0f, 300.0f, false);
    FloorProbe probe = FreshProbe(32000.0f);
    // Clear leaves every terrain cell without a texture, so the heights of 1000 are no terrain yet
    // and the piece holds the point 60 above its floor at 990.
    EXPECT_EQ(PointInSector(A, 600, 990, 600, 700, 1050, 700, probe), 1);  // no terrain
    SetTerrain(1, 1);
    probe = FreshProbe(32000.0f);
    // With a texture on the point's cell (1, 1), the point at 1050 is above the terrain surface of
    // 1000.
    EXPECT_EQ(PointInSector(A, 600, 990, 600, 700, 1050, 700, probe), 0);
    // Below the terrain surface the piece holds the point again.
    probe = FreshProbe(32000.0f);
    EXPECT_EQ(PointInSector(A, 600, 990, 600, 700, 995, 700, probe), 1);
}

TEST_F(FloorProbeTest, CameraTakesThePieceWithTheNearerFloor) {
    RenderVars.hints = 1;
    const Vec3 camera{17000.0f, 500.0f, 16500.0f};  // map-sector cell (1, 1)
    a_.Make(A, {16900, 400, 16400}, 0.0f, 300.0f, false);  // floor 100 below
    A.flags = kSectorHasPortals;
    b_.Make(B, {16900, 300, 16400}, 0.0f, 300.0f, true);   // floor 200 below
    // Registers both pieces as one sector file in cell (1, 1), the map-sector cell the camera lies
    // in.
    PlacePieces(2, 1, 1);
    Camera.position = camera;
    FindCameraSector();
    EXPECT_EQ(CameraLocation.sector, 0);
    EXPECT_EQ(CameraLocation.piece, 0);
    EXPECT_EQ(CameraLocation.cellX, 1);
    EXPECT_EQ(CameraLocation.cellZ, 1);
    EXPECT_EQ(CameraLocation.floorFace, 0);
    EXPECT_EQ(CameraLocation.inPortalSector, 1);
    EXPECT_EQ(CameraLocation.origin.y, 400.0f);
    EXPECT_EQ(SectorLocator.viewMask, kViewMaskPortalHints);

    // The nearer floor in the second piece; the portal flag follows it.
    A.origin.y = 250.0f;
    A.flags |= kSectorNoPortalHints;
    B.flags = kSectorHasPortals | kSectorNoPortalHints;
    FindCameraSector();
    EXPECT_EQ(CameraLocation.sector, 1);
    EXPECT_EQ(CameraLocation.inPortalSector, 1);
    EXPECT_EQ(SectorLocator.viewMask, 0u);

    // A locked piece is passed over.
    B.lockWord = 1;
    FindCameraSector();
    EXPECT_EQ(CameraLocation.sector, 0);

    // Outside every piece the record stays as the caller left it.
    CameraLocation = CameraLocationRecord{};
    Camera.position = Vec3{-5000.0f, 0.0f, 300000.0f};
    FindCameraSector();
    EXPECT_EQ(CameraLocation.sector, -1);
    // Camera is global and Clear does not reset it.
    Camera.position = Vec3{0.0f, 0.0f, 0.0f};
}

} // namespace
