// A lift rides up and down through whole frames with the physics step on the worker thread
// ("d.threading 1") while crates rest on its platform and on the floor beside it: the frame's
// world logic moves the lift, rewriting the group's and the sector's bounds, while the worker
// gathers the sector around the crates. The ThreadSanitizer build runs it (label tsan).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame.h"
#include "core/core.h"
#include "net/net.h"
#include "script/action_fixture.h"
#include "script/script.h"
#include "sim/box_mesh.h"
#include "world/loaded_sectors.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr float kX = 100000.0f, kZ = 100000.0f;  // the platform's middle
constexpr float kHalf = 32.0f;                   // the crates' half size

using test::CubeBody;

class LiftWithWorker : public test::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        test::EnsurePhysics();
        ResetPhysicsBodies();
        std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), kNoTerrainTexture);
        std::fill(std::begin(SectorMarkers), std::end(SectorMarkers), kMarkerEmpty);
        CharacterCount = 0;
        // A floor 1000 units about, and in its middle the lift's platform (group 1), 300
        // units square, resting 40 units above it.
        kdata::CsfPiece shaft;
        shaft.name = "shaft";
        test::AddCsfFloor(shaft, 0.0f, kX - 1000, kX + 1000, kZ - 1000, kZ + 1000);
        test::AddCsfFloor(shaft, 40.0f, kX - 150, kX + 150, kZ - 150, kZ + 150, 1);
        shaft.groups.push_back(kdata::CsfGroup{});
        shaft.groups[0].name = "lift";
        kdata::CsfFile file;
        file.pieces.push_back(shaft);
        test::LoadSectorPieces(file, static_cast<int32_t>(kX / 16384), static_cast<int32_t>(kZ / 16384));
    }
    void TearDown() override {
        StopWorkerThread();
        DebugVars = saved;
        RenderVars.forcedfps = savedRate;
        RunFlags.gameRunning = 0;
        NetSession.worldLoaded = 0;
        SetPhysicsSleep(1);
        ResetPhysicsBodies();
        test::ReleaseSectorPieces();
        ActionTest::TearDown();
    }
    DebugVarsRecord saved = DebugVars;
    int32_t savedRate = RenderVars.forcedfps;
};

TEST_F(LiftWithWorker, CratesOnAndBesideAMovingLiftWhileTheWorkerSteps) {
    RunCfg("action lift(shaft:lift)\n{\n-looped\n{\ntime 0.5\nmove 0 200 0\n}\n{\ntime 0.5\nmove 0 -200 0\n}\n}\n");
    Link_Actions();
    test::BoxMesh cube{kHalf, kHalf, kHalf};
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX, 40.0f + kHalf + 1.0f, kZ)), 0);          // on the platform
    ASSERT_EQ(AddPhysicsBody(CubeBody(cube.mesh, kX + 200.0f, kHalf + 1.0f, kZ)), 1);         // beside it
    SetPhysicsSleep(0);  // both are stepped, and gather, every frame

    FrameTime = FrameTimeRecord{};
    NetSession = NetSessionRecord{};
    NetSession.lastServerTime = 0;
    RunFlags.gameRunning = 1;
    NetSession.worldLoaded = 1;
    RunFlags.needRVM = RunFlags.needRDI = 0;
    DebugVars.physics = 1;
    DebugVars.threading = 1;
    RenderVars.forcedfps = 50;
    StartWorkerThread();
    ASSERT_TRUE(WorkerThreadRunning());
    RunCfg("a.start lift\n");

    const uint32_t before = WorkerSync.steps.load();
    float highest = 0.0f;
    for (int frame = 0; frame < 150; ++frame) {
        RunFrame();
        highest = std::max(highest, PhysicsBodies.bodies[0].position.y);
        // The crate beside the lift stays on the floor.
        EXPECT_NEAR(PhysicsBodies.bodies[1].position.y, kHalf, 2.0f) << frame;
    }
    EXPECT_GE(WorkerSync.steps.load() - before, 150u);
    // The crate on the platform went up with it.
    EXPECT_GT(highest, 40.0f + kHalf + 150.0f);
}

} // namespace
