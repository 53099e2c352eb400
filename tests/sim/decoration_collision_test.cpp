// Decorations of the marker grid in the collision gathering and the player's obstacle test: a
// record without mesh collision stands as a column over its marker height; one with it gives
// its faces turned by the cell's quarter turns; a mover walking into either is held back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/console_fixture.h"
#include "core/core.h"
#include "sim/sim.h"
#include "support/engine_state.h"
#include "world/world.h"
#include "box_decoration.h"

namespace {

constexpr int32_t kColumn = 400, kRow = 400;
constexpr float kCentreX = kColumn * 256.0f + 128.0f, kCentreZ = kRow * 256.0f + 128.0f;
constexpr float kBase = 300.0f;

class DecorationCollisionTest : public test::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        test::ResetResourceState();
        ClearResourceListTables();
        std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);  // kMarkerEmpty everywhere
        SectorMarkers[Cell()] = 0;
        MarkerHeights[Cell()] = uint16_t(kBase);
        context_ = std::make_unique<ClipContext>();
    }
    void TearDown() override {
        std::memset(SectorMarkers, 0, sizeof SectorMarkers);
        MarkerHeights[Cell()] = 0;
        TerrainCellFlags[Cell()] = 0;
        ReleaseRscModels();
        ClearResourceListTables();
        ConsoleTest::TearDown();
    }
    static size_t Cell() { return size_t(kRow) * kMarkerGridSide + kColumn; }

    // Record 0: a box 200 wide (x), 100 high and 40 deep (z), standing on its foot.
    void LoadDecoration(uint32_t flags, int32_t radius, int32_t bottom, int32_t top) {
        ReleaseRscModels();  // the record's models of the previous case
        test::LoadBoxDecoration(folder, flags, radius, bottom, top);
    }
    ClipContext& Gather(float x, float y, float z) {
        CollectClipSurfaces(*context_, x, y, z, kClipDecorations, 512.0f, 0);
        return *context_;
    }
    std::unique_ptr<ClipContext> context_;
};

TEST_F(DecorationCollisionTest, RecordsWithoutMeshCollisionStandAsColumns) {
    struct Case {
        uint32_t flags;
        int32_t radius;
        int columns;
        uint32_t shape;
    };
    const Case cases[] = {
        {0, 60, 1, 0},
        {kDecorationRoundColumn, 60, 1, kClipColumnRound},
        {0, 5, 1, 0},
        {0, 4, 0, 0},  // too thin to collide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " radius " << c.radius);
        LoadDecoration(c.flags, c.radius, -10, 120);
        const ClipContext& clip = Gather(kCentreX + 300.0f, kBase, kCentreZ);
        ASSERT_EQ(clip.columnCount, c.columns);
        EXPECT_EQ(clip.surfaceCount, 0);
        if (c.columns == 0) continue;
        const ClipColumn& column = clip.columns[0];
        EXPECT_EQ(column.x, kCentreX);
        EXPECT_EQ(column.z, kCentreZ);
        EXPECT_EQ(column.bottom, kBase - 10.0f);
        EXPECT_EQ(column.top, kBase + 120.0f);
        EXPECT_EQ(column.radius, float(c.radius));
        EXPECT_EQ(column.shape, c.shape);
        ReleaseRscModels();
    }
    // Beyond three cells the column is not gathered.
    LoadDecoration(0, 60, 0, 100);
    EXPECT_EQ(Gather(kCentreX + 4 * 256.0f, kBase, kCentreZ).columnCount, 0);
    EXPECT_EQ(Gather(kCentreX + 3 * 256.0f, kBase, kCentreZ).columnCount, 1);
}

TEST_F(DecorationCollisionTest, MeshCollisionGivesTheFacesTurnedByTheCellAndFacingTheMover) {
    for (int turns : {0, 1}) {
        SCOPED_TRACE(turns);
        TerrainCellFlags[Cell()] = uint16_t(turns << 2);
        LoadDecoration(kDecorationMeshCollision, 60, 0, 100);
        const Vec3 mover{kCentreX + 200.0f, kBase, kCentreZ + 300.0f};
        const ClipContext& clip = Gather(mover.x, mover.y, mover.z);
        EXPECT_EQ(clip.columnCount, 0);
        ASSERT_GT(clip.surfaceCount, 0);
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int32_t s = 0; s < clip.surfaceCount; ++s) {
            const Vec3* q = &clip.points[s * kClipPointsPerSurface];
            for (int k = 0; k < 3; ++k) {
                lo = {std::fmin(lo.x, q[k].x), std::fmin(lo.y, q[k].y), std::fmin(lo.z, q[k].z)};
                hi = {std::fmax(hi.x, q[k].x), std::fmax(hi.y, q[k].y), std::fmax(hi.z, q[k].z)};
            }
            // Every face taken has the gather point (168 over the mover) on its front.
            const Vec3 d{clip.position.x - q[0].x, clip.position.y - q[0].y, clip.position.z - q[0].z};
            const Vec3& n = clip.surfaces[s].normal;
            EXPECT_GE(d.x * n.x + d.y * n.y + d.z * n.z, -1e-3f);
        }
        // A quarter turn swaps the box's 200-unit width onto z.
        const float halfX = turns ? 20.0f : 100.0f, halfZ = turns ? 100.0f : 20.0f;
        EXPECT_NEAR(hi.x, kCentreX + halfX, 0.01f);
        EXPECT_NEAR(hi.z, kCentreZ + halfZ, 0.01f);
        EXPECT_GE(lo.x, kCentreX - halfX - 0.01f);
        EXPECT_GE(lo.z, kCentreZ - halfZ - 0.01f);
        EXPECT_NEAR(hi.y, kBase + 100.0f, 0.01f);
        ReleaseRscModels();
    }
    // Out of reach of the bounding radius + 512 nothing is gathered.
    LoadDecoration(kDecorationMeshCollision, 60, 0, 100);
    EXPECT_EQ(Gather(kCentreX + 1000.0f, kBase, kCentreZ).surfaceCount, 0);
}

TEST_F(DecorationCollisionTest, AMoverWalkingIntoAColumnIsHeldBack) {
    LoadDecoration(kDecorationRoundColumn, 60, 0, 200);
    Vec3 p{kCentreX - 200.0f, kBase, kCentreZ};
    for (int step = 0; step < 20; ++step) {
        Gather(p.x, p.y, p.z);
        p.x += 20.0f;
        MoveWithCollision(*context_, p, 32.0f, 240.0f, 74.0f);
    }
    EXPECT_LE(p.x, kCentreX - 60.0f);  // at the column's edge, not through it
}

TEST_F(DecorationCollisionTest, ObstacleNearNeedsTheColumnsHeightBandAndRadius) {
    LoadDecoration(0, 100, -20, 150);
    struct Case {
        float dx, y;
        int32_t expected;
    };
    const Case cases[] = {
        {0.0f, kBase, 1},
        {67.0f, kBase, 1},            // within radius - 32
        {68.0f, kBase, 0},
        {0.0f, kBase + 150.0f, 1},    // the top reaches the point
        {0.0f, kBase + 151.0f, 0},
        {0.0f, kBase - 84.0f, 1},     // 64 under the feet still meets the bottom
        {0.0f, kBase - 85.0f, 0},
        {600.0f, kBase, 0},           // beyond the 5 x 5 cells
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestObstacleNear(kCentreX + c.dx, c.y, kCentreZ), c.expected) << c.dx << " " << c.y;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(TestObstacleNear(nan, kBase, kCentreZ), 0);
    SectorMarkers[Cell()] = kMarkerEmpty;
    EXPECT_EQ(TestObstacleNear(kCentreX, kBase, kCentreZ), 0);
}

}  // namespace
