/*
 * Tests the sector emitter runtime on hand-built sector pieces. Each test fills Sectors and
 * SectorFiles with pointers into vectors the fixture owns. It then runs PrecashEmitters once to
 * resolve names and build light face groups, and steps Frame, which advances FrameTime and calls
 * RunEmitters. Results are read from GfxObjects, DynamicLights, script counters bumped by the
 * console procedures, and the random state, which Advance replays. SetUp empties the tables, seeds
 * the generator with 1 and defines the procedures; TearDown clears the tables and the debug and
 * render switches again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "app/app.h"
#include "../script/procedure_fixture.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/emitters.h"
#include "world/living_world.h"
#include "world/path_table.h"
#include "world/sector.h"
#include "world/sector_local.h"

namespace {

// A 3x3 identity as nine floats, used as the default emitter rotation and group basis so that
// offsets pass through unchanged.
constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// One hand-made sector piece (or two) with emitters, over a console with procedures.
class Emitters : public test::ProcedureTest {
protected:
    // The base SetUp runs first so the console exists for RunCfg. The seed of 1 makes every random
    // draw, and so every count and position, repeat across runs.
    void SetUp() override {
        ProcedureTest::SetUp();
        ClearSectors();
        ClearGfxObjects();
        ClearGfxObjectTypes();
        ClearDynamicLights();
        std::memset(SectorDrawnFlags, 0, sizeof SectorDrawnFlags);
        FrameTime = FrameTimeRecord{};
        SetRandomState(1);
        // Defines the counters the tests read through Var and the procedures the emitters call.
        // The .init procedures are what light and effect type names resolve to, as lamp.init does
        // in the precache test.
        RunCfg(R"(float ons
float offs
float sounds
float sx
procedure on
{
  ons = ons + 1
}
procedure off
{
  offs = offs + 1
}
procedure snd
{
  sounds = sounds + 1
  sx = vector.x
}
procedure lamp.init
{
}
procedure spark.init
{
  addbasespeed
}
procedure smoke.init
{
  addbasespeed
}
)");
        RenderVars.dynlights = 1;
    }
    void TearDown() override {
        ClearSectors();
        ClearGfxObjects();
        ClearGfxObjectTypes();
        ClearDynamicLights();
        DebugVars.theMatrixHasYou = 0;
        RenderVars.dynlights = 0;
        ProcedureTest::TearDown();
    }
    // Only a group named kPrecacheGroupName has its face list freed to EngineMemory, because
    // PrecashEmitters allocates that list; other groups point at arrays the tests own. Afterwards
    // every sector is zeroed and the file list is emptied.
    static void ClearSectors() {
        for (int32_t i = 0; i < kMaxSectors; ++i) {
            for (SectorGroup& g : Sectors[i].groups)
                if (std::strcmp(g.name, kPrecacheGroupName) == 0 && g.faces) MemFree(EngineMemory, g.faces);
            std::memset(&Sectors[i], 0, sizeof(Sector));
        }
        SectorCount = 0;
        std::memset(&SectorFiles, 0, sizeof SectorFiles);
    }

    // Piece `i` named `name` with the given vertices, faces and emitters (storage owned here).
    Sector& MakeSector(int32_t i, const char* name, std::vector<Vec3> vertices, std::vector<SectorFace> faces,
                       std::vector<Emitter> emitters) {
        // The sector keeps raw pointers into these vectors, so a second MakeSector for the same
        // index drops the old storage; i must be below 4.
        vertices_[i] = std::move(vertices);
        faces_[i] = std::move(faces);
        emitters_[i] = std::move(emitters);
        Sector& s = Sectors[i];
        std::snprintf(s.name, sizeof s.name, "%s", name);
        s.vertexCount = static_cast<int32_t>(vertices_[i].size());
        s.positions = vertices_[i].data();
        s.faceCount = static_cast<int32_t>(faces_[i].size());
        s.faces = faces_[i].data();
        s.emitterCount = static_cast<int32_t>(emitters_[i].size());
        s.emitters = emitters_[i].data();
        if (SectorCount <= i) SectorCount = i + 1;
        // Each call appends one file entry covering one sector, and only ClearSectors resets the
        // count.
        SectorFileEntry& file = SectorFiles.files[SectorFiles.count++];
        file.firstSector = i;
        file.sectorCount = 1;
        return s;
    }
    static Emitter MakeEmitter(uint32_t flags) {
        // The emitter starts zeroed, so period and onTime are 0, which the period tests treat as
        // always on; a count of 1 spawns one object per spawning frame.
        Emitter e{};
        e.rotation = kIdentity;
        e.flags = flags;
        e.count = 1.0f;
        return e;
    }
    // gameMs accumulates and is the clock G that the on and off tests trace; for example, ten
    // calls of 100 give G = 1000.
    static void Frame(int32_t ms) {
        FrameTime.ms = ms;
        FrameTime.dt = static_cast<float>(ms) * 0.001f;
        FrameTime.gameMs += ms;
        RunEmitters(FrameTime);
    }

    std::vector<Vec3> vertices_[4];
    std::vector<SectorFace> faces_[4];
    std::vector<Emitter> emitters_[4];
};

SectorFace Face(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    SectorFace f{};
    f.corners[0] = a;
    f.corners[1] = b;
    f.corners[2] = c;
    f.corners[3] = d;
    return f;
}

// The generator state after `n` draws from `state`.
uint32_t Advance(uint32_t state, int n) {
    // Steps the linear congruential generator the random state is expected to follow, so
    // RandomState can be checked against a known number of draws.
    for (int k = 0; k < n; ++k) state = state * 214013u + 2531011u;
    return state;
}

TEST_F(Emitters, PrecacheResolvesNamesAndListsTheFacesALightReaches) {
    Emitter e = MakeEmitter(kEmitterLight | kEmitterPrecacheLight);
    e.position = {0, 0, 0};
    std::strcpy(e.texts[kEmitterLightName], "LAMP");
    std::strcpy(e.texts[kEmitterOnProcedure], "on");
    std::strcpy(e.texts[kEmitterOffProcedure], "Off");  // exact: not found
    std::strcpy(e.texts[kEmitterGroupName], "Door");
    Sector& s = MakeSector(0, "room", {{0, 0, 0}, {2048, 0, 0}, {2049, 0, 0}, {5000, 0, 0}, {100, 0, 0}},
                           {Face(3, 3, 3, 3), Face(0, 3, 2, 2), Face(2, 3, 2, 2), Face(1, 3, 4, 3)}, {e});
    s.groupCount = 1;
    std::strcpy(s.groups[1].name, "door");
    s.groups[1].baseMatrix = kIdentity;

    // The vertices at x = 0, 2048, 2049, 5000 and 100 put the reach boundary between 2048 and
    // 2049. Faces 1 and 3 each have a vertex within reach, while faces 0 and 2 use only vertices 2
    // and 3. The new group takes index 2, the next one after the file's group 1.
    PrecashEmitters();
    const Emitter& r = s.emitters[0];
    // The light name is lowered and "Door" matched "door" without regard to case.
    EXPECT_STREQ(r.texts[kEmitterLightName], "lamp");
    EXPECT_EQ(r.lightProcedure, static_cast<uint32_t>(FindProcedure("lamp.init", 0)));
    EXPECT_EQ(r.onProcedure, static_cast<uint32_t>(FindProcedure("on", 0)));
    EXPECT_EQ(r.offProcedure, 0u);
    EXPECT_EQ(r.attachedGroup, 1u);
    // Radius 0 reaches 2048 units: faces 1 (vertex 0) and 3 (vertices 1 and 4), not 0 or 2.
    ASSERT_EQ(r.precacheGroup, 2u);
    EXPECT_EQ(s.groupCount, 2);
    EXPECT_STREQ(s.groups[2].name, "_precashed");
    ASSERT_EQ(s.groups[2].faceCount, 2);
    EXPECT_EQ(s.groups[2].faces[0], 1);
    EXPECT_EQ(s.groups[2].faces[1], 3);
    EXPECT_EQ(MemBlockSize(s.groups[2].faces) >= 1024, true);
    EXPECT_EQ(ErrorLogLines().size(), 1u);  // "Off" is looked up exactly and reported
}

TEST_F(Emitters, PrecacheLimitsHaltTheProgram) {
    {
        Sector& s = MakeSector(0, "full", {{0, 0, 0}}, {Face(0, 0, 0, 0)}, {MakeEmitter(kEmitterLight | kEmitterPrecacheLight)});
        // Groups are counted from index 1, so 63 used groups leave no free slot, while 62 let the
        // precache group take index 63.
        s.groupCount = 63;
        EXPECT_HALT(PrecashEmitters(), "Can't precash light too many groups in : full");
        s.groupCount = 62;
        PrecashEmitters();
        EXPECT_EQ(s.groupCount, 63);
        EXPECT_EQ(s.emitters[0].precacheGroup, 63u);
    }
    ClearSectors();
    // With a single vertex at the origin the light reaches every face, so only the face count
    // decides the outcome.
    std::vector<SectorFace> faces(16002, Face(0, 0, 0, 0));
    MakeSector(0, "many", {{0, 0, 0}}, faces, {MakeEmitter(kEmitterLight | kEmitterPrecacheLight)});
    EXPECT_HALT(PrecashEmitters(), "Can't precash light too too many faces : many");
    ClearSectors();
    faces.resize(16001);
    Sector& s = MakeSector(0, "most", {{0, 0, 0}}, faces, {MakeEmitter(kEmitterLight | kEmitterPrecacheLight)});
    PrecashEmitters();
    EXPECT_EQ(s.groups[1].faceCount, 16001);
}

TEST_F(Emitters, AttachedEmittersMoveWithTheirGroup) {
    Emitter e = MakeEmitter(kEmitterSound);
    e.position = {110, 0, 0};
    std::strcpy(e.texts[kEmitterGroupName], "arm");
    std::strcpy(e.texts[kEmitterSoundProcedure], "snd");
    Sector& s = MakeSector(0, "s", {}, {}, {e});
    s.origin = {1000, 0, 0};
    s.groupCount = 1;
    SectorGroup& g = s.groups[1];
    std::strcpy(g.name, "arm");
    g.basePosition = g.position = {100, 0, 0};
    g.baseMatrix = g.matrix = kIdentity;
    PrecashEmitters();
    // The file position 110 is stored relative to the group's base position of 100.
    EXPECT_FLOAT_EQ(s.emitters[0].position.x, 10.0f);
    SectorDrawnFlags[0] = 1;
    Frame(10);
    EXPECT_FLOAT_EQ(s.emitters[0].currentPosition.x, 110.0f);  // a group at rest keeps the file place
    // The sound procedure receives the world x, which is the sector origin 1000 plus 110.
    EXPECT_FLOAT_EQ(Var("sx"), 1110.0f);

    g.position = {200, 0, 0};
    g.matrix = {{0, 0, -1, 0, 1, 0, 1, 0, 0}};  // a quarter turn about y
    // The offset (10, 0, 0) is taken along the matrix's first row (0, 0, -1), giving (0, 0, -10),
    // and is then added to the group's new place (200, 0, 0).
    Frame(10);
    const Emitter& r = s.emitters[0];
    EXPECT_FLOAT_EQ(r.currentPosition.x, 200.0f);
    EXPECT_FLOAT_EQ(r.currentPosition.z, -10.0f);
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(r.currentRotation.m[k], g.matrix.m[k]);
}

TEST_F(Emitters, OnOffCycleFollowsTheGameClock) {
    Emitter e = MakeEmitter(kEmitterSound | kEmitterSoundWhileOn);
    e.period = 1.0f;
    e.onTime = 0.25f;
    std::strcpy(e.texts[kEmitterOnProcedure], "on");
    std::strcpy(e.texts[kEmitterOffProcedure], "off");
    std::strcpy(e.texts[kEmitterSoundProcedure], "snd");
    MakeSector(0, "s", {}, {}, {e});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    for (int f = 0; f < 9; ++f) Frame(100);  // G = 900: no period end yet, nothing gated runs
    EXPECT_EQ(Var("ons"), 0.0f);
    EXPECT_EQ(Var("sounds"), 0.0f);
    Frame(100);  // G = 1000
    EXPECT_EQ(Var("ons"), 1.0f);
    EXPECT_EQ(Var("sounds"), 1.0f);
    for (int f = 0; f < 3; ++f) Frame(100);  // on at 1100 and 1200; off within 1200
    // Three frames take G to 1300, past the 0.25 s on time that started at 1000, so off has run
    // once and sounds has reached three.
    EXPECT_EQ(Var("offs"), 1.0f);
    EXPECT_EQ(Var("sounds"), 3.0f);
    for (int f = 0; f < 6; ++f) Frame(100);
    EXPECT_EQ(Var("ons"), 1.0f);
    Frame(100);  // G = 2000
    EXPECT_EQ(Var("ons"), 2.0f);
}

TEST_F(Emitters, OnTimeZeroSwitchesOnAndOffInOneFrame) {
    Emitter e = MakeEmitter(kEmitterSound | kEmitterSoundAtSwitchOn);
    e.period = 0.5f;
    std::strcpy(e.texts[kEmitterOnProcedure], "on");
    std::strcpy(e.texts[kEmitterOffProcedure], "off");
    std::strcpy(e.texts[kEmitterSoundProcedure], "snd");
    Sector& s = MakeSector(0, "s", {}, {}, {e});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    // Five frames reach the period end at G = 500; with no on time, on, the switch-on sound and
    // off all run in that one frame.
    for (int f = 0; f < 5; ++f) Frame(100);
    EXPECT_EQ(Var("ons"), 1.0f);
    EXPECT_EQ(Var("sounds"), 1.0f);
    EXPECT_EQ(Var("offs"), 1.0f);
    EXPECT_EQ(s.emitters[0].onTimer, 0.0f);

    // A timer landing exactly on 0.0 stays there without the off procedure.
    s.emitters[0].onTimer = 0.25f;
    // Starting G at 10 makes the frame end at 260, away from any 500 ms period end, so only the
    // timer moves: 0.25 - 0.25 lands exactly on 0.
    FrameTime.gameMs = 10;
    Frame(250);
    EXPECT_EQ(s.emitters[0].onTimer, 0.0f);
    EXPECT_EQ(Var("offs"), 1.0f);
}

TEST_F(Emitters, PeriodZeroIsAlwaysOnAndTinyPeriodsNeverDivideByZero) {
    Emitter always = MakeEmitter(kEmitterSound | kEmitterSoundWhileOn);
    std::strcpy(always.texts[kEmitterSoundProcedure], "snd");
    Emitter switchOnly = always;
    switchOnly.flags = kEmitterSound | kEmitterSoundAtSwitchOn;
    Emitter tiny = MakeEmitter(kEmitterEffects);
    tiny.period = 0.0001f;  // rounds to 0 ms
    tiny.frequency = 5000.0f;
    std::strcpy(tiny.texts[kEmitterEffectType], "spark");
    Emitter negative = tiny;
    negative.period = -2.0f;
    negative.frequency = -3.0f;
    AddGfxObjectType("spark");
    MakeSector(0, "s", {}, {}, {always, switchOnly, tiny, negative});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    // Over three 16 ms frames the two sound emitters bring sounds to three, and the tiny and
    // negative effect emitters together leave six objects.
    for (int f = 0; f < 3; ++f) Frame(16);
    EXPECT_EQ(Var("sounds"), 3.0f);
    EXPECT_EQ(GfxObjects.count, 6);
    EXPECT_FALSE(PeriodElapsed(0.0f, FrameTime));
    EXPECT_TRUE(PeriodElapsed(-1.0f, FrameTime));
    EXPECT_TRUE(PeriodElapsed(2000.0f, FrameTime));
}

TEST_F(Emitters, GatesCountsAndDraws) {
    AddGfxObjectType("spark");
    struct Case {
        uint32_t flags;
        float count;
        float spread;
        int objects;
        int draws;
    } cases[] = {
        {kEmitterEffects, 2.5f, 0.0f, 3, 3 + 3 * 6},
        {kEmitterEffects, 0.0f, 0.0f, 0, 3},
        {kEmitterEffects, 1.0f, 4.0f, 1, 3 + 6},
        {kEmitterEffects | kEmitterEffectsLocked, 1.0f, 0.0f, 0, 3},
        {kEmitterEffects | kEmitterEffectsWhileOn, 1.0f, 0.0f, 1, 3 + 6},  // no period: always on
        {kEmitterEffects | kEmitterAllLocked, 1.0f, 0.0f, 0, 0},
        {kEmitterEffects | kEmitterOff, 1.0f, 0.0f, 0, 0},
        {kEmitterSoundLocked, 1.0f, 0.0f, 0, 0},
    };
    // draws counts generator steps: a running effects emitter takes three plus six per object, so
    // a count of 2.5 giving three objects takes 21. A locked effects flag still takes the three
    // steps but spawns nothing, while kEmitterAllLocked, kEmitterOff and a locked sound-only
    // emitter take none; a spread of 4 adds no steps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ClearSectors();
        ClearGfxObjects();
        Emitter e = MakeEmitter(c.flags);
        e.count = c.count;
        e.spread = c.spread;
        std::strcpy(e.texts[kEmitterEffectType], "spark");
        MakeSector(0, "s", {}, {}, {e});
        SectorDrawnFlags[0] = 1;
        PrecashEmitters();
        const uint32_t before = RandomState();
        Frame(16);
        EXPECT_EQ(GfxObjects.count, c.objects);
        EXPECT_EQ(RandomState(), Advance(before, c.draws));
    }
    // Undrawn pieces run only their 0x4000 emitters, and only when the piece is marked.
    ClearSectors();
    ClearGfxObjects();
    Emitter e = MakeEmitter(kEmitterEffects);
    std::strcpy(e.texts[kEmitterEffectType], "spark");
    Emitter undrawn = e;
    undrawn.flags |= kEmitterRunsUndrawn;
    Sector& s = MakeSector(0, "s", {}, {}, {e, undrawn});
    // With the piece unmarked nothing spawns; kSectorUndrawnEmitters then lets only the
    // kEmitterRunsUndrawn copy spawn, and with theMatrixHasYou set the count stays at one.
    SectorDrawnFlags[0] = 0;
    PrecashEmitters();
    Frame(16);
    EXPECT_EQ(GfxObjects.count, 0);
    s.flags |= kSectorUndrawnEmitters;
    Frame(16);
    EXPECT_EQ(GfxObjects.count, 1);
    DebugVars.theMatrixHasYou = 1;
    Frame(16);
    EXPECT_EQ(GfxObjects.count, 1);
}

TEST_F(Emitters, SpreadAndBoxPlaceTheObjects) {
    AddGfxObjectType("spark");
    Emitter boxed = MakeEmitter(kEmitterEffects);
    boxed.boxSize = {10, 20, 40};
    boxed.count = 200;
    boxed.rotation = {{0, 1, 0, 1, 0, 0, 0, 0, 1}};  // x and y swapped
    std::strcpy(boxed.texts[kEmitterEffectType], "spark");
    Emitter spread = boxed;
    spread.spread = 100.0f;
    spread.position = {0, 0, 1000};
    spread.speed = 3.0f;
    MakeSector(0, "s", {}, {}, {boxed, spread});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    Frame(16);
    // Objects appear in emitter order: objects 0 to 199 come from boxed and 200 to 399 from
    // spread.
    ASSERT_EQ(GfxObjects.count, 400);
    float maxX = 0, maxY = 0, maxSpreadY = 0;
    for (int k = 0; k < 200; ++k) {
        const Vec3& p = GfxObjects.objects[k].position;
        EXPECT_LE(std::abs(p.x), 20.0f);  // two half boxes of y, turned onto x
        EXPECT_LE(std::abs(p.y), 10.0f);
        EXPECT_LE(std::abs(p.z), 40.0f);
        maxX = std::max(maxX, std::abs(p.x));
        maxY = std::max(maxY, std::abs(p.y));
        const Vec3& q = GfxObjects.objects[200 + k].position;
        EXPECT_LE(std::abs(q.x), 105.0f);  // half box + spread, not turned
        EXPECT_LE(std::abs(q.y), 110.0f);
        EXPECT_LE(std::abs(q.z - 1000.0f), 120.0f);
        maxSpreadY = std::max(maxSpreadY, std::abs(q.y));
        EXPECT_EQ(GfxObjects.objects[200 + k].hitSector, 0);
    }
    // An x beyond 10 shows that the rotation moved the y extent onto x, and a y beyond 100 shows
    // that spread adds to the box.
    EXPECT_GT(maxX, 10.0f);
    EXPECT_GT(maxSpreadY, 100.0f);
    EXPECT_FLOAT_EQ(GfxObjects.objects[399].speed.x, 3.0f);  // speed along row 1 of the rotation
}

TEST_F(Emitters, ObjectsOnAPathStartInThePathsFrame) {
    AddGfxObjectType("spark");
    PathRecord& path = Paths[3].record;
    std::memset(&path, 0, sizeof path);
    path.keyCount = 1;
    path.origin = {1, 0, 0};
    path.keys[0].basis = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};  // x and y swapped, y negated
    Emitter e = MakeEmitter(kEmitterEffects);
    std::strcpy(e.texts[kEmitterEffectType], "spark");
    e.position = {13, 2, 5};
    e.pathSlot = 3;
    MakeSector(0, "s", {}, {}, {e});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    Frame(16);
    // Paths is a global table that TearDown leaves alone, so the slot is emptied again after the
    // frame has used it.
    path.keyCount = 0;
    ASSERT_EQ(GfxObjects.count, 1);
    const GfxObject& object = GfxObjects.objects[0];
    EXPECT_EQ(object.path, 3);
    // basis * ((13, 2, 5) - (1, 0, 0)); the position itself stays in the world.
    EXPECT_EQ(object.startPosition.x, 2.0f);
    EXPECT_EQ(object.startPosition.y, -12.0f);
    EXPECT_EQ(object.startPosition.z, 5.0f);
    EXPECT_EQ(object.position.x, 13.0f);
}

TEST_F(Emitters, OneShotRunsOnceUntilUnlocked) {
    Emitter e = MakeEmitter(kEmitterSound | kEmitterOneShot);
    std::strcpy(e.texts[kEmitterSoundProcedure], "snd");
    Sector& s = MakeSector(0, "s", {}, {}, {e});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    // The first frame runs the sound and locks the emitter, so the next two frames add nothing.
    for (int f = 0; f < 3; ++f) Frame(16);
    EXPECT_EQ(Var("sounds"), 1.0f);
    s.emitters[0].flags &= ~kEmitterAllLocked;  // what "em.unlock" does
    for (int f = 0; f < 3; ++f) Frame(16);
    EXPECT_EQ(Var("sounds"), 2.0f);
}

TEST_F(Emitters, MissingEffectTypeSkipsOnlyThatEmittersSpawning) {
    AddGfxObjectType("spark");
    Emitter missing = MakeEmitter(kEmitterEffects);
    std::strcpy(missing.texts[kEmitterEffectType], "smoke");
    missing.period = 0.1f;
    missing.onTime = 0.05f;
    std::strcpy(missing.texts[kEmitterOffProcedure], "off");
    Emitter later = MakeEmitter(kEmitterEffects);
    std::strcpy(later.texts[kEmitterEffectType], "spark");
    Sector& s = MakeSector(0, "s", {}, {}, {missing, later});
    SectorDrawnFlags[0] = 1;
    PrecashEmitters();
    // Only later spawns, one object per frame, and the missing type is reported once rather than
    // on every frame.
    for (int f = 0; f < 4; ++f) Frame(100);
    EXPECT_EQ(GfxObjects.count, 4);
    EXPECT_GE(Var("offs"), 1.0f);  // its on timer still runs down
    int reports = 0;
    for (const std::string& line : NewConsoleLines()) reports += line == "Emitter: Object smoke not found.";
    EXPECT_EQ(reports, 1);
    // A type that appears later is found at the next spawning frame.
    const int32_t smoke = AddGfxObjectType("smoke");
    Frame(100);
    EXPECT_EQ(s.emitters[0].effectType, smoke);
}

TEST_F(Emitters, LightsCarryTheirSectorAndPrecacheGroup) {
    Emitter e = MakeEmitter(kEmitterLight | kEmitterPrecacheLight);
    std::strcpy(e.texts[kEmitterLightName], "lamp");
    e.lightValues[0] = 7.0f;
    Emitter nameless = MakeEmitter(kEmitterLight);
    std::strcpy(nameless.texts[kEmitterLightName], "nolamp");
    MakeSector(0, "a", {}, {}, {});
    MakeSector(1, "b", {{0, 0, 0}}, {Face(0, 0, 0, 0)}, {nameless, e});
    SectorDrawnFlags[1] = 1;
    PrecashEmitters();
    Frame(16);
    // nameless resolves to nolamp.init, which no procedure defines, so only e adds a light; its
    // precache group is 1, the first free index in a piece that has no groups.
    ASSERT_EQ(DynamicLights.count, 1);
    EXPECT_EQ(DynamicLights.lights[0].sector, 1);
    EXPECT_EQ(DynamicLights.lights[0].precacheGroup, 1);
    EXPECT_EQ(DynamicLights.lights[0].key, 4000 + 32 + 1);
    // lightValues[0] reaches the script as stack0.
    EXPECT_EQ(Var("stack0"), 7.0f);
    bool reported = false;
    for (const std::string& line : NewConsoleLines()) reported |= line == "Procedure 'nolamp.init' not found.";
    EXPECT_TRUE(reported);
}

TEST_F(Emitters, GroupLockCommandFindsSectorsAndGroups) {
    Sector& a = MakeSector(0, "hall", {{0, 0, 0}}, {Face(0, 0, 0, 0), Face(0, 0, 0, 0)}, {});
    Sector& b = MakeSector(1, "cave", {{0, 0, 0}}, {Face(0, 0, 0, 0), Face(0, 0, 0, 0)}, {});
    uint16_t faceList[2][1] = {{0}, {1}};
    for (Sector* s : {&a, &b}) {
        s->groupCount = 2;
        std::strcpy(s->groups[1].name, "door");
        std::strcpy(s->groups[2].name, "Gate");
        s->groups[1].faces = faceList[0];
        s->groups[1].faceCount = 1;
        s->groups[2].faces = faceList[1];
        s->groups[2].faceCount = 1;
    }
    auto locked = [](const Sector& s, int g) { return (s.groups[g].flags & kGroupLocked) != 0; };

    GroupLockCommand("DOOR", 1);  // the first group of that name only
    EXPECT_TRUE(locked(a, 1));
    EXPECT_FALSE(locked(b, 1));
    // Locking a group also flags each face it lists, and door lists face 0 of hall.
    EXPECT_TRUE(a.faces[0].flags & kFaceLockedGroup);
    GroupLockCommand("cave:gate", 1);
    EXPECT_TRUE(locked(b, 2));
    EXPECT_FALSE(locked(a, 2));
    GroupLockCommand("hall:nothing", 1);  // silent
    GroupLockCommand("all", 0);
    for (const Sector* s : {&a, &b})
        for (int g = 1; g <= 2; ++g) EXPECT_FALSE(locked(*s, g));
    EXPECT_EQ(a.faces[0].flags & kFaceLockedGroup, 0u);
    auto notFound = [this] {
        int n = 0;
        for (const std::string& line : NewConsoleLines()) n += line == "sector/group not found.";
        return n;
    };
    EXPECT_EQ(notFound(), 0);
    // An unknown sector and a name that no piece has are each reported, unlike the silent missing
    // group of a known sector.
    GroupLockCommand("attic:door", 1);
    GroupLockCommand("nothing", 1);
    EXPECT_EQ(notFound(), 2);

    ListCommands({"gr.lock", "gr.unlock"});
    RegisterLivingWorldCommands();
    ExecuteCommandLine("gr.lock all", 0);
    EXPECT_TRUE(locked(b, 2));
    ExecuteCommandLine("gr.unlock cave:gate", 0);
    EXPECT_FALSE(locked(b, 2));

    a.faces[1].flags = kFacePortal;
    // Gate lists face 1, a portal, and its flags stay as they were; door's face 0 takes the shader
    // in its flag bits and in the low byte of shaderWord.
    SetGroupShader(a, 2, 0x1AB);
    EXPECT_EQ(a.faces[1].flags, kFacePortal);
    SetGroupShader(a, 1, 0x12);
    EXPECT_EQ(FaceShaderBits(a.faces[0].flags), 0x12u);
    EXPECT_EQ(a.faces[0].shaderWord & 0xFF, 0x12u);
    // faceList lives on this test's stack, so the groups' pointers to it are cleared before it
    // goes out of scope.
    for (Sector* s : {&a, &b})
        for (int g = 1; g <= 2; ++g) s->groups[g].faces = nullptr;
}

} // namespace
