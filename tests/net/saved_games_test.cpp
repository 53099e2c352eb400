#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/time.h>

#include "core/core.h"
#include "app/app.h"
#include "net/net.h"
#include "platform/platform.h"
#include "script/script.h"
#include "sim/sim.h"
#include "tools/kdata/map_writer.h"
#include "world/area_fixture.h"
#include "world/world.h"

namespace {

// A generated area with a player, a character, a sector with two moved groups, an action
// thread on one of them, two physics bodies and two area variables, all mid-motion.
class SavedGameTest : public test::AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        WriteArea("demo", kdata::EmptyMap(), kdata::RscFileSpec{});
        Load("demo");
        RunCfg("float left = 1\nfloat right = 2\n");
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        std::memset(ClientPlayers, 0, sizeof ClientPlayers);
        ServerPlayers[0].used = ClientPlayers[0].used = 1;
        ServerPlayers[0].position[0] = 100.0f;
        ClientPlayers[0].position[0] = 101.0f;
        ClientPlayers[0].health = 77;
        Camera.viewYaw = 0.5f;
        Camera.viewPitch = -0.25f;
        FrameTime.clockMs = 12345;
        FrameTime.frameCounter = 99;

        CharacterTypeCount = 4;
        CharacterSpawn spawn{};
        spawn.position = {300.0f, 50.0f, 400.0f};
        spawn.type = 2;
        spawn.aiState = 3;
        spawn.mode = 1;
        spawn.id = 7;
        ASSERT_EQ(SpawnCharacter(spawn), 0);
        Characters[0].health = 42.0f;

        // The area has no sectors: the record is built here from zero, whatever an earlier
        // test left in it.
        SectorCount = 1;
        Sector& sector = Sectors[0];
        std::memset(static_cast<void*>(&sector), 0, sizeof sector);
        sector.groupCount = 2;
        for (int g = 0; g <= 2; ++g) {
            SectorGroup& group = sector.groups[g];
            group.matrix = group.previousMatrix = group.baseMatrix = group.motionRotation = Mat3Identity();
            group.position = group.basePosition = {10.0f * g, 5.0f, 0.0f};
        }
        sector.lockWord = 1;

        Actions.count = 1;
        Action& action = Actions.records[0];
        action.duration = 10000;
        action.threadCount = 1;
        action.threads[0].sector = 0;
        action.threads[0].group = 1;
        action.threads[0].state = 1;  // done: the restore pass leaves its group where it stands
        action.threads[0].timeMs = action.threads[0].frameStartMs = 2500;
        action.threads[0].rotation = Mat3Identity();

        PhysicsWorldInstance.bodyCount = 2;
        for (int b = 0; b < 2; ++b) {
            PhysicsBody& body = PhysicsWorldInstance.bodies[b];
            body.states[0].position = {1000.0f + b, 60.0f, 1000.0f};
            body.states[1].position = {1000.0f + b, 61.0f, 1000.0f};
            body.states[0].orientation = body.states[1].orientation = Mat3Identity();
            body.currentSlot = b;
            body.otherSlot = 1 - b;
            body.flags = kBodyMoving;
            body.resolvedWithCount = 3;
        }
    }
    void TearDown() override {
        PhysicsWorldInstance.bodyCount = 0;
        std::memset(PhysicsWorldInstance.bodies, 0, 2 * sizeof(PhysicsBody));
        std::memset(&Actions.records[0], 0, sizeof(Action));
        Actions.count = 0;
        FreeSector(Sectors[0]);  // with the rest copy the action run made
        std::memset(&Sectors[0], 0, sizeof(Sector));
        SectorCount = 0;
        std::memset(Characters, 0, sizeof(Character) * 2);
        CharacterCount = 0;
        CharacterTypeCount = 1;
        AreaTest::TearDown();
    }
    static Mat3 Mat3Identity() {
        Mat3 m{};
        m.m[0] = m.m[4] = m.m[8] = 1.0f;
        return m;
    }
    // Every table the save holds moved away from what was saved.
    void Disturb() {
        ServerPlayers[0].position[0] = -1.0f;
        ClientPlayers[0].position[0] = -2.0f;
        ClientPlayers[0].health = 1;
        Camera.viewYaw = 3.0f;
        FrameTime.frameCounter = 5;
        FrameTime.clockMs = 1;
        Characters[0].health = 1.0f;
        Characters[0].position.x = 9.0f;
        Sectors[0].groups[2].position = {-50.0f, -50.0f, -50.0f};
        Sectors[0].lockWord = 0;
        Actions.records[0].threads[0].timeMs = 9;
        Actions.records[0].threadCount = 0;
        PhysicsWorldInstance.bodies[1].states[1].position.y = -7.0f;
        PhysicsWorldInstance.bodies[1].currentSlot = 0;
        SetVar("left", 50.0f);
    }
    std::vector<uint8_t> Bytes(const char* name) const {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(name, bytes);
        return bytes;
    }
};

TEST_F(SavedGameTest, ALoadRestoresEveryTableAsItWasSaved) {
    ASSERT_TRUE(SaveGame("g.dat"));
    Disturb();
    ASSERT_TRUE(LoadGame("g.dat", 0));
    EXPECT_EQ(ServerPlayers[0].position[0], 100.0f);
    EXPECT_EQ(ClientPlayers[0].position[0], 101.0f);
    EXPECT_EQ(ClientPlayers[0].health, 77);
    EXPECT_EQ(Camera.playerViewOrigin.x, 101.0f);
    EXPECT_EQ(Camera.viewYaw, 0.5f);
    EXPECT_EQ(Camera.viewPitch, -0.25f);
    EXPECT_EQ(FrameTime.clockMs, 12345);
    EXPECT_FLOAT_EQ(Var("time"), 12.345f);
    ASSERT_EQ(CharacterCount, 1);
    EXPECT_EQ(Characters[0].health, 42.0f);
    EXPECT_EQ(Characters[0].position.x, 300.0f);
    EXPECT_EQ(Characters[0].typeRecord, &CharacterTypes[2]);
    EXPECT_EQ(Sectors[0].groups[2].position.x, 20.0f);
    EXPECT_EQ(Sectors[0].lockWord, 1);
    EXPECT_EQ(Actions.records[0].threads[0].timeMs, 2500);
    EXPECT_EQ(Actions.records[0].threadCount, 1);
    const PhysicsBody& body = PhysicsWorldInstance.bodies[1];
    EXPECT_EQ(body.states[1].position.y, 61.0f);
    EXPECT_EQ(body.currentSlot, 1);
    EXPECT_EQ(body.otherSlot, 0);
    EXPECT_EQ(body.resolvedWithCount, 0);
    EXPECT_EQ(Var("left"), 1.0f);
    EXPECT_EQ(Var("right"), 2.0f);
    // The same state saved again gives the same bytes, once the mark the restore pass of the
    // action run left on the thread's group (carried this frame, 8) is gone as the next frame
    // takes it away.
    EXPECT_EQ(Sectors[0].groups[1].flags, 8u);
    Sectors[0].groups[1].flags = 0;
    ASSERT_TRUE(SaveGame("h.dat"));
    const std::vector<uint8_t> first = Bytes("g.dat"), second = Bytes("h.dat");
    ASSERT_EQ(first.size(), second.size());
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin());
    EXPECT_EQ(differ.first - first.begin(), std::ssize(first)) << "the saves differ at this offset";
}

// A crate's cut copy of its model is no part of the file and stays through a full load, with
// the hole cut into it; the game reset frees it.
TEST_F(SavedGameTest, AFullLoadKeepsTheEntitiesCutModels) {
    const int32_t types = EntityTypeCount;
    EntityTypeCount = 2;
    const int32_t entity = AddEntity(EntityPlacement{}, 1, 1000.0f, 100.0f, 1000.0f, -1);
    EntityTypeCount = types;
    ASSERT_GE(entity, 0);
    EntityCutView view{};
    ASSERT_TRUE(GetEntityCutView(entity, view));
    Model* cut = CreateScratchModel(4, 8);
    *view.ownModel = cut;
    ASSERT_TRUE(SaveGame("g.dat"));
    const uint32_t inUse = MemoryInUse(EngineMemory);
    ASSERT_TRUE(LoadGame("g.dat", 0));
    ASSERT_TRUE(GetEntityCutView(entity, view));
    EXPECT_EQ(*view.ownModel, cut);
    EXPECT_EQ(MemoryInUse(EngineMemory), inUse);
    ClearPlacedContent();
    EXPECT_FALSE(GetEntityCutView(entity, view));
    EXPECT_LT(MemoryInUse(EngineMemory), inUse);
}

TEST_F(SavedGameTest, EffectObjectsComeBackExceptThoseThatCarriedAModel) {
    const int32_t types = GfxObjectTypes.count;
    GfxObjectTypes.count = 3;
    GfxObject plain{};
    plain.type = 2;
    plain.position = {5.0f, 6.0f, 7.0f};
    plain.runningTime = 900;
    GfxObject modelled = plain;
    int modelStandIn = 0;
    modelled.model = &modelStandIn;
    GfxObjects.objects[0] = modelled;
    GfxObjects.objects[1] = plain;
    GfxObjects.count = 2;
    ServerGfxObjects.objects[0] = plain;
    ServerGfxObjects.count = 1;
    ASSERT_TRUE(SaveGame("g.dat"));
    GfxObjects.count = 0;
    ServerGfxObjects.count = ClientGfxObjects.count = 0;
    ASSERT_TRUE(LoadGame("g.dat", 0));
    ASSERT_EQ(GfxObjects.count, 1);
    EXPECT_EQ(GfxObjects.objects[0].model, nullptr);
    EXPECT_EQ(GfxObjects.objects[0].position.y, 6.0f);
    EXPECT_EQ(GfxObjects.objects[0].runningTime, 0);
    ASSERT_EQ(ServerGfxObjects.count, 1);
    EXPECT_EQ(ServerGfxObjects.objects[0].runningTime, 900);
    ASSERT_EQ(ClientGfxObjects.count, 1);  // the client's copy follows the server's list
    EXPECT_EQ(ClientGfxObjects.objects[0].position.z, 7.0f);
    GfxObjects.count = ServerGfxObjects.count = ClientGfxObjects.count = 0;
    GfxObjectTypes.count = types;
}

// Effect objects alive when a game is loaded, some with models of their own (body parts,
// decals): their models are freed, in both modes, and the main list holds only what the file
// brought. The leak checker of the sanitizer build sees any model left behind; the engine's
// own count shows it in every build.
TEST_F(SavedGameTest, ALoadFreesTheModelsOfTheLiveEffectObjects) {
    const int32_t types = GfxObjectTypes.count;
    GfxObjectTypes.count = 3;
    GfxObject plain{};
    plain.type = 2;
    plain.position = {5.0f, 6.0f, 7.0f};
    GfxObjects.objects[0] = plain;
    GfxObjects.count = 1;
    ServerGfxObjects.count = ClientGfxObjects.count = 0;
    ASSERT_TRUE(SaveGame("g.dat"));
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const uint32_t before = MemoryInUse(EngineMemory);
        GfxObject live = plain;
        live.position.x = 99.0f;
        for (int k = 0; k < 3; ++k) {
            live.model = CreateScratchModel(8, 8);
            GfxObjects.objects[k] = live;
        }
        GfxObjects.count = 3;
        if (mode == 0) {
            live.model = CreateScratchModel(8, 8);
            ServerGfxObjects.objects[0] = live;
            ServerGfxObjects.count = 1;
        }
        ASSERT_TRUE(LoadGame("g.dat", mode));
        EXPECT_EQ(MemoryInUse(EngineMemory), before);
        ASSERT_EQ(GfxObjects.count, mode == 0 ? 1 : 0);  // mode 1 empties the list and brings nothing
        if (mode == 0) {
            EXPECT_EQ(GfxObjects.objects[0].position.x, 5.0f);
        }
        EXPECT_EQ(ServerGfxObjects.count, 0);
    }
    GfxObjects.count = ServerGfxObjects.count = ClientGfxObjects.count = 0;
    GfxObjectTypes.count = types;
}

// A script may switch an item off (active value 0: never picked up) or change its second
// word; a load brings both back with the taken marker.
TEST_F(SavedGameTest, ItemsComeBackWithTheirActiveValueAndTakenMarker) {
    constexpr uint16_t kItemSlot = 2;
    AddMapSectorObject(kItemSlot, 3, 100.0f, 0.0f, 100.0f, 0xFFFF, 0.0f, 1, 7);
    const int32_t slot = MapSectorCellSlotCount(0, 0) - 1;
    ASSERT_GE(slot, 0);
    MapItemList.entries[0] = MapItemEntry{0, 0, static_cast<uint8_t>(slot)};
    MapItemList.count = 1;
    ASSERT_TRUE(SaveGame("g.dat"));
    float view[kItemViewSize];
    ASSERT_TRUE(GetItemView(0, view));
    view[0] = 0.0f;
    view[1] = 3.0f;
    ASSERT_TRUE(SetItemView(0, view));
    MapItemSlotView item{};
    ASSERT_TRUE(FindMapItemSlot(0, 0, slot, item));
    *item.marker = 255;

    ASSERT_TRUE(LoadGame("g.dat", 0));
    ASSERT_TRUE(GetItemView(0, view));
    EXPECT_EQ(view[0], 1.0f);
    EXPECT_EQ(view[1], 7.0f);
    ASSERT_TRUE(FindMapItemSlot(0, 0, slot, item));
    EXPECT_EQ(*item.marker, 0);
    MapItemList.count = 0;
}

// A program killed while saving leaves an empty temporary beside the good save; the next save
// takes it away, and leaves alone one that another program may be writing right now.
TEST_F(SavedGameTest, ASaveRemovesTemporariesThatKilledSavesLeft) {
    folder.Write("data/save/quick.dat.tmp", "");
    folder.Write("data/save/busy.dat.tmp", "");
    const std::string stale = folder.path() + "/data/save/quick.dat.tmp";
    const time_t old = std::time(nullptr) - 600;
    const struct timeval times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimes(stale.c_str(), times), 0);
    ASSERT_TRUE(SaveGame("data\\save\\other.dat"));
    EXPECT_FALSE(folder.Exists("data/save/quick.dat.tmp"));
    EXPECT_TRUE(folder.Exists("data/save/busy.dat.tmp"));
    EXPECT_FALSE(folder.Exists("data/save/other.dat.tmp"));
    EXPECT_TRUE(LoadGame("data\\save\\other.dat", 0));
}

TEST_F(SavedGameTest, ModeOneTakesOnlyTheViewAndTheClocks) {
    ASSERT_TRUE(SaveGame("g.dat"));
    Disturb();
    ASSERT_TRUE(LoadGame("g.dat", 1));
    EXPECT_EQ(Camera.viewYaw, 0.5f);
    EXPECT_EQ(FrameTime.clockMs, 12345);
    EXPECT_EQ(Camera.playerViewOrigin.x, 101.0f);
    EXPECT_EQ(ClientPlayers[0].position[0], -2.0f);
    EXPECT_EQ(Characters[0].health, 1.0f);
    EXPECT_EQ(Sectors[0].groups[2].position.x, -50.0f);
}

// The sector gets three vertices, the last two in group 2 (rest at x = 1 and 2), saved with the
// group moved 100 units along x. Whatever the vertices went through after the save, the load
// leaves the static vertex at rest and the group's at the saved pose, applied once.
TEST_F(SavedGameTest, GroupVerticesTakeTheSavedPoseFromRest) {
    Sector& sector = Sectors[0];
    SectorGroup& group = sector.groups[2];
    sector.vertexCount = 3;
    sector.positions = static_cast<Vec3*>(MemAlloc(EngineMemory, sizeof(Vec3) * 3));
    group.vertexCount = 2;
    group.vertices = static_cast<uint16_t*>(MemAlloc(EngineMemory, sizeof(uint16_t) * 2));
    group.vertices[0] = 1;
    group.vertices[1] = 2;
    const Vec3 base = group.basePosition;
    auto place = [&](float shift) {
        for (int v = 0; v < 3; ++v)
            sector.positions[v] = {float(v) + (v > 0 ? shift : 0.0f), 0.0f, 0.0f};
        group.position = {base.x + shift, base.y, base.z};
    };
    struct Case {
        const char* what;
        bool restCopyAfterSave;  // false: the area was loaded afresh, nothing has moved yet
        float shiftAfterSave;
    };
    for (const Case& c : {Case{"the group moved on", true, 300.0f}, Case{"a fresh area", false, 0.0f}}) {
        SCOPED_TRACE(c.what);
        MemFree(EngineMemory, sector.restPositions);
        sector.restPositions = nullptr;
        place(100.0f);
        ASSERT_TRUE(SaveGame("g.dat"));
        place(0.0f);
        if (c.restCopyAfterSave) {
            sector.restPositions = static_cast<Vec3*>(MemAlloc(EngineMemory, sizeof(Vec3) * 3));
            std::memcpy(sector.restPositions, sector.positions, sizeof(Vec3) * 3);
        }
        place(c.shiftAfterSave);
        sector.positions[0].y = 9.0f;  // a static vertex off its rest place goes back too
        ASSERT_TRUE(LoadGame("g.dat", 0));
        EXPECT_EQ(group.position.x, base.x + 100.0f);
        EXPECT_FLOAT_EQ(sector.positions[0].x, 0.0f);
        EXPECT_FLOAT_EQ(sector.positions[0].y, c.restCopyAfterSave ? 0.0f : 9.0f);
        EXPECT_FLOAT_EQ(sector.positions[1].x, 101.0f);
        EXPECT_FLOAT_EQ(sector.positions[2].x, 102.0f);
        ASSERT_NE(sector.restPositions, nullptr);
        EXPECT_FLOAT_EQ(sector.restPositions[2].x, 2.0f);
    }
}

// The entities' cached models are dropped by a full load (looked up again on first use) and
// kept by a load that takes only the view.
TEST_F(SavedGameTest, AFullLoadForgetsTheEntitiesCachedModels) {
    const int32_t type = AddEntityType("crate", nullptr);
    ASSERT_GT(type, 0);
    const EntityPlacement placed{0, 0.0f, 0.0f, 0, nullptr, nullptr};
    ASSERT_EQ(AddEntity(placed, type, 1000.0f, 100.0f, 1000.0f, -1), 0);
    MapEntityView view{};
    ASSERT_TRUE(FindMapCellEntity(0, 0, 0, view));
    int standIn = 0;
    ASSERT_TRUE(SaveGame("g.dat"));
    for (const int mode : {1, 0}) {
        *view.model = &standIn;
        ASSERT_TRUE(LoadGame("g.dat", mode));
        EXPECT_EQ(*view.model, mode == 1 ? &standIn : nullptr) << "mode " << mode;
    }
}

TEST_F(SavedGameTest, AFailedWriteKeepsTheOldSave) {
    ASSERT_TRUE(SaveGame("g.dat"));
    const std::vector<uint8_t> old = Bytes("g.dat");
    // The temporary file cannot be created: a folder stands in its place.
    folder.Write("g.dat.tmp/blocker", "x");
    Disturb();
    EXPECT_FALSE(SaveGame("g.dat"));
    EXPECT_EQ(Bytes("g.dat"), old);
    EXPECT_FALSE(SaveGame(""));
}

TEST_F(SavedGameTest, DamagedAndCutSavesAreRefusedBeforeAnythingChanges) {
    ASSERT_TRUE(SaveGame("g.dat"));
    const std::vector<uint8_t> good = Bytes("g.dat");
    const size_t vars = 2 * 4;
    const size_t lastBody = good.size() - vars - 324;
    const auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(value >> (8 * k));
        return b;
    };
    const uint32_t nan = 0x7FC00000u;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"cut in the head", {good.begin(), good.begin() + 10}},
        {"cut in half", {good.begin(), good.begin() + good.size() / 2}},
        {"one byte short", {good.begin(), good.end() - 1}},
        {"one byte over", [&] { auto b = good; b.push_back(0); return b; }()},
        {"player position not a number", patched(84, nan)},
        {"view yaw not a number", patched(504, nan)},
        {"frame counter at its largest", patched(512, 0x7FFFFFFFu)},
        {"negative frame counter", patched(512, 0xFFFFFFFFu)},
        {"negative play clock", patched(516, 0x80000000u)},
        {"play clock at its largest", patched(516, 0x7FFFFFFFu)},
        {"character count past the table", patched(524, 600)},
        {"more sectors than the area", patched(524 + 4 + 1352, 2)},
        {"more actions than the area", patched(524 + 8 + 1352, 5)},
        {"body slot 2", patched(lastBody + 312 + 4, 2)},
        {"body slots equal", patched(lastBody + 312 + 8, 1)},
        {"body state not a number", patched(lastBody, nan)},
    };
    for (const Case& c : cases) {
        Disturb();
        folder.Write("bad.dat", c.bytes);
        EXPECT_FALSE(LoadGame("bad.dat", 0)) << c.what;
        EXPECT_EQ(ClientPlayers[0].position[0], -2.0f) << c.what;
        EXPECT_EQ(Camera.viewYaw, 3.0f) << c.what;
        EXPECT_EQ(FrameTime.frameCounter, 5) << c.what;
        EXPECT_EQ(FrameTime.clockMs, 1) << c.what;
        EXPECT_EQ(CharacterCount, 1) << c.what;
        EXPECT_EQ(Characters[0].health, 1.0f) << c.what;
        EXPECT_EQ(Sectors[0].groups[2].position.x, -50.0f) << c.what;
        EXPECT_EQ(PhysicsWorldInstance.bodies[1].currentSlot, 0) << c.what;
        EXPECT_EQ(Var("left"), 50.0f) << c.what;
    }
    EXPECT_FALSE(LoadGame("missing.dat", 0));
    EXPECT_FALSE(LoadGame("../g.dat", 0));
}

// The frame counter and the play clock of a save go on counting after the load; a save
// leaves them room for a day of play at a thousand frames a second. Those the engine can
// step load, and the frames after the load count on from them; one more is refused.
TEST_F(SavedGameTest, FrameCounterAndPlayClockLoadOnlyWithRoomToCountOn) {
    ASSERT_TRUE(SaveGame("g.dat"));
    std::vector<uint8_t> bytes = Bytes("g.dat");
    const auto poke = [&](size_t at, int32_t value) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(uint32_t(value) >> (8 * k));
    };
    constexpr size_t kFrameCounter = 512, kPlayClock = 516;
    constexpr int32_t kDay = 24 * 60 * 60 * 1000;
    poke(kFrameCounter, kSavedCounterLimit);
    poke(kPlayClock, kSavedCounterLimit);
    folder.Write("late.dat", bytes);
    ASSERT_TRUE(LoadGame("late.dat", 0));
    EXPECT_EQ(FrameTime.frameCounter, kSavedCounterLimit);
    EXPECT_EQ(FrameTime.clockMs, kSavedCounterLimit);
    SetEngineFloat(EngineVarIndexes.pause, 0.0f);
    DebugVars.timescale = 1.0f;
    for (int frame = 0; frame < 3; ++frame) StepFrameTimeWithLap(0.2);  // 200 ms each
    EXPECT_EQ(FrameTime.frameCounter, kSavedCounterLimit + 3);
    EXPECT_EQ(FrameTime.clockMs, kSavedCounterLimit + 600);
    EXPECT_GE(INT32_MAX - kSavedCounterLimit, kDay);

    for (size_t at : {kFrameCounter, kPlayClock}) {
        std::vector<uint8_t> over = bytes;
        for (int k = 0; k < 4; ++k) over[at + size_t(k)] = uint8_t(uint32_t(kSavedCounterLimit + 1) >> (8 * k));
        folder.Write("over.dat", over);
        EXPECT_FALSE(LoadGame("over.dat", 0)) << at;
        EXPECT_FALSE(LoadGame("over.dat", 1)) << at;
    }
}

// The two animation records of a saved player come back within what the avatar animation
// makes of them: animations 0..5, clocks 0..2^20 ms. A save holding 2147483647 in a clock
// (the lower body's blend clock of the client record lies at offset 252 + 128 + 8) loads, and
// the next frames' animation steps it without overflowing.
TEST_F(SavedGameTest, AnimationRecordsComeBackBounded) {
    ClientPlayers[0].lowerAnimation[0] = 2;
    ClientPlayers[0].lowerAnimation[1] = 300;
    ASSERT_TRUE(SaveGame("g.dat"));
    std::vector<uint8_t> bytes = Bytes("g.dat");
    const auto poke = [&](size_t at, int32_t value) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(uint32_t(value) >> (8 * k));
    };
    constexpr size_t kClientLower = 252 + 128, kClientUpper = 252 + 148, kServerUpper = 148;
    poke(kClientLower + 8, INT32_MAX);
    poke(kClientLower + 16, INT32_MIN);
    poke(kClientUpper, 99);
    poke(kClientUpper + 4, -5);
    poke(kClientUpper + 12, -1);
    poke(kServerUpper + 8, INT32_MAX);
    folder.Write("clock.dat", bytes);
    ASSERT_TRUE(LoadGame("clock.dat", 0));
    const Player& client = ClientPlayers[0];
    EXPECT_EQ(client.lowerAnimation[0], 2);
    EXPECT_EQ(client.lowerAnimation[1], 300);
    EXPECT_EQ(client.lowerAnimation[2], 1 << 20);
    EXPECT_EQ(client.lowerAnimation[4], 0);
    EXPECT_EQ(client.upperAnimation[0], 5);
    EXPECT_EQ(client.upperAnimation[1], 0);
    EXPECT_EQ(client.upperAnimation[3], 0);
    EXPECT_EQ(ServerPlayers[0].upperAnimation[2], 1 << 20);
    for (int frame = 0; frame < 3; ++frame) AnimateAvatar(ClientPlayers[0], 0.5f);
    for (int f = 0; f < 5; ++f) {
        EXPECT_GE(client.lowerAnimation[f], 0) << f;
        EXPECT_LE(client.lowerAnimation[f], 1 << 20) << f;
        EXPECT_GE(client.upperAnimation[f], 0) << f;
        EXPECT_LE(client.upperAnimation[f], 1 << 20) << f;
    }
}

} // namespace

namespace {

// Recording and playback over the same area, with the "map" command and "call" registered.
class RecordingTest : public SavedGameTest {
protected:
    void SetUp() override {
        SavedGameTest::SetUp();
        for (const char* name : {"map", "map_end", "call", "record", "stop", "play", "play2"}) {
            std::snprintf(ConsoleCommandNames.names[ConsoleCommandNames.count], kCommandNameSize, "%s", name);
            ++ConsoleCommandNames.count;
        }
        RegisterCoreCommands();
        RunFlags.gameRunning = 1;
        RenderVars.view = 32;
        Camera.position = {0.0f, 0.0f, 0.0f};
        RunCfg("float stamp\nfloat seen\n"
               "procedure streamrecord\n{\nobj_data0 = stamp\n_call setstreamdata(1)\n}\n"
               "procedure streamplay\n{\n_call getstreamdata(1)\nseen = obj_data0\n}\n");
    }
    void TearDown() override {
        StopRecordAndPlayback();
        RunFlags.gameRunning = 0;
        SavedGameTest::TearDown();
    }
    static void SetClock(int32_t ms) {
        FrameTime.clockMs = ms;
        FrameTime.clockSeconds = static_cast<float>(ms) * 0.001f;
    }
    // Frame i of the recording: at 12345 + 20 i ms, the player at x = 101 + i, the character
    // at x = 300 + 2 i, body 0 at height 60 + i.
    void RecordFrames(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            SetClock(12345 + 20 * i);
            ClientPlayers[0].position[0] = 101.0f + static_cast<float>(i);
            ClientPlayers[0].yaw = 0.01f * static_cast<float>(i);
            Characters[0].position.x = 300.0f + 2.0f * static_cast<float>(i);
            PhysicsWorldInstance.bodies[0].states[0].position.y = 60.0f + static_cast<float>(i);
            SetVar("stamp", static_cast<float>(i));
            RecordFrame();
        }
    }
    std::string RecordFile(const char* name) const { return std::string("data/save/") + name + ".rec"; }
    bool Printed(const std::string& line) const {
        for (const std::string& l : NewConsoleLines())
            if (l == line) return true;
        return false;
    }
};

TEST_F(RecordingTest, TwoHundredFramesPlayBackWhereTheyWereRecorded) {
    ExecuteCommandLine("record run", 0);
    ASSERT_EQ(RecordState.recording, 1);
    EXPECT_TRUE(folder.Exists("data/save/run.dat"));
    RecordFrames(200);
    EXPECT_EQ(RecordStatusText, "Recording: " + std::to_string(RecordPosition() >> 10) + "K  RChCount:1");
    ExecuteCommandLine("stop", 0);
    EXPECT_EQ(RecordState.recording, 0);
    const std::string file = folder.Read(RecordFile("run"));
    ASSERT_GE(file.size(), kRecordHeadBytes);
    EXPECT_STREQ(file.c_str(), "demo");
    // Frame: block, one stream float, one character, two bodies, no events or objects.
    EXPECT_EQ(file.size(), kRecordHeadBytes + 200 * (76 + 4 + 2 + 210 + 2 + 2 * 324 + 2 + 2));

    Disturb();
    ExecuteCommandLine("play run", 0);
    ASSERT_EQ(RecordState.playback, 1);
    EXPECT_EQ(ClientPlayers[0].position[0], 101.0f);  // the snapshot came back
    SetClock(12345);
    PlaybackFrame();  // the first frame only fills the blocks
    EXPECT_EQ(Var("seen"), 0.0f);
    for (int32_t ms = 12350; ms <= 12345 + 199 * 20; ms += 5) {
        SetClock(ms);
        PlaybackFrame();
        ASSERT_EQ(RecordState.playback, 1) << ms;
        const float frames = static_cast<float>(ms - 12345) / 20.0f;
        EXPECT_NEAR(ClientPlayers[0].position[0], 101.0f + frames, 1e-3f) << ms;
        EXPECT_NEAR(ClientPlayers[0].yaw, 0.01f * frames, 1e-4f) << ms;
        EXPECT_EQ(ServerPlayers[0].position[0], ClientPlayers[0].position[0]);
        EXPECT_NEAR(Characters[0].position.x, 300.0f + 2.0f * frames, 1e-3f) << ms;
        EXPECT_EQ(Characters[0].aiState, 3);
        EXPECT_EQ(Var("seen"), std::ceil(frames)) << ms;
    }
    EXPECT_EQ(PhysicsWorldInstance.bodies[0].states[0].position.y, 60.0f + 199.0f);
    // Past the end "play" starts again from the snapshot.
    SetClock(12345 + 200 * 20);
    PlaybackFrame();
    EXPECT_EQ(RecordState.playback, 1);
    EXPECT_EQ(ClientPlayers[0].position[0], 101.0f);
}

TEST_F(RecordingTest, RecordedEventsReplayOnceInTheStepThatReadThem) {
    RunCfg("float ran\nprocedure custom\n{\nran = ran + 1\n}\n");
    GameEvent event{};
    event.kind = kGameEventProcedure;
    event.words[8] = FindProcedure("custom", 0);
    StartRecording("ev");
    for (int32_t i = 0; i < 10; ++i) {
        SetClock(12345 + 20 * i);
        if (i == 3 || i == 7) QueueGameEvent(event);  // mirrored into the record channel
        ClearGameEvents();
        RecordFrame();
    }
    StopRecordAndPlayback();
    PushRecordChannelEvent(event);  // outside a recording: never replayed
    SetVar("ran", 0.0f);
    StartPlayback("ev", 0);
    EXPECT_EQ(RecordEvents.count, 0);
    for (int32_t ms = 12345; ms <= 12345 + 9 * 20; ms += 4) {
        SetClock(ms);
        PlaybackFrame();
        // A frame's events run in the step that reads it: once the clock passes the frame before.
        EXPECT_EQ(Var("ran"), ms <= 12345 + 2 * 20 ? 0.0f : ms <= 12345 + 6 * 20 ? 1.0f : 2.0f) << ms;
    }
}

TEST_F(RecordingTest, PlayTwoMovesOnlyThePlayerAndStopsAtTheEnd) {
    StartRecording("walk");
    RecordFrames(10);
    StopRecordAndPlayback();
    Characters[0].position.x = -5.0f;
    StartPlayback("walk", 1);
    ASSERT_EQ(RecordState.playback, 2);
    for (int32_t ms = 12345; ms <= 12345 + 9 * 20; ms += 10) {
        SetClock(ms);
        PlaybackFrame();
    }
    EXPECT_NEAR(ClientPlayers[0].position[0], 110.0f, 1e-3f);
    EXPECT_EQ(Characters[0].position.x, -5.0f);
    SetClock(20000);
    PlaybackFrame();
    EXPECT_EQ(RecordState.playback, 0);
}

TEST_F(RecordingTest, EqualStampsTakeTheNextFrameWhole) {
    StartRecording("still");
    for (int i = 0; i < 3; ++i) {
        SetClock(12345);  // a paused game records the same stamp
        ClientPlayers[0].position[0] = 200.0f + static_cast<float>(i);
        RecordFrame();
    }
    StopRecordAndPlayback();
    StartPlayback("still", 1);
    SetClock(12345);
    PlaybackFrame();
    SetClock(12346);
    PlaybackFrame();
    EXPECT_TRUE(std::isfinite(ClientPlayers[0].position[0]));
    EXPECT_EQ(ClientPlayers[0].position[0], 202.0f);
}

TEST_F(RecordingTest, RecordFilesNamingNoLoadableMapStopWithMapNotFound) {
    std::string nameNoNul(kRecordHeadBytes, 'a');
    const std::string heads[] = {std::string("nosuch") + std::string(122, '\0'), nameNoNul,
                                 std::string("../demo") + std::string(121, '\0'),
                                 std::string("de mo;quit") + std::string(118, '\0')};
    for (const std::string& head : heads) {
        folder.Write(RecordFile("m"), head + std::string(64, '\0'));  // and something after the head
        NewConsoleLines();
        ExecuteCommandLine("play m", 0);
        EXPECT_TRUE(Printed("Map not found.")) << head.c_str();
        EXPECT_EQ(RecordState.playback, 0);
        EXPECT_STREQ(CurrentMapName, "demo");
        EXPECT_STREQ(ScriptStringVars.values[EngineVarIndexes.preCommand], "");
    }
}

// A recording stopped before its first frame: refused with a message, once, with no load of
// its save (played, it ended at once and started again on every frame).
TEST_F(RecordingTest, ARecordingOfNoFramesIsRefused) {
    ExecuteCommandLine("record e", 0);
    ExecuteCommandLine("stop", 0);
    ASSERT_EQ(folder.Read(RecordFile("e")).size(), kRecordHeadBytes);
    for (const char* play : {"play e", "play2 e"}) {
        Disturb();
        NewConsoleLines();
        ExecuteCommandLine(play, 0);
        EXPECT_EQ(RecordState.playback, 0) << play;
        EXPECT_TRUE(Printed("Record file holds no frames: data\\save\\e.rec")) << play;
        EXPECT_EQ(ClientPlayers[0].position[0], -2.0f) << "the save stays unloaded";
        SetClock(20000);
        PlaybackFrame();
        EXPECT_EQ(ClientPlayers[0].position[0], -2.0f);
    }
}

TEST_F(RecordingTest, ARecordingFromAnotherAreaLoadsItAndQueuesTheSameCommand) {
    WriteArea("other", kdata::EmptyMap(), kdata::RscFileSpec{});
    folder.Write(RecordFile("o"), std::string("OTHER") + std::string(123 + 64, '\0'));
    ExecuteCommandLine("play2 o", 0);
    EXPECT_STREQ(CurrentMapName, "other");
    EXPECT_STREQ(ScriptStringVars.values[EngineVarIndexes.preCommand], "play2 o");
    EXPECT_EQ(RecordState.playback, 0);
}

TEST_F(RecordingTest, NamesThatAreNoPlainFileNamesAreRefused) {
    const std::string names[] = {"../up", "a/b", "a\\b", ".hidden", std::string(61, 'n')};
    for (const std::string& name : names) {
        NewConsoleLines();
        StartRecording(name.c_str());
        EXPECT_EQ(RecordState.recording, 0) << name;
        EXPECT_TRUE(Printed("Can't open record file: " + name)) << name;
        StartPlayback(name.c_str(), 0);
        EXPECT_EQ(RecordState.playback, 0) << name;
    }
    StartRecording(std::string(60, 'n').c_str());
    EXPECT_EQ(RecordState.recording, 1);
    StopRecordAndPlayback();
    NewConsoleLines();
    StartPlayback("absent", 0);
    EXPECT_TRUE(Printed("Can't open record file: data\\save\\absent.rec"));
}

// The file system refuses the rest of a frame (the process's file size limit stands in for a
// full disk): the recording stops with a message and the file keeps only whole frames, which
// play back.
TEST_F(RecordingTest, AFailedWriteStopsTheRecordingAndLeavesWholeFrames) {
    StartRecording("full");
    RecordFrames(3);
    ASSERT_EQ(RecordState.recording, 1);
    const int64_t whole = RecordPosition();
    const int64_t frame = (whole - int64_t(kRecordHeadBytes)) / 3;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cut = saved;
    cut.rlim_cur = rlim_t(whole + frame / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    NewConsoleLines();
    RecordFrames(1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(RecordState.recording, 0);
    EXPECT_TRUE(Printed("Recording stopped: can't write data\\save\\full.rec"));
    RecordFrame();  // stopped: writes nothing more
    EXPECT_EQ(folder.Read(RecordFile("full")).size(), size_t(whole));

    StartPlayback("full", 0);
    ASSERT_EQ(RecordState.playback, 1);
    NewConsoleLines();
    for (int32_t ms = 12345; ms <= 12345 + 2 * 20; ms += 10) {
        SetClock(ms);
        PlaybackFrame();
    }
    EXPECT_FALSE(Printed("Record file damaged: data\\save\\full.rec"));
    EXPECT_EQ(ClientPlayers[0].position[0], 103.0f);
}

TEST_F(RecordingTest, DamagedFramesEndThePlaybackWithAMessage) {
    StartRecording("dmg");
    RecordFrames(4);
    StopRecordAndPlayback();
    const std::string good = folder.Read(RecordFile("dmg"));
    const size_t frame = (good.size() - kRecordHeadBytes) / 4;
    const auto patched = [&](size_t at, uint32_t value, int bytes) {
        std::string b = good;
        for (int k = 0; k < bytes; ++k) b[at + k] = char(value >> (8 * k));
        return b;
    };
    const size_t second = kRecordHeadBytes + frame;
    const std::string cases[] = {
        patched(second + 80, 600, 2),        // character count past the table
        patched(second + 82, 511, 2),        // character index past the table
        patched(second + 84, 0, 2),          // character type 0
        patched(second + 84 + 208, 3, 2),    // more bodies than the world has
        patched(second, 0x7FC00000u, 4),     // a time stamp that is no number
        good.substr(0, second + 100),        // cut inside a frame
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        folder.Write(RecordFile("dmg"), cases[n]);
        StartPlayback("dmg", 0);
        ASSERT_EQ(RecordState.playback, 1) << n;
        NewConsoleLines();
        for (int32_t ms = 12345; ms < 12345 + 100 && RecordState.playback; ms += 10) {
            SetClock(ms);
            PlaybackFrame();
        }
        EXPECT_EQ(RecordState.playback, 0) << n;
        EXPECT_TRUE(Printed("Record file damaged: data\\save\\dmg.rec")) << n;
    }
}

TEST_F(RecordingTest, LoadingWhileRecordingCutsTheRecordingBackToTheSave) {
    StartRecording("cut");
    RecordFrames(3);
    ASSERT_TRUE(SaveGame("mid.dat"));
    const int64_t atSave = RecordPosition();
    RecordFrames(5);
    EXPECT_GT(RecordPosition(), atSave);
    ASSERT_TRUE(LoadGame("mid.dat", 0));
    EXPECT_EQ(RecordPosition(), atSave);
    RecordFrames(1);
    StopRecordAndPlayback();
    EXPECT_EQ(static_cast<int64_t>(folder.Read(RecordFile("cut")).size()), atSave + (atSave - 128) / 3);
}

TEST_F(RecordingTest, StreamDataRefusesNegativeCountsAndReadsZerosPastTheEnd) {
    float values[3] = {5.0f, 6.0f, 7.0f};
    ReadStreamData(values, 2);  // nothing plays: the values stay
    EXPECT_EQ(values[0], 5.0f);
    StartRecording("s");
    RecordFrames(1);
    StopRecordAndPlayback();
    StartPlayback("s", 1);
    ASSERT_EQ(RecordState.playback, 2);
    ReadStreamData(values, -1);
    EXPECT_EQ(values[0], 5.0f);
    ReadStreamData(values, 3);  // the cursor sits before the only frame: its first words
    EXPECT_EQ(values[0], 12.345f);
    std::vector<float> many(100, 1.0f);
    for (int k = 0; k < 5; ++k) ReadStreamData(many.data(), 100);  // 48 at a time, zeros past the end
    EXPECT_EQ(many[47], 0.0f);
    EXPECT_EQ(many[48], 1.0f);
}

} // namespace
