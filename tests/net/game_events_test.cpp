/*
 * Tests the game events: their 44-byte wire form, the capped event queue and its copy into the
 * record channel while recording, and how each event kind applies or rejects its fields. The
 * fixture defines script procedures under the hook names, each of which bumps a counter so a test
 * can see which one ran. It also clears both event queues, the record state and the graphics
 * objects, limits the world to three sectors and places client player 2 at (10, 20, 30). TearDown
 * puts back the sector count and an identity EventBasis, because applying a shot end overwrites
 * EventBasis.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

// Fills the words in order from index 0. Any word past the given list keeps the zero from
// value-initialising the event.
GameEvent Event(int32_t kind, std::initializer_list<int32_t> words) {
    GameEvent e{};
    e.kind = kind;
    int i = 0;
    for (int32_t w : words) e.words[i++] = w;
    return e;
}

GameEvent At(int32_t kind, float x, float y, float z, int32_t f6, int32_t f7, int32_t f8) {
    return Event(kind, {Bits(x), Bits(y), Bits(z), 0, 0, 0, f6, f7, f8, 0});
}

class GameEvents_ : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        RunCfg("float shots\nfloat ends\nfloat damage\nfloat ran\n"
               "procedure client_shot_begin\n{\nshots = shots + 1\n}\n"
               "procedure client_shot_end\n{\nends = ends + 1\n}\n"
               "procedure makecharacterdamageeffects\n{\ndamage = damage + 1\n}\n"
               "procedure custom\n{\nran = ran + 1\n}\n"
               "procedure game_bodypart.init\n{\naddbasespeed\n}\n");
        // Must run after RunCfg so that the hook procedures it just defined are found.
        LookupHookProcedures();
        ClearGameEvents();
        ClearRecordEvents();
        RecordState = {};
        ClearGfxObjects();
        ClearGfxObjectTypes();
        savedSectorCount = SectorCount;
        // With three sectors, sector 2 is the last valid one and sector 3 is past the table for
        // the glass cases.
        SectorCount = 3;
        std::memset(ClientPlayers, 0, sizeof ClientPlayers);
        // A shot begin aimed at slot 2 copies this position into the script's "vector", and the
        // case below checks its z of 30.
        ClientPlayers[2].position[0] = 10.0f;
        ClientPlayers[2].position[1] = 20.0f;
        ClientPlayers[2].position[2] = 30.0f;
    }
    void TearDown() override {
        SectorCount = savedSectorCount;
        ClearGfxObjects();
        ClearGfxObjectTypes();
        ClearGameEvents();
        ClearRecordEvents();
        RecordState = {};
        EventBasis = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        ProcedureTest::TearDown();
    }
    // Reads the three script floats prefix.x, prefix.y and prefix.z as one vector.
    Vec3 VarVector(const char* prefix) {
        const std::string p(prefix);
        return {Var((p + ".x").c_str()), Var((p + ".y").c_str()), Var((p + ".z").c_str())};
    }
    int32_t savedSectorCount = 0;
};

TEST_F(GameEvents_, TheWireFormIs44LittleEndianBytes) {
    GameEvent e = Event(0x1234, {1, -1, Bits(1.5f), 0, 0, 0, 0x01020304, 0, 0, 7});
    uint8_t bytes[kGameEventBytes];
    // Pre-filling with 0xAA makes any byte the writer skips show up in the checks.
    std::memset(bytes, 0xAA, sizeof bytes);
    WriteGameEvent(e, bytes);
    const std::vector<uint8_t> head(bytes, bytes + 12);
    // Each field is 4 bytes little-endian. The kind takes bytes 0..3 and word i starts at byte 4 +
    // 4i, so word 0 (1) fills 4..7 and word 1 (-1) fills 8..11 with 0xFF. The same rule puts f6 at
    // 28, f9 at 40 and the end at 44.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x34, 0x12, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes[12], 0x00);  // 1.5f = 0x3FC00000
    EXPECT_EQ(bytes[15], 0x3F);
    EXPECT_EQ(bytes[28], 0x04);  // f6 at offset 28
    EXPECT_EQ(bytes[31], 0x01);
    EXPECT_EQ(bytes[40], 7);  // f9 at offset 40
    const GameEvent back = ReadGameEvent(bytes);
    EXPECT_EQ(back.kind, 0x1234);
    EXPECT_EQ(std::memcmp(back.words, e.words, sizeof e.words), 0);
}

TEST_F(GameEvents_, TheQueueKeepsTheFirst65InOrderAndMirrorsIntoTheRecordChannelWhileRecording) {
    // The return value is the queue's new count. The short form stores x, y, z as float bits and
    // f6..f8 as integers.
    EXPECT_EQ(QueueGameEvent(6, 1.0f, 2.0f, 3.0f, 4, 5, 6), 1);
    const GameEvent& shortForm = GameEvents.events[0];
    EXPECT_EQ(shortForm.words[1], Bits(2.0f));
    EXPECT_EQ(shortForm.words[3], 0);  // f3..f5 and f9 stay 0
    EXPECT_EQ(shortForm.words[5], 0);
    EXPECT_EQ(shortForm.words[8], 6);
    EXPECT_EQ(shortForm.words[9], 0);
    EXPECT_EQ(RecordEvents.count, 0);  // nothing recorded while no recording runs

    RecordState.recording = 1;
    // Word 4 holds Bits(5.0f) while word 8 holds the integer 9, so the first six arguments are
    // stored as floats and the last three as integers.
    EXPECT_EQ(QueueGameEventEx(9, 1, 2, 3, 4, 5, 6, 7, 8, 9), 2);
    ASSERT_EQ(RecordEvents.count, 1);
    EXPECT_EQ(RecordEvents.events[0].kind, 9);
    EXPECT_EQ(RecordEvents.events[0].words[4], Bits(5.0f));
    EXPECT_EQ(RecordEvents.events[0].words[8], 9);
    EXPECT_EQ(RecordEvents.events[0].words[9], 0);

    // Adds 68 events to the one already queued. The one with i = 64 lands at index 64, the 65th
    // place, and every later one is dropped. The record channel holds events 2..65 because the
    // first was queued before recording began.
    for (int i = 2; i < 70; ++i) QueueGameEvent(Event(100 + i, {i}));
    ASSERT_EQ(GameEvents.count, kGameEventLimit);
    EXPECT_EQ(GameEvents.events[64].words[0], 64);  // the 66th and later are lost
    EXPECT_EQ(RecordEvents.count, kGameEventLimit - 1);  // the first was queued before the recording

    // Action-control events go only into the record channel.
    ClearRecordEvents();
    ClearGameEvents();
    // An action-control event skips the game queue. Its last argument lands in word 9, and nothing
    // is recorded once recording is off.
    RecordActionEvent(3, 4, 5, 6);
    EXPECT_EQ(GameEvents.count, 0);
    ASSERT_EQ(RecordEvents.count, 1);
    EXPECT_EQ(RecordEvents.events[0].kind, kGameEventActionControl);
    EXPECT_EQ(RecordEvents.events[0].words[9], 6);
    RecordState.recording = 0;
    RecordActionEvent(3, 4, 5, 6);
    EXPECT_EQ(RecordEvents.count, 1);
}

TEST_F(GameEvents_, EveryKindAppliesAndMalformedEventsAreDroppedChangingNothing) {
    const int32_t custom = FindProcedure("custom", 0);
    AddGfxObjectType("game_bodypart");
    // Character 4 in play; sector 2 with one face.
    const int32_t savedCharacters = CharacterCount;
    const Character savedCharacter = Characters[4];
    const int32_t savedFaces = Sectors[2].faceCount;
    // A CharacterCount of 5 makes index 5 past the table, and aiState 1 puts character 4 in play
    // for the body-part cases.
    CharacterCount = 5;
    Characters[4].aiState = 1;
    Sectors[2].faceCount = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        GameEvent event;
        bool applied;
        std::function<void()> check;
    };
    // Each case gives the expected return of ApplyGameEvent and an optional check that runs
    // afterwards. The bounds come from the cases themselves: player slots 0..63, item columns
    // below 16, body parts 0..7, procedure indices from 1 up to CompiledProcedureCount() - 1, and
    // only finite positions near the world.
    const std::vector<Case> cases = {
        {"shot begin at a player", Event(1, {0, 0, 0, 0, 0, 0, 2, 9}), true,
         [&] {
             // A shot begin takes the player slot from f6 and puts f7 in param1.
             EXPECT_EQ(Var("shots"), 1.0f);
             EXPECT_EQ(Var("param1"), 9.0f);
             EXPECT_EQ(VarVector("vector").z, 30.0f);
         }},
        {"shot begin, slot 64", Event(1, {0, 0, 0, 0, 0, 0, 64, 9}), false, nullptr},
        {"shot begin, slot -1", Event(1, {0, 0, 0, 0, 0, 0, -1, 9}), false, nullptr},
        // Direction field 16 + 14 on y only: (0, 1, 0); f8 low 16 bits 0xFFFE unsigned, high
        // 16 bits 0xFFFF signed.
        {"shot end", At(2, 1, 2, 3, (16) | (30 << 5) | (16 << 10), 5, static_cast<int32_t>(0xFFFFFFFEu)), true,
         [&] {
             // f6 packs three 5-bit direction fields in which 16 stands for zero. Here y is 30 (16
             // + 14), so after normalising the direction is (0, 1, 0) in parentvec, DecalNormal
             // and EventBasis.
             EXPECT_EQ(Var("ends"), 1.0f);
             EXPECT_EQ(Var("param1"), 5.0f);
             EXPECT_EQ(Var("param2"), 65534.0f);
             EXPECT_EQ(Var("param3"), -1.0f);
             EXPECT_EQ(VarVector("vector").y, 2.0f);
             EXPECT_NEAR(VarVector("parentvec").y, 1.0f, 1e-5f);
             EXPECT_NEAR(DecalNormal.y, 1.0f, 1e-5f);
             EXPECT_NEAR(EventBasis.m[4], 1.0f, 1e-5f);  // the middle row is the direction
         }},
        {"shot end, NaN position", At(2, nan, 2, 3, 0, 5, 0), false, nullptr},
        {"item taken, column 16", At(3, 0, 0, 0, 16, 0, 0), false, nullptr},
        {"item taken, row -1", At(3, 0, 0, 0, 0, -1, 0), false, nullptr},
        {"item taken, slot of an empty cell", At(3, 0, 0, 0, 1, 1, 0), false, nullptr},
        {"kind 4 does nothing", At(4, 0, 0, 0, 0, 0, 0), false, nullptr},
        // No effect type has client hooks yet, so no procedure may run from kind 5.
        {"effect hook that is no client hook", At(5, 1, 2, 3, custom, 7, 0), false, nullptr},
        {"effect hook, index out of range", At(5, 1, 2, 3, 5000, 7, 0), false, nullptr},
        {"procedure", At(6, 4, 5, 6, 11, 12, custom), true,
         [&] {
             // The procedure comes from f8, with f6 and f7 passed as param1 and param2 and the
             // position as "vector".
             EXPECT_EQ(Var("ran"), 1.0f);
             EXPECT_EQ(Var("param1"), 11.0f);
             EXPECT_EQ(Var("param2"), 12.0f);
             EXPECT_EQ(VarVector("vector").x, 4.0f);
         }},
        {"procedure 0", At(6, 4, 5, 6, 11, 12, 0), false, nullptr},
        {"procedure past the table", At(6, 4, 5, 6, 11, 12, CompiledProcedureCount()), false, nullptr},
        {"procedure -3", At(6, 4, 5, 6, 11, 12, -3), false, nullptr},
        {"procedure at infinity", At(6, inf, 5, 6, 11, 12, custom), false, nullptr},
        {"procedure far outside the world", At(6, 1e9f, 5, 6, 11, 12, custom), false, nullptr},
        {"action control outside playback", Event(7, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}), false, nullptr},
        {"damage effects", At(8, 7, 8, 9, 1, 2, 3), true,
         [&] {
             EXPECT_EQ(Var("damage"), 1.0f);
             EXPECT_EQ(Var("param1"), 2.0f);  // f7 first, then f6
             EXPECT_EQ(Var("param2"), 1.0f);
             EXPECT_EQ(Var("param3"), 3.0f);
         }},
        {"damage effects, NaN", At(8, 7, nan, 9, 1, 2, 3), false, nullptr},
        {"body part", Event(9, {Bits(1), Bits(2), Bits(3), Bits(0), Bits(0), Bits(-1), 4, 5}), true,
         [&] {
             // Words 3..5 carry the direction floats, word 6 the character and word 7 the part.
             // The part number 5 is also passed on as param2.
             ASSERT_EQ(GfxObjects.count, 1);
             EXPECT_EQ(GfxObjects.objects[0].position.z, 3.0f);
             EXPECT_EQ(Var("body_z_direction"), -1.0f);
             EXPECT_EQ(Var("param2"), 5.0f);
         }},
        {"body part, part 8", Event(9, {Bits(1), Bits(2), Bits(3), 0, 0, 0, 4, 8}), false, nullptr},
        {"body part, part -1", Event(9, {Bits(1), Bits(2), Bits(3), 0, 0, 0, 4, -1}), false, nullptr},
        {"body part, character past the table", Event(9, {Bits(1), Bits(2), Bits(3), 0, 0, 0, 5, 1}), false,
         nullptr},
        {"body part, character out of play", Event(9, {Bits(1), Bits(2), Bits(3), 0, 0, 0, 3, 1}), false, nullptr},
        {"body part, NaN direction", Event(9, {Bits(1), Bits(2), Bits(3), Bits(nan), 0, 0, 4, 5}), false, nullptr},
        {"glass", Event(10, {Bits(1), Bits(2), Bits(3), Bits(4), Bits(5), Bits(6), 0, 300, 2 << 16}), true, nullptr},
        {"glass, sector past the table", Event(10, {0, 0, 0, 0, 0, 0, 0, 300, 3 << 16}), false, nullptr},
        {"glass, negative sector", Event(10, {0, 0, 0, 0, 0, 0, 0, 300, static_cast<int32_t>(0xFFFF0000u)}), false,
         nullptr},
        {"glass, face past the sector", Event(10, {0, 0, 0, 0, 0, 0, 1, 300, 2 << 16}), false, nullptr},
        {"glass, negative face", Event(10, {0, 0, 0, 0, 0, 0, -1, 300, 1 << 16}), false, nullptr},
        {"kind 0", Event(0, {}), false, nullptr},
        {"kind 11", Event(11, {}), false, nullptr},
        {"kind 65535", Event(65535, {}), false, nullptr},
    };
    // Snapshots every script float, so a rejected event must leave all of them byte-for-byte
    // unchanged and create no graphics object.
    const size_t varBytes = sizeof ScriptFloatVars.values;
    std::vector<uint8_t> before(varBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are zeroed before the snapshot, so each case starts from 0 and one case's
        // run cannot leak into the next.
        for (const char* v : {"shots", "ends", "damage", "ran"}) SetVar(v, 0.0f);
        ClearGfxObjects();
        std::memcpy(before.data(), ScriptFloatVars.values, varBytes);
        EXPECT_EQ(ApplyGameEvent(c.event), c.applied);
        if (!c.applied) {
            EXPECT_EQ(std::memcmp(before.data(), ScriptFloatVars.values, varBytes), 0);
            EXPECT_EQ(GfxObjects.count, 0);
        }
        if (c.check) c.check();
    }
    // Puts back the character and sector values this test changed, since they are shared with
    // other tests.
    CharacterCount = savedCharacters;
    Characters[4] = savedCharacter;
    Sectors[2].faceCount = savedFaces;
}

} // namespace
