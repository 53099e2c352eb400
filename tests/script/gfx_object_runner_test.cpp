/*
 * Tests running script procedures against one effect object. A run returns 1 when it reaches its
 * end, and 0 on exit or when it cannot run. Property lines write the object's fields and the
 * shared GfxScriptState. Creation lines spawn child effect objects, paced by the object's age, or
 * server objects. Other lines import model object pivots, choose between a procedure and a
 * built-in, or evaluate waves. The fixture clears the object and type tables and resets frame time
 * and script state before each test, then clears the tables and gforce after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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
    // Looks the procedure up by name and runs it on self, returning the run's result.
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
    // exit ends the run with 0, so the line setting seen to 3 never runs.
    EXPECT_EQ(RunOn("drop", self), 0);
    EXPECT_EQ(Var("seen"), 2.0f);
    EXPECT_EQ(RunOn("calls", self), 1);  // the called procedure's exit ends only that run
    // seen goes 2 + 10 + 100 = 112.
    EXPECT_EQ(Var("seen"), 112.0f);
    // Procedure index 0 gives a result of 0.
    EXPECT_EQ(RunGfxObjectProcedure(0, &self), 0);
    // A locked procedure returns 0 without executing its lines, so seen keeps 112.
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
    // gforce and dt feed the speed checks below.
    GameVars.gforce = 10.0f;
    FrameTime.dt = 0.5f;
    GfxObject self{};
    self.position = {100, 0, 0};
    EXPECT_EQ(RunOn("props", self), 1);
    // Seconds are stored as milliseconds, so 2.5 becomes 2500. The "lifetime 99" after the case
    // line does not take effect.
    EXPECT_EQ(self.lifetime, 2500);
    EXPECT_EQ(self.size.x, 3.0f);
    // Property values are expressions: zsize k * 2 gives 8, and angle_beta k + 1 puts 5 in
    // angle.y.
    EXPECT_EQ(self.size.z, 8.0f);
    EXPECT_EQ(self.angle.y, 5.0f);
    EXPECT_EQ(self.angularSpeed.z, 0.5f);
    // windx 2 subtracts 2 * dt * 128 = 128 from speed.x, so 1 - 128 = -127.
    EXPECT_EQ(self.speed.x, 1.0f - 2.0f * 0.5f * 128.0f);
    EXPECT_EQ(self.speed.y, 2.0f - 10.0f * 0.5f * 128.0f);  // 0.05 is not above 0.1: "g.gforce"
    EXPECT_EQ(self.speed.z, 9.0f);
    // pos and pos.x add to the position: 100 + 10 + 5 = 115, and z goes from 0 to 30.
    EXPECT_EQ(self.position.x, 115.0f);
    EXPECT_EQ(self.position.z, 30.0f);
    // The object's flags hold exactly the three flag words. Collision mode, reflection and
    // direction go into the shared GfxScriptState instead.
    EXPECT_EQ(self.flags, kGfxMergable | kGfxAlwaysRender | kGfxPostRender);
    EXPECT_EQ(GfxScriptState.collisionMode, 1024u);
    EXPECT_EQ(GfxScriptState.reflection.y, 0.25f);
    EXPECT_EQ(GfxScriptState.direction.y, 1.0f);
    EXPECT_GE(self.id, 1);
    EXPECT_LE(self.id, 250);
    // done sets age and lifetime to -1, yet the run still returns 1.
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
    // spark is the one registered type, so "nothing" has no type to create.
    AddGfxObjectType("spark");
    GfxObject self{};
    // These three values and the position are checked on the child.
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
    // box 4, 0, 0 scatters x within ±4 and leaves y at the maker's 50.
    EXPECT_LE(std::abs(child.position.x), 4.0f);
    EXPECT_EQ(child.position.y, 50.0f);
    // Without a "frequency" line every run spawns; an unknown type spawns nothing.
    RunOn("every", self);
    RunOn("every", self);
    EXPECT_EQ(GfxObjects.count, total + 2);
}

// A server object made by an effect object takes its creation value and the three words an
// effect object hands its children, already when its init hook runs; its angles are 0.
TEST_F(GfxObjectRunner, CreateGameHandsTheMakersWordsOn) {
    RunCfg(R"(float seenSector
procedure emit
{
  create_game shell
}
procedure shell.init
{
  angle_alpha 0
}
)");
    AddGfxObjectType("shell");
    GfxObject self{};
    self.hitSector = 7;
    self.hitGroup = 4;
    self.path = 9;
    self.creationValue = 3;
    self.angle = {1.0f, 2.0f, 3.0f};
    self.position = {10, 20, 30};
    // Emptying the server table puts the new object at index 0; the last line empties it again for
    // later tests.
    ServerGfxObjects.count = 0;
    RunOn("emit", self);
    ASSERT_EQ(ServerGfxObjects.count, 1);
    const GfxObject& made = ServerGfxObjects.objects[0];
    EXPECT_EQ(made.hitSector, 7);
    EXPECT_EQ(made.hitGroup, 4);
    EXPECT_EQ(made.path, 9);
    EXPECT_EQ(made.creationValue, 3);
    EXPECT_EQ(made.angle.x, 0.0f);
    EXPECT_EQ(made.angle.y, 0.0f);
    // The position comes from the maker.
    EXPECT_EQ(made.position.y, 20.0f);
    ServerGfxObjects.count = 0;
}

// "importobjpos" reads the pivots of the named objects that have a parent: the pivot goes into
// the first three variables, the unit vector from the parent's pivot into the next three. Group
// words that are no position give the centre of the object's vertices.
TEST_F(GfxObjectRunner, ImportObjectPositionsReadsPivotsAndTheDirectionFromTheParent) {
    RunCfg(R"(float out[6]
float turn[3]
procedure plain
{
  modelobj "arm"
  useprescale 2
  importobjpos out0
}
procedure scaled
{
  modelobj "arm"
  useprerotate turn0
  useprescale 2
  importobjpos out0
}
procedure loose
{
  modelobj "loose"
  importobjpos out0
}
procedure missing
{
  modelobj "arm"
  importobjpos nothing
}
)");
    // Static storage keeps the model and its vertices alive while ResourceLookup.currentModel
    // points at them.
    static Model model{};
    static Vec3 positions[4];
    model = Model{};
    model.objectCount = 3;
    std::snprintf(model.objects[0].name, sizeof model.objects[0].name, "root");
    std::snprintf(model.objects[1].name, sizeof model.objects[1].name, "arm");
    std::snprintf(model.objects[2].name, sizeof model.objects[2].name, "loose");
    // From root's pivot, the vector to arm's pivot is (0, 0, 4), which normalises to the (0, 0, 1)
    // checked below.
    const Vec3 root = {1.0f, 2.0f, 3.0f}, arm = {1.0f, 2.0f, 7.0f};
    std::memcpy(model.objects[0].groupWords, &root, sizeof root);
    std::memcpy(model.objects[1].groupWords, &arm, sizeof arm);
    model.objects[0].objectWord = 0xFFFF;  // a top object
    model.objects[1].objectWord = 0;
    model.objects[2].objectWord = 0;
    model.objects[2].groupWords[0] = model.objects[2].groupWords[1] = model.objects[2].groupWords[2] = 0xFFFFFFFFu;
    positions[0] = {10.0f, 0.0f, 0.0f};
    positions[1] = {14.0f, 6.0f, -2.0f};
    model.vertexCount = 2;
    model.positions = positions;
    // Both vertices belong to object 2, so loose's centre is the mean of (10, 0, 0) and (14, 6,
    // -2), which is (12, 3, -1).
    model.vertexObjects[0] = model.vertexObjects[1] = 2;
    ResourceLookup.currentModel = &model;
    GfxObject self{};
    auto out = [&](int k) { return Var(("out" + std::to_string(k)).c_str()); };

    RunOn("plain", self);  // the scale counts only with a turn
    EXPECT_EQ(out(0), 1.0f);
    EXPECT_EQ(out(2), 7.0f);
    EXPECT_NEAR(out(3), 0.0f, 1e-6f);
    EXPECT_NEAR(out(5), 1.0f, 1e-6f);
    // The scale applies here, giving twice arm's pivot: (2, 4, 14).
    RunOn("scaled", self);  // no turn (three zero angles), twice the size
    EXPECT_NEAR(out(0), 2.0f, 1e-5f);
    EXPECT_NEAR(out(1), 4.0f, 1e-5f);
    EXPECT_NEAR(out(2), 14.0f, 1e-5f);
    EXPECT_NEAR(out(5), 1.0f, 1e-6f);
    RunOn("loose", self);  // no position in its words: the centre of its vertices
    EXPECT_EQ(out(0), 12.0f);
    EXPECT_EQ(out(1), 3.0f);
    EXPECT_EQ(out(2), -1.0f);
    // Neither an unknown output variable nor a run without a current model changes out0 from 12.
    const float before = out(0);
    RunOn("missing", self);
    ResourceLookup.currentModel = nullptr;
    RunOn("plain", self);
    EXPECT_EQ(out(0), before);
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
    // The procedure declared as viaBuiltin is found under its lower-case name.
    RunOn("viabuiltin", self);
    // With no getlandh procedure, the built-in runs and writes 0 to result.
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
    // Now getlandh is a procedure, so it sets marker and the built-in does not run, leaving result
    // at 5.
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
    // Only finiteness is checked: a zero lifetime must not turn the negative frequency into a NaN
    // or an infinity.
    EXPECT_TRUE(std::isfinite(Var("ax")));
}

} // namespace
