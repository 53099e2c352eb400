#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/core.h"
#include "sim/character_fixture.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;

void ClearTerrain() {
    std::memset(TerrainHeights, 0, sizeof TerrainHeights);
    std::memset(TerrainTextureIndex, 0xFF, sizeof TerrainTextureIndex);
    std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
}

// A context on the heap (it is large) with hand-placed surfaces.
struct Clip {
    std::unique_ptr<ClipContext> c = std::make_unique<ClipContext>();
    Clip() { ClearClipContext(*c); }

    void Quad(Vec3 a, Vec3 b, Vec3 d, Vec3 e, Vec3 normal, uint8_t flags = 0, uint16_t group = 0) {
        const int32_t i = c->surfaceCount++;
        c->pointCount = c->surfaceCount * 4;
        c->points[i * 4 + 0] = a;
        c->points[i * 4 + 1] = b;
        c->points[i * 4 + 2] = d;
        c->points[i * 4 + 3] = e;
        c->surfaces[i] = {};
        c->surfaces[i].flags = flags;
        c->surfaces[i].group = group;
        c->surfaces[i].body = -1;
        c->surfaces[i].normal = normal;
    }
    // A wall in the plane x = wx facing -x, from y0 to y1, wide along z.
    void WallFacingMinusX(float wx, float y0, float y1, uint8_t flags = 0, uint16_t group = 0) {
        Quad({wx, y0, kZ - 1000}, {wx, y0, kZ + 1000}, {wx, y1, kZ + 1000}, {wx, y1, kZ - 1000},
             {-1, 0, 0}, flags, group);
    }
    // A horizontal face at height y around the test point; up or down facing.
    void Flat(float y, bool up, uint8_t flags = 0, uint16_t group = 0) {
        Quad({kX - 500, y, kZ - 500}, {kX + 500, y, kZ - 500}, {kX + 500, y, kZ + 500},
             {kX - 500, y, kZ + 500}, {0, up ? 1.0f : -1.0f, 0}, flags, group);
    }
    void Column(float x, float z, float bottom, float top, float radius, uint32_t shape) {
        c->columns[c->columnCount++] = {x, z, bottom, top, radius, shape};
    }
    Vec3 Move(Vec3 p, float r = 32, float h = 240, float s = 74) {
        MoveWithCollision(*c, p, r, h, s);
        return p;
    }
};

TEST(MoveWithCollision, ClampsTheWorldAndLeavesNonFinitePositionsAlone) {
    Clip clip;
    const Vec3 low = clip.Move({100.0f, 0.0f, 300000.0f});
    EXPECT_EQ(low.x, 8192.0f);
    EXPECT_EQ(low.z, 256000.0f);

    Vec3 bad{std::numeric_limits<float>::quiet_NaN(), 0.0f, kZ};
    MoveWithCollision(*clip.c, bad, 32, 240, 74);
    EXPECT_TRUE(std::isnan(bad.x));
    EXPECT_EQ(bad.z, kZ);
}

TEST(MoveWithCollision, WallsPushOutOnlyInsideTheirBandAndNotWithoutVolume) {
    struct Case {
        float y0, y1;
        float radius;
        float expectedX;
    };
    // Mover at x = kX with radius 32; the wall 20 units ahead at kX + 20.
    const Case cases[] = {
        {0, 300, 32, kX + 20 - 32},  // a full wall pushes back to radius distance
        {0, 60, 32, kX},             // lies entirely below the step height
        {250, 400, 32, kX},          // entirely above the head
        {0, 300, 0, kX},             // radius 0: no wall pass
    };
    for (const Case& k : cases) {
        Clip clip;
        clip.WallFacingMinusX(kX + 20, k.y0, k.y1);
        const Vec3 p = clip.Move({kX, 0, kZ}, k.radius);
        EXPECT_NEAR(p.x, k.expectedX, 0.01f) << k.y0 << ".." << k.y1 << " r " << k.radius;
        EXPECT_EQ(p.z, kZ);
    }
}

TEST(MoveWithCollision, SlidesAlongAWallWhileWalkingDiagonally) {
    Clip clip;
    clip.WallFacingMinusX(kX + 40, -100, 400);
    Vec3 p{kX, 0, kZ};
    for (int step = 0; step < 20; ++step) {
        p.x += 5.0f;
        p.z += 5.0f;
        MoveWithCollision(*clip.c, p, 32, 240, 74);
    }
    EXPECT_NEAR(p.x, kX + 40 - 32, 0.01f);  // held off the wall
    EXPECT_NEAR(p.z, kZ + 100, 0.01f);      // kept all of the motion along it
}

TEST(MoveWithCollision, FloorsLiftUpToHalfTheHeightAndCeilingsHoldTheHead) {
    struct Case {
        float surfaceY;
        bool up;
        float expectedY;
    };
    const Case cases[] = {
        {100, true, 100},  // a step within half the height is climbed
        {130, true, 0},    // too high
        {200, false, 200 - 240 - 1},  // a ceiling above the middle pushes the feet down
        {100, false, 0},   // a ceiling below the middle is not a ceiling for this move
    };
    for (const Case& k : cases) {
        Clip clip;
        clip.Flat(k.surfaceY, k.up);
        const Vec3 p = clip.Move({kX, 0, kZ});
        EXPECT_NEAR(p.y, k.expectedY, 0.01f) << k.surfaceY;
    }
}

TEST(MoveWithCollision, ColumnsAreClimbedOrPushAtMost24AndAxisPushesAlongX) {
    struct Case {
        float cx, top;
        uint32_t shape;
        Vec3 expected;
    };
    const Case cases[] = {
        {kX + 10, 20, kClipColumnRound, {kX, 20, kZ}},          // climbed
        {kX + 10, 40, kClipColumnRound, {kX - 24, 0, kZ}},      // pushed, capped at 24
        {kX + 50, 40, kClipColumnRound, {kX - 10, 0, kZ}},      // pushed by radius - distance
        {kX + 50, 40, 0, {kX - 10, 0, kZ}},                     // square: along the larger axis
        {kX, 400, kClipColumnRound, {kX + 24, 0, kZ}},          // on the axis: along +x
        {kX, 400, 0, {kX + 24, 0, kZ}},
    };
    for (const Case& k : cases) {
        Clip clip;
        clip.Column(k.cx, kZ, -10, k.top, 60, k.shape);
        const Vec3 p = clip.Move({kX, 0, kZ});
        EXPECT_NEAR(p.x, k.expected.x, 0.01f) << k.cx << " top " << k.top;
        EXPECT_NEAR(p.y, k.expected.y, 0.01f) << k.cx << " top " << k.top;
        EXPECT_NEAR(p.z, k.expected.z, 0.01f) << k.cx << " top " << k.top;
    }
}

// Near the rim: a round column blocks by the true distance, so on the diagonal a mover within
// the radius along each axis may stand clear of it; a square one by the larger axis distance.
TEST(MoveWithCollision, ColumnRimsByDistanceRoundAndByAxisSquare) {
    struct Case {
        float dx, dz;
        uint32_t shape;
        Vec3 expected;  // from the mover's start
    };
    const float d40 = std::sqrt(2.0f * 40.0f * 40.0f);
    const Case cases[] = {
        {59.5f, 0.0f, kClipColumnRound, {-0.5f, 0.0f, 0.0f}},   // just inside
        {60.0f, 0.0f, kClipColumnRound, {0.0f, 0.0f, 0.0f}},    // on the rim
        {0.0f, -60.0f, kClipColumnRound, {0.0f, 0.0f, 0.0f}},
        {45.0f, 45.0f, kClipColumnRound, {0.0f, 0.0f, 0.0f}},   // within along each axis, 63.6 away
        {40.0f, 40.0f, kClipColumnRound, {-(60.0f - d40) / d40 * 40.0f, 0.0f, -(60.0f - d40) / d40 * 40.0f}},
        {45.0f, 45.0f, 0, {0.0f, 0.0f, -15.0f}},                // square: the corner still blocks
        {-60.0f, 10.0f, 0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        Clip clip;
        clip.Column(kX + k.dx, kZ + k.dz, -10, 400, 60, k.shape);
        const Vec3 p = clip.Move({kX, 0, kZ});
        EXPECT_NEAR(p.x - kX, k.expected.x, 0.02f) << k.dx << ", " << k.dz << " shape " << k.shape;
        EXPECT_NEAR(p.y, k.expected.y, 0.02f) << k.dx << ", " << k.dz << " shape " << k.shape;
        EXPECT_NEAR(p.z - kZ, k.expected.z, 0.02f) << k.dx << ", " << k.dz << " shape " << k.shape;
    }
}

TEST(MoveWithCollision, ReportsGroupsAndTouchOnlySurfacesDoNotBlock) {
    Clip clip;
    clip.WallFacingMinusX(kX + 20, 0, 300, kClipSurfaceTouchOnly, 7);
    clip.WallFacingMinusX(kX + 25, 0, 300, 0, 9);
    clip.Flat(50, true, kClipSurfaceTouchOnly, 3);
    const Vec3 p = clip.Move({kX, 0, kZ});
    EXPECT_NEAR(p.x, kX + 25 - 32, 0.01f);  // only the solid wall pushed
    EXPECT_EQ(p.y, 0.0f);                   // the touch-only floor did not lift
    EXPECT_EQ(clip.c->contactGroup, 7u);    // the first wall of a nonzero group stays
    EXPECT_EQ(clip.c->contactNormal.x, -1.0f);
    EXPECT_EQ(clip.c->floorGroup, 3u);

    Clip open;
    open.Flat(-10, true, 0, 0);
    open.Flat(40, true, 0, 5);
    open.Move({kX, 0, kZ});
    EXPECT_EQ(open.c->contactGroup, 5u);  // no wall: the floor's group
    EXPECT_EQ(open.c->contactNormal.y, 0.0f);
}

TEST(MoveWithCollision, AFallLandsOnTheFloorBelowInSteps) {
    Clip clip;
    clip.Flat(0, true);
    Vec3 p{kX, 300, kZ};
    float speed = 0.0f;
    for (int frame = 0; frame < 200 && p.y > 0.0f; ++frame) {
        speed += 10.0f;
        const float before = p.y;
        // Small vertical steps so that the floor is always within half the height.
        for (float left = speed; left > 0.0f; left -= 100.0f) {
            p.y -= std::min(left, 100.0f);
            MoveWithCollision(*clip.c, p, 32, 240, 74);
            if (p.y >= before - 0.01f || p.y == 0.0f) break;
        }
    }
    EXPECT_NEAR(p.y, 0.0f, 0.01f);
}

TEST(FindFloorBelowAndIsVolumeBlocked, SeeStepsAndWalls) {
    Clip clip;
    clip.Flat(30, true);
    clip.Flat(-20, true);
    EXPECT_NEAR(FindFloorBelow(*clip.c, kX, 0, kZ, 32, 240, 74), 30.0f, 0.01f);
    EXPECT_NEAR(FindFloorBelow(*clip.c, kX, -30, kZ, 32, 240, 74), 30.0f, 0.01f);
    // 30 is beyond the step; the search starts at -1, so the floor at -20 is never found.
    EXPECT_EQ(FindFloorBelow(*clip.c, kX, -50, kZ, 32, 240, 74), -1.0f);
    EXPECT_EQ(FindFloorBelow(*clip.c, kX, -200, kZ, 32, 240, 10), -1.0f);

    Clip walls;
    walls.WallFacingMinusX(kX + 20, -10, 300);
    EXPECT_EQ(IsVolumeBlocked(*walls.c, kX, 0, kZ, 32, 240, 74), 1);
    EXPECT_EQ(IsVolumeBlocked(*walls.c, kX - 200, 0, kZ, 32, 240, 74), 0);
}

TEST(ClipSegments, TraceReturnsTheLastCrossingAndPushOutMovesBothEnds) {
    Clip clip;
    clip.WallFacingMinusX(kX + 20, 0, 300);
    clip.WallFacingMinusX(kX + 10, 0, 300);
    Vec3 point{}, normal{};
    EXPECT_TRUE(TraceClipSurfaces(*clip.c, kX, 100, kZ, kX + 50, 100, kZ, point, normal));
    EXPECT_NEAR(point.x, kX + 10, 0.01f);  // surface order, not distance
    EXPECT_EQ(normal.x, -1.0f);
    EXPECT_FALSE(TraceClipSurfaces(*clip.c, kX, 100, kZ, kX + 5, 100, kZ, point, normal));
    EXPECT_TRUE(SegmentHitsClipSurfaces(*clip.c, {kX, 100, kZ}, {kX + 15, 100, kZ}));
    EXPECT_FALSE(SegmentHitsClipSurfaces(*clip.c, {kX, 500, kZ}, {kX + 50, 500, kZ}));

    Clip one;
    one.WallFacingMinusX(kX + 20, 0, 300);
    Vec3 start{kX, 100, kZ}, end{kX + 30, 100, kZ};
    PushSegmentOutOfSurfaces(*one.c, end, start);
    EXPECT_NEAR(end.x, kX + 20, 0.01f);
    EXPECT_NEAR(start.x, kX - 10, 0.01f);
}

TEST(CollectClipSurfaces, TerrainHeightWindowAndMissingCells) {
    ClearTerrain();
    ClipContext& c = ClipContextMain;
    const int32_t ci = static_cast<int32_t>(kX / 512), cj = static_cast<int32_t>(kZ / 512);
    for (int32_t j = cj - 6; j <= cj + 6; ++j) {
        for (int32_t i = ci - 6; i <= ci + 6; ++i) {
            TerrainTextureIndex[j * kTerrainGridSide + i] = 1;
            TerrainHeights[j * kTerrainGridSide + i] = 1000;
        }
    }
    TerrainTextureIndex[cj * kTerrainGridSide + ci] = kNoTerrainTexture;
    CollectClipSurfaces(c, kX, 1000, kZ, kClipTerrain, 256, 0);
    EXPECT_EQ(c.surfaceCount, 48);  // 25 cells less the missing one, two triangles each
    EXPECT_EQ(c.pointCount, 4 * 48);
    EXPECT_EQ(c.position.y, 1168.0f);
    EXPECT_GT(c.surfaces[0].normal.y, 0.99f);
    EXPECT_EQ(c.surfaces[0].flags, kClipSurfaceTriangle);

    CollectClipSurfaces(c, kX, 1000 + 2024 - 168 + 1, kZ, kClipTerrain, 256, 0);
    EXPECT_EQ(c.surfaceCount, 0);  // the ground lies too far below
    CollectClipSurfaces(c, kX, 1000 - 4012 - 168, kZ, kClipTerrain, 256, 0);
    EXPECT_EQ(c.surfaceCount, 48);
    CollectClipSurfaces(c, kX, std::numeric_limits<float>::infinity(), kZ, 0, 256, 0);
    EXPECT_EQ(c.surfaceCount, 0);

    // Walking on the terrain: the gathered ground carries the mover.
    Vec3 p{kX + 700, 990, kZ + 300};
    CollectClipSurfaces(c, p.x, p.y, p.z, kClipTerrain, 256, 0);
    MoveWithCollision(c, p, 32, 240, 74);
    EXPECT_NEAR(p.y, 1000.0f, 0.01f);
    ClearTerrain();
}

TEST(CollectClipSurfaces, CharactersBecomeColumnsUnlessDeadOutOfPlayOrExcluded) {
    ClipContext& c = ClipContextMain;
    CharacterType type{};
    type.boundWidth = 40.0f;
    const int32_t savedCount = CharacterCount;
    struct Spec {
        float health;
        int32_t ai;
        float dx;
    };
    const Spec specs[] = {{100, 1, 100}, {0, 1, 100}, {100, 0, 100}, {100, 1, 2000}, {100, 1, 50}};
    for (int i = 0; i < 5; ++i) {
        Characters[i] = {};
        Characters[i].health = specs[i].health;
        Characters[i].aiState = specs[i].ai;
        Characters[i].scale = 1.0f;
        Characters[i].typeRecord = &type;
        Characters[i].position = {kX + specs[i].dx, 0, kZ};
    }
    CharacterCount = 5;
    c.excludedCharacter = 4;
    CollectClipSurfaces(c, kX, -168, kZ, kClipCharacters, 256, 0);
    ASSERT_EQ(c.columnCount, 1);
    EXPECT_EQ(c.columns[0].x, kX + 100);
    EXPECT_EQ(c.columns[0].bottom, -32.0f);
    EXPECT_EQ(c.columns[0].top, 200.0f);
    EXPECT_EQ(c.columns[0].radius, 40.0f);
    EXPECT_EQ(c.columns[0].shape, kClipColumnRound);
    c.excludedCharacter = -1;
    CharacterCount = savedCount;
    for (int i = 0; i < 5; ++i) Characters[i] = {};
}

TEST(CollectGroupSurfaces, TakesTheGroupsFacesAndDropsWhatDoesNotFit) {
    const int32_t faces = kMaxClipSurfaces + 10;
    std::vector<Vec3> positions = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
    std::vector<SectorFace> faceRecords(faces);
    std::vector<uint16_t> groupFaces(faces);
    for (int32_t i = 0; i < faces; ++i) {
        faceRecords[i].corners[0] = 0;
        faceRecords[i].corners[1] = 1;
        faceRecords[i].corners[2] = 2;
        faceRecords[i].corners[3] = i == 0 ? 2 : 3;
        faceRecords[i].normal = {0, 1, 0};
        groupFaces[i] = static_cast<uint16_t>(i);
    }
    faceRecords[1].corners[3] = 9;  // a corner off the vertex list is never stored
    const int32_t savedCount = SectorCount;
    Sector& s = Sectors[0];
    const Sector saved = s;
    s = Sector{};
    s.origin = {kX, 50, kZ};
    s.vertexCount = 4;
    s.faceCount = faces;
    s.positions = positions.data();
    s.faces = faceRecords.data();
    s.groups[2].faces = groupFaces.data();
    s.groups[2].faceCount = faces;
    s.groups[2].globalNumber = 17;
    SectorCount = 1;

    auto c = std::make_unique<ClipContext>();
    CollectGroupSurfaces(*c, 0, 2);
    EXPECT_EQ(c->surfaceCount, kMaxClipSurfaces);
    EXPECT_EQ(c->pointCount, kMaxClipSurfaces * kClipPointsPerSurface);
    EXPECT_EQ(c->surfaces[0].flags, kClipSurfaceTriangle);
    EXPECT_EQ(c->surfaces[1].flags, 0);  // face 1 was skipped: this is face 2
    EXPECT_EQ(c->surfaces[0].group, 17);
    EXPECT_EQ(c->points[1].x, kX + 100);
    EXPECT_EQ(c->points[1].y, 50.0f);
    EXPECT_FALSE(AddSectorFaceSurface(*c, 0, 3));  // full

    ClearClipContext(*c);
    EXPECT_FALSE(AddSectorFaceSurface(*c, 0, faces));
    EXPECT_FALSE(AddSectorFaceSurface(*c, 1, 0));
    EXPECT_FALSE(AddSectorFaceSurface(*c, 0, 1));
    EXPECT_TRUE(AddSectorFaceSurface(*c, 0, 3));
    EXPECT_EQ(c->surfaceCount, 1);
    CollectGroupSurfaces(*c, 0, kSectorGroupSlots);
    EXPECT_EQ(c->surfaceCount, 0);

    s = saved;
    SectorCount = savedCount;
}

} // namespace

namespace {

TEST(ResolveFloorOnly, LiftsOntoFloorsWithin128AndIgnoresCeilings) {
    struct Case {
        float surfaceY;
        bool up;
        float expectedY;
    };
    const Case cases[] = {
        {100, true, 100},  // above half the height, still taken
        {127, true, 127},
        {129, true, 0},    // out of reach
        {-5, true, 0},     // below the feet
        {50, false, 0},    // a ceiling is no floor here
    };
    for (const Case& k : cases) {
        Clip clip;
        clip.Flat(k.surfaceY, k.up, 0, 7);
        ClipContext& c = *clip.c;
        c.position = {kX, 0, kZ};
        c.radius = 32;
        c.height = 240;
        c.stepHeight = 74;
        c.floorGroup = 0;
        ResolveFloorOnly(c);
        EXPECT_NEAR(c.position.y, k.expectedY, 0.01f) << k.surfaceY;
        EXPECT_EQ(c.floorGroup, k.expectedY != 0.0f ? 7u : 0u) << k.surfaceY;
    }
}

} // namespace

namespace {

// A dying body whose main model reaches with object 4 to 50 units ahead (+x at yaw 0) at
// hip height; a wall 80 units ahead stops the reach's tip, 48 units beyond the object.
TEST(PushCorpseOutOfSurfaces, TheReachLeavesTheWallOnlyWhenTheModelHasItsObject) {
    Clip clip;
    clip.WallFacingMinusX(kX + 80, -100, 300);
    CharacterType type;
    std::memset(static_cast<void*>(&type), 0, sizeof type);
    Model* model = test::ModelWithObjectAt(5, 4, {50.0f, 16.0f, 0.0f});
    type.modelSet.modelCount = 1;
    type.modelSet.models[0] = model;
    Character c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.typeRecord = &type;
    c.scale = 1.0f;
    struct Case {
        uint32_t objects;
        float startX, wantX;
    } cases[] = {
        {5, kX, kX - 18.0f},             // the tip 18 units into the wall pulls the body back
        {5, kX - 100.0f, kX - 100.0f},   // the reach stays clear
        {4, kX, kX},                     // no object 4: nothing is read or moved
    };
    for (const Case& k : cases) {
        ResetPose(CurrentPose, kMaxPoseBones);
        ResetPoseSamples(CurrentPose, kMaxPoseBones);
        model->objectCount = k.objects;
        c.position = {k.startX, 0.0f, kZ};
        PushCorpseOutOfSurfaces(c, *clip.c);
        EXPECT_NEAR(c.position.x, k.wantX, 0.05f) << k.objects << " " << k.startX - kX;
        EXPECT_EQ(c.position.y, 0.0f);
        EXPECT_EQ(c.position.z, kZ);
    }
    ReleaseScratchModel(model);
}

} // namespace
