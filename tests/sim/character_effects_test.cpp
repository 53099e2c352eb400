#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/character_fixture.h"
#include "sim/sim.h"
#include "world/terrain_fixture.h"
#include "world/world.h"

namespace {

using test::WorldLayers;

constexpr float kX = 100000.0f;
constexpr float kZ = 100000.0f;
constexpr float kSurface = 1000.0f;
constexpr float kBottom = 400.0f;

// The mine hooks write what they were handed: each beep run appends a digit (band x 2 +
// param1, so band 1 starting is 3 and its second run 2); the explosion keeps its arguments
// and sets off a real explosion at the mine. Water effect types count their objects.
constexpr const char* kScripts = R"(float beeps
float booms
float boomindex
float boomid
float boomy
float pdamage
float cindex
procedure sound_distant_mine_beeps_1
{
  beeps = beeps * 10 + 2 + param1
}
procedure sound_distant_mine_beeps_2
{
  beeps = beeps * 10 + 4 + param1
}
procedure sound_distant_mine_beeps_3
{
  beeps = beeps * 10 + 6 + param1
}
procedure sound_distant_mine_beeps_4
{
  beeps = beeps * 10 + 8 + param1
}
procedure game_explodeminedcharacter
{
  booms = booms + 1
  boomindex = param1
  boomid = param2
  boomy = vector.y
  param1 = 600
  param2 = 100
  param3 = 0
  param4 = 0
  _call makeradialdamage
}
procedure makeplayerdamage
{
  pdamage = param1
}
procedure makecharacterdamage
{
  cindex = param2
}
float swings
float lates
procedure swing
{
  param2 = 0.4
  _call ontime
  if (result > 0)
  {
    swings = swings + 1
  }
  param2 = 0.7
  _call ontime
  if (result > 0)
  {
    lates = lates + 1
  }
}
procedure gfx_wbubble.draw
{
}
procedure gfx_wbubble.init
{
}
procedure gfx_wcirclea.draw
{
}
procedure gfx_wcirclea.init
{
}
procedure gfx_wcircleb.draw
{
}
procedure gfx_wcircleb.init
{
}
procedure gfx_wcircles.draw
{
}
procedure gfx_wcircles.init
{
}
)";

class CharacterEffects : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        WorldLayers::Clear();
        saved_ = test::SavedFrameState{};
        savedCamera_ = Camera.position;
        ClearGameObjects();
        ClearGameEvents();
        ClearGfxObjects();
        RunCfg(kScripts);
        Create_GFX_VTL();
        for (int band = 0; band < 4; ++band) {
            const std::string name = "sound_distant_mine_beeps_" + std::to_string(band + 1);
            HookProcedures.distantMineBeeps[band] = FindProcedure(name.c_str(), 0);
        }
        HookProcedures.gameExplodeMinedCharacter = FindProcedure("game_explodeminedcharacter", 0);
        HookProcedures.makePlayerDamage = FindProcedure("makeplayerdamage", 0);
        HookProcedures.makeCharacterDamage = FindProcedure("makecharacterdamage", 0);
        RenderVars.view = 10;
        Camera.position = {kX, 0.0f, kZ};
        FrameTime.ms = 20;
        FrameTime.dt = 0.02f;
        ServerPlayers[0] = Player{};
        test::ClearCharacters();
        std::memset(static_cast<void*>(&type_), 0, sizeof type_);
        type_.health = 100.0f;
        type_.fury = 1.0f;
        type_.boundWidth = 40.0f;
        type_.boundHeight = 200.0f;
        type_.swimY = 100.0f;
    }
    void TearDown() override {
        if (model_) ReleaseScratchModel(model_);
        test::ClearCharacters();
        ServerPlayers[0] = Player{};
        HookProcedures = {};
        ClearGameObjects();
        ClearGameEvents();
        ClearGfxObjects();
        ClearGfxObjectTypes();
        saved_.Restore();
        Camera.position = savedCamera_;
        WorldLayers::Clear();
        ProcedureTest::TearDown();
    }

    Character& Add(int32_t id, float health) {
        Character& c = test::AddCharacter(type_, id, health, kAiWalk, {kX, 0.0f, kZ});
        c.alpha = 255.0f;
        return c;
    }
    // The host player's eye point (feet + 200) `d` units along +x of the point.
    static void PlaceHost(const Vec3& p, float d) {
        ServerPlayers[0].position[0] = p.x + d;
        ServerPlayers[0].position[1] = p.y - 200.0f;
        ServerPlayers[0].position[2] = p.z;
    }
    // A basin of water at level 1000 over terrain at 400 around (kX, kZ).
    static void Flood() {
        const int32_t ci = int32_t(kX / 512), cj = int32_t(kZ / 512);
        for (int32_t j = cj - 4; j <= cj + 4; ++j)
            for (int32_t i = ci - 4; i <= ci + 4; ++i) {
                TerrainHeights[j * kTerrainGridSide + i] = int16_t(kBottom);
                TerrainTextureIndex[j * kTerrainGridSide + i] = 1;
                WaterIndex[j * kTerrainGridSide + i] = 0;
            }
        WaterBodies[0].levelF = kSurface;
        WaterBodies[0].bottom = -1048576.0f;
        WaterBodyCount = 1;
    }
    static int32_t CountOf(const char* type) {
        const int32_t t = GetGfxObjectIndex(type);
        int32_t n = 0;
        for (int32_t i = 0; i < GfxObjects.count; ++i) n += GfxObjects.objects[i].type == t;
        return n;
    }

    CharacterType type_;
    Model* model_ = nullptr;
    test::SavedFrameState saved_;
    Vec3 savedCamera_;
};

TEST_F(CharacterEffects, MineBeepsOncePerBandChangeArmsUpCloseAndExplodesAfterASecond) {
    Character& c = Add(77, 100.0f);
    c.stateBits = kCharacterMineCarrier;
    FrameTime.dt = 0.25f;
    SetVar("cindex", -1.0f);
    struct Step {
        float distance;
        float beeps;  // digits so far
        bool armed;
        float booms;
    } steps[] = {
        {2000, 32, false, 0},          // band 1 starts: param1 1, then 0
        {1500, 32, false, 0},          // same band: nothing
        {700, 3254, false, 0},         // band 2
        {300, 325476, false, 0},       // band 3
        {100, 32547698, true, 1},      // band 4 arms; the timer has run its second
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.distance);
        PlaceHost(c.position, s.distance);
        UpdateMineCarrier(0);
        EXPECT_EQ(Var("beeps"), s.beeps);
        EXPECT_EQ(Var("booms"), s.booms);
        if (s.booms == 0) {
            EXPECT_EQ((c.stateBits & kCharacterMineArmed) != 0, s.armed);
        }
    }
    EXPECT_FLOAT_EQ(c.mineTimer, 1.0f);
    EXPECT_EQ(Var("boomindex"), 0.0f);  // "cur_char" as the update left it
    EXPECT_EQ(Var("boomid"), 77.0f);
    EXPECT_EQ(Var("boomy"), 0.0f);      // no model: the mine sits at the feet
    // The explosion hurt the player and the carrier, and the carrier is one no more.
    EXPECT_GT(Var("pdamage"), 0.0f);
    EXPECT_EQ(Var("cindex"), 0.0f);
    EXPECT_EQ(c.stateBits & (kCharacterMineCarrier | kCharacterMineArmed), 0u);
}

TEST_F(CharacterEffects, AMineGoesOffOnlyArmedOrDamagedAndAfterItsSecond) {
    struct Case {
        uint32_t stateBits, variantBits;
        float timer, distance;
        float booms;
    } cases[] = {
        {kCharacterMineCarrier, 0, 5.0f, 2000, 0},                          // far and unarmed
        {kCharacterMineCarrier | kCharacterMineArmed, 0, 5.0f, 2000, 1},    // set off from afar
        {kCharacterMineCarrier, 0x10, 5.0f, 2000, 1},                       // damage bit 4
        {kCharacterMineCarrier, 0x08, 5.0f, 2000, 0},                       // another bit
        {kCharacterMineCarrier | kCharacterMineArmed, 0, 0.5f, 2000, 0},    // too soon
        {kCharacterMineCarrier, 0, 0.98f, 100, 1},                          // arms and reaches 1
        {kCharacterMineCarrier, 0, NAN, 100, 0},                            // a broken timer never fires
        {kCharacterMineCarrier, 0, 5.0f, NAN, 0},                           // a broken distance is far
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.stateBits << " " << k.variantBits << " " << k.timer);
        CharacterCount = 0;
        SetVar("booms", 0.0f);
        Character& c = Add(5, 100.0f);
        c.stateBits = k.stateBits;
        c.variantBits = k.variantBits;
        c.mineTimer = k.timer;
        PlaceHost(c.position, k.distance);
        UpdateMineCarrier(0);
        EXPECT_EQ(Var("booms"), k.booms);
        EXPECT_EQ((c.stateBits & kCharacterMineCarrier) == 0, k.booms == 1.0f);
    }
}

TEST_F(CharacterEffects, TheFrameRunsTheCarrierAndTheMineSitsAtItsModelsObject) {
    // A main model whose object 3 stands 120 units above the feet.
    model_ = test::ModelWithObjectAt(4, 3, {0.0f, 120.0f, 0.0f});
    type_.modelSet.modelCount = 1;
    type_.modelSet.models[0] = model_;
    GameVars.characters = 1;
    Add(1, 100.0f);
    Character& c = Add(9, 100.0f);
    c.stateBits = kCharacterMineCarrier | kCharacterMineArmed;
    c.mineTimer = 1.0f;
    PlaceHost({kX, 120.0f, kZ}, 3000.0f);
    UpdateCharacters();
    EXPECT_EQ(Var("booms"), 1.0f);
    EXPECT_EQ(Var("boomindex"), 1.0f);
    EXPECT_EQ(Var("boomid"), 9.0f);
    EXPECT_NEAR(Var("boomy"), 120.0f, 1e-3f);
    EXPECT_EQ(Var("beeps"), 32.0f);
    EXPECT_EQ(Characters[1].stateBits & kCharacterMineCarrier, 0u);
    UpdateCharacters();
    EXPECT_EQ(Var("booms"), 1.0f);
}

TEST_F(CharacterEffects, WaterRingsAndBubblesNearTheCameraWhileTheListHasRoom) {
    Flood();
    Character& c = Add(1, 100.0f);
    c.position = {kX, 900.0f, kZ};
    SpawnWaterCircles(c);
    ASSERT_EQ(GfxObjects.count, 4);
    EXPECT_EQ(CountOf("gfx_wcirclea"), 1);
    EXPECT_EQ(CountOf("gfx_wcircleb"), 1);
    EXPECT_EQ(CountOf("gfx_wcircles"), 2);
    const Vec3 a = GfxObjects.objects[0].position, b = GfxObjects.objects[1].position;
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.z, b.z);
    for (int32_t i = 0; i < 4; ++i) {
        const Vec3 p = GfxObjects.objects[i].position;
        EXPECT_EQ(p.y, kSurface);
        EXPECT_LE(std::fabs(p.x - kX), i < 2 ? 64.0f : 128.0f);
        EXPECT_LE(std::fabs(p.z - kZ), i < 2 ? 64.0f : 128.0f);
    }
    SpawnWaterBubble(c);
    ASSERT_EQ(CountOf("gfx_wbubble"), 1);
    const Vec3 bubble = GfxObjects.objects[4].position;
    EXPECT_LE(std::fabs(bubble.x - kX), 96.0f);
    EXPECT_EQ(bubble.y, 900.0f);

    struct Case {
        float cameraDistance;
        int32_t listed;
        int32_t circlesMade, bubblesMade;
    } cases[] = {
        {3599, 0, 4, 1},   // within r.view x 360
        {3610, 0, 0, 1},   // bubbles reach r.view x 362
        {3630, 0, 0, 0},
        {0, 250, 4, 1},
        {0, 251, 0, 0},    // a crowded list
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cameraDistance << " " << k.listed);
        Camera.position = {kX + k.cameraDistance, 900.0f, kZ};
        const auto fill = [&] {
            ClearGfxObjects();
            for (int32_t i = 0; i < k.listed; ++i) AddGfxObject(GfxObject{});
        };
        fill();
        SpawnWaterCircles(c);
        EXPECT_EQ(GfxObjects.count - k.listed, k.circlesMade);
        fill();
        SpawnWaterBubble(c);
        EXPECT_EQ(GfxObjects.count - k.listed, k.bubblesMade);
    }
}

TEST_F(CharacterEffects, SinkingCorpsesBubbleAndSwimmersRingOnTheSeedsSteps) {
    Flood();
    // A corpse sinks 500 units a second (10 a frame) and bubbles while more than 32 units
    // above the bottom.
    Character& corpse = Add(1, 0.0f);
    struct Sink {
        float y;
        float wantY;
        int32_t bubbles;
    } sinks[] = {{800, 790, 1}, {445, 435, 1}, {440, 430, 0}, {405, 400, 0}};
    for (const Sink& k : sinks) {
        SCOPED_TRACE(k.y);
        ClearGfxObjects();
        corpse.position.y = k.y;
        MoveCharacterBy(corpse, {0.0f, 0.0f, 0.0f});
        EXPECT_FLOAT_EQ(corpse.position.y, k.wantY);
        EXPECT_EQ(CountOf("gfx_wbubble"), k.bubbles);
    }

    // A swimmer rings the water each time its update seed passes a multiple of 128 ms.
    CharacterCount = 0;
    Character& swimmer = Add(2, 100.0f);
    swimmer.position.y = 900.0f;
    swimmer.surroundings = 1 | 2 | 4;
    struct Ring {
        int32_t seed, frameMs;
        int32_t objects;
    } rings[] = {{1000, 20, 0}, {1030, 20, 4}, {1024, 20, 4}, {1044, 20, 0}, {1300, 200, 4}, {5, 20, 4}};
    for (const Ring& k : rings) {
        SCOPED_TRACE(k.seed);
        ClearGfxObjects();
        CharacterUpdateSeed = k.seed;
        FrameTime.ms = k.frameMs;
        SelectBehaviour(swimmer);
        EXPECT_EQ(GfxObjects.count, k.objects);
    }
}

} // namespace

// A slot's procedure sees the slot's time; each of its "ontime" calls answers once a pass of
// the track, when its time has come.
TEST_F(CharacterEffects, EachOntimeOfASlotProcedureFiresOncePerPassOfTheTrack) {
    GameVars.characters = 1;
    type_.animTracks[kSlotAttack].lengthMs = 800;
    type_.animTracks[kSlotAttack].procedure = uint32_t(FindProcedure("swing", 0));
    Character& c = Add(1, 100.0f);
    c.aiState = kAiStand;
    c.taskFlags = kTaskExternal;  // keeps its slot while it stands
    c.slot = c.blendFromSlot = kSlotAttack;
    PlaceHost(c.position, 3000.0f);
    // Frames of 20 ms: frame n runs the procedure at (n - 1) x 20 ms of the 800 ms pass.
    struct Case {
        int32_t frames;
        float swings, lates;
    } cases[] = {{20, 0, 0}, {21, 1, 0}, {35, 1, 0}, {36, 1, 1}, {60, 1, 1}, {61, 2, 1}, {76, 2, 2}, {101, 3, 2}};
    int32_t frame = 0;
    for (const Case& k : cases) {
        while (frame < k.frames) {
            UpdateCharacters();
            ++frame;
        }
        EXPECT_EQ(Var("swings"), k.swings) << k.frames;
        EXPECT_EQ(Var("lates"), k.lates) << k.frames;
    }
}
