#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core.h"
#include "app/app.h"
#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/expression_eval.h"
#include "script/gfx_object_runner.h"
#include "sim/sim.h"

namespace {

class GfxObjectRunner : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearGfxObjects();
        ClearGfxObjectTypes();
        FrameTime = FrameTimeRecord{};
        GfxScriptState = {};
    }
    void TearDown() override {
        ClearGfxObjects();
        ClearGfxObjectTypes();
        GameVars.gforce = 0.0f;
        ProcedureTest::TearDown();
    }
    int32_t RunOn(const char* name, GfxObject& self) { return RunGfxObjectProcedure(FindProcedure(name, 0), &self); }
};

TEST_F(GfxObjectRunner, ResultsOfExitLastLineAndUnrunnableProcedures) {
    RunCfg(R"(float seen
procedure keep
{
  seen = 1
}
procedure drop
{
  seen = 2
  exit
  seen = 3
}
procedure helper
{
  seen = seen + 10
  exit
}
procedure calls
{
  call helper
  seen = seen + 100
}
procedure locked
{
  seen = 4
}
)");
    GfxObject self{};
    EXPECT_EQ(RunOn("keep", self), 1);
    EXPECT_EQ(Var("seen"), 1.0f);
    EXPECT_EQ(RunOn("drop", self), 0);
    EXPECT_EQ(Var("seen"), 2.0f);
    EXPECT_EQ(RunOn("calls", self), 1);  // the called procedure's exit ends only that run
    EXPECT_EQ(Var("seen"), 112.0f);
    EXPECT_EQ(RunGfxObjectProcedure(0, &self), 0);
    Procedures.records[FindProcedure("locked", 0)].flags |= kProcedureLocked;
    EXPECT_EQ(RunOn("locked", self), 0);
    EXPECT_EQ(Var("seen"), 112.0f);
}

TEST_F(GfxObjectRunner, PropertyLinesWriteTheObject) {
    RunCfg(R"(float k = 4
procedure props
{
  lifetime 2.5
  2dsize 3
  zsize k * 2
  angle_beta k + 1
  aspeed.gamma 0.5
  speed 1, 2, 3
  speed.z 9
  pos 10, 20, 30
  pos.x 5
  gravitation 0.05
  windx 2
  windz 0.05
  mergable
  alwaysrender
  $postrender
  check_collisionm
  reflect 0.5, 0.25, 1
  direction 0, 1, 0
  get_id
  ax = 1
  case 1, 1
  lifetime 99
}
procedure ending
{
  done
}
)");
    GameVars.gforce = 10.0f;
    FrameTime.dt = 0.5f;
    GfxObject self{};
    self.position = {100, 0, 0};
    EXPECT_EQ(RunOn("props", self), 1);
    EXPECT_EQ(self.lifetime, 2500);
    EXPECT_EQ(self.size.x, 3.0f);
    EXPECT_EQ(self.size.z, 8.0f);
    EXPECT_EQ(self.angle.y, 5.0f);
    EXPECT_EQ(self.angularSpeed.z, 0.5f);
    EXPECT_EQ(self.speed.x, 1.0f - 2.0f * 0.5f * 128.0f);
    EXPECT_EQ(self.speed.y, 2.0f - 10.0f * 0.5f * 128.0f);  // 0.05 is not above 0.1: "g.gforce"
    EXPECT_EQ(self.speed.z, 9.0f);
    EXPECT_EQ(self.position.x, 115.0f);
    EXPECT_EQ(self.position.z, 30.0f);
    EXPECT_EQ(self.flags, kGfxMergable | kGfxAlwaysRender | kGfxPostRender);
    EXPECT_EQ(GfxScriptState.collisionMode, 1024u);
    EXPECT_EQ(GfxScriptState.reflection.y, 0.25f);
    EXPECT_EQ(GfxScriptState.direction.y, 1.0f);
    EXPECT_GE(self.id, 1);
    EXPECT_LE(self.id, 250);
    EXPECT_EQ(RunOn("ending", self), 1);
    EXPECT_EQ(self.age, -1);
    EXPECT_EQ(self.lifetime, -1);
}

TEST_F(GfxObjectRunner, SpawningIsPacedByTheObjectsAge) {
    RunCfg(R"(procedure emit
{
  frequency 10
  box 4, 0, 0
  create_gfx spark
}
procedure every
{
  create_gfx spark
  create_gfx nothing
}
procedure spark.init
{
  addbasespeed
}
)");
    AddGfxObjectType("spark");
    GfxObject self{};
    self.hitSector = 7;
    self.hitGroup = 4;
    self.path = 9;
    self.position = {0, 50, 0};
    // Uneven frames: a spawn for each frame whose age crosses a 100 ms boundary, at most one.
    const struct {
        int32_t ms;
        int spawned;
    } frames[] = {{30, 0}, {70, 1}, {150, 1}, {20, 0}, {250, 1}, {1, 0}, {99, 1}, {100, 1}};
    int total = 0;
    for (const auto& f : frames) {
        FrameTime.ms = f.ms;
        self.age += f.ms;
        RunOn("emit", self);
        total += f.spawned;
        EXPECT_EQ(GfxObjects.count, total) << "age " << self.age;
    }
    const GfxObject& child = GfxObjects.objects[0];
    EXPECT_EQ(child.hitSector, 7);
    EXPECT_EQ(child.hitGroup, 4);
    EXPECT_EQ(child.path, 9);
    EXPECT_LE(std::abs(child.position.x), 4.0f);
    EXPECT_EQ(child.position.y, 50.0f);
    // Without a "frequency" line every run spawns; an unknown type spawns nothing.
    RunOn("every", self);
    RunOn("every", self);
    EXPECT_EQ(GfxObjects.count, total + 2);
}

TEST_F(GfxObjectRunner, UnderscoreCallPrefersAProcedureOverTheBuiltIn) {
    RunCfg(R"(float marker
procedure viaBuiltin
{
  result = 5
  _call getlandh
}
)");
    GfxObject self{};
    RunOn("viabuiltin", self);
    EXPECT_EQ(Var("result"), 0.0f);
    RunCfg(R"(procedure getlandh
{
  marker = 1
}
procedure viaProcedure
{
  result = 5
  _call getlandh
}
)");
    RunOn("viaprocedure", self);
    EXPECT_EQ(Var("marker"), 1.0f);
    EXPECT_EQ(Var("result"), 5.0f);
}

TEST_F(GfxObjectRunner, NegativeWaveFrequencyWithZeroLifetimeGivesANumber) {
    RunCfg(R"(procedure wave
{
  sin 1, 2, -3, 0
}
)");
    WaveTime.lifetime = 0;
    WaveTime.clock = 500;
    GfxObject self{};
    RunOn("wave", self);
    EXPECT_TRUE(std::isfinite(Var("ax")));
}

} // namespace
