/*
 * Tests spawning characters into the global table and saving and loading that table as a byte
 * block. Spawn builds a placement with distinct values, and Filled spawns it at index 0 and sets
 * many more fields so each can be found at its offset in the written block. WriteCharacters
 * appends a 4-byte count and then kCharacterBytes per record. ReadCharacters reports how many
 * bytes it consumed and rebuilds the table, dropping records whose indices or numbers fail its
 * checks. Characters, CharacterCount and CharacterTypeCount are shared globals, so SetUp and
 * TearDown reset them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "script/script.h"
#include "sim/characters.h"
#include "sim/record_bytes_local.h"
#include "world/world.h"

namespace {

using namespace record_bytes;

class CharacterBlock : public ::testing::Test {
protected:
    void SetUp() override {
        CharacterCount = 0;
        // The "type not defined" case below writes type 4, which fails only because this count
        // marks 1..3 as the defined types.
        CharacterTypeCount = 4;  // types 1..3 defined
    }
    void TearDown() override {
        // Zeroing the whole table clears records left at high indices, such as the one the spawn
        // test places at kMaxCharacters - 1.
        std::memset(Characters, 0, sizeof Characters);
        CharacterCount = 0;
        CharacterTypeCount = 1;
    }

    // Every field gets a distinct nonzero value so a test can tell them apart; z 200 shows up
    // again as moveGoal.z and at offset 276.
    static CharacterSpawn Spawn(int32_t type) {
        CharacterSpawn s{};
        s.position = {100.0f, 50.0f, 200.0f};
        s.type = type;
        s.aiState = 3;
        s.mode = 1;
        s.yaw = 1.5f;
        s.id = 42;
        s.variantBits = 5;
        s.animationSlot = 11;
        s.value = 0x4;
        s.group = 9;
        s.flags = 0x1000;
        return s;
    }
    // A record whose fields, reserved words and bytes all differ.
    static Character& Filled() {
        // Filled must land at index 0, so CharacterCount has to be 0 on entry; the pointer fields
        // it sets (onHitLine, libraryHandler) are the ones the writer stores as 0.
        EXPECT_EQ(SpawnCharacter(Spawn(2)), 0);
        Character& c = Characters[0];
        c.sector = 4;
        c.handlerProcedure = 17;
        c.reserved112[7] = 0xA5A5A5A5;
        c.health = 61.5f;
        c.taskFlags = 0x80000001;
        c.onHitLine = "say hit";
        c.onHitHealth = 70.0f;
        c.hitThisFrame = 1;
        c.heardNoise = 2;
        c.partDamage[1] = 77;
        c.cutParts = 0x24;
        c.floorGroup = 33;
        c.slotChangePending = 1;
        c.corpseTime = 2.5f;
        c.privateModels.modelCount = 1;
        c.userTrackSpeeds[2] = 3.5f;
        c.userTracks[1].lengthMs = 900;
        std::strcpy(c.userTracks[1].name, "wave.trk");
        c.reserved1116[51] = 0x11223344;
        c.gameAction = 6;
        c.taskLoop = -3;
        c.libraryHandler = &c;
        std::strcpy(c.handlerName, "idle");
        CharacterCount = 1;
        return c;
    }
};

TEST_F(CharacterBlock, SpawnFillsTheRecordFromThePlacement) {
    ASSERT_EQ(SpawnCharacter(Spawn(2)), 0);
    const Character& c = Characters[0];
    EXPECT_EQ(c.type, 2u);
    EXPECT_EQ(c.typeRecord, &CharacterTypes[2]);
    EXPECT_EQ(c.aiState, 3);
    EXPECT_EQ(c.spawnValueA, 1u);
    EXPECT_EQ(c.autorize, 0x4u);  // the trigger activator bits of its moves
    EXPECT_EQ(c.groupId, 9);
    EXPECT_EQ(c.stateBits, kCharacterMineCarrier | kCharacterNotFiredYet);
    EXPECT_EQ(c.slot, 11);
    EXPECT_EQ(c.blendFromSlot, 11);
    EXPECT_EQ(c.moveGoal.z, 200.0f);
    EXPECT_EQ(c.alpha, 255.0f);
    EXPECT_EQ(c.targetNode, -1);
    EXPECT_EQ(c.node464, -1);
    // Type 0 and any type at or past kCharacterTypeSlots are refused with -1.
    EXPECT_EQ(SpawnCharacter(Spawn(0)), -1);
    EXPECT_EQ(SpawnCharacter(Spawn(kCharacterTypeSlots)), -1);
    // With one index left the spawn takes kMaxCharacters - 1, and the next spawn finds the table
    // full.
    CharacterCount = kMaxCharacters - 1;
    EXPECT_EQ(SpawnCharacter(Spawn(1)), kMaxCharacters - 1);
    EXPECT_EQ(SpawnCharacter(Spawn(1)), -1);  // the 512th
}

TEST_F(CharacterBlock, FieldsSitAtTheirOffsetsAndComeBack) {
    Filled();
    // The 0xEE lead byte proves the writer appends instead of overwriting, which is why the count
    // sits at offset 1 and the record at 5.
    std::vector<uint8_t> block = {0xEE};  // the writer appends
    WriteCharacters(block);
    ASSERT_EQ(block.size(), 1 + 4 + kCharacterBytes);
    EXPECT_EQ(GetU32(block.data(), 1), 1u);
    const uint8_t* r = block.data() + 5;
    EXPECT_EQ(GetU32(r, 0), 2u);
    EXPECT_EQ(GetU32(r, 4), 0u);  // the type pointer
    EXPECT_EQ(GetI32(r, 20), 3);
    EXPECT_EQ(GetI32(r, 24), 42);
    EXPECT_EQ(GetI32(r, 32), 4);
    EXPECT_EQ(GetU32(r, 36), 17u);
    EXPECT_EQ(GetU32(r, 72), 11u);
    EXPECT_EQ(GetU32(r, 80), 4u);
    EXPECT_EQ(GetU32(r, 140), 0xA5A5A5A5u);
    EXPECT_EQ(GetF32(r, 228), 255.0f);
    EXPECT_EQ(GetF32(r, 268), 100.0f);
    EXPECT_EQ(GetF32(r, 276), 200.0f);
    EXPECT_EQ(GetF32(r, 296), 1.5f);
    EXPECT_EQ(GetF32(r, 328), 61.5f);
    EXPECT_EQ(GetU32(r, 384), 0u);  // the sector-record pointer
    EXPECT_EQ(GetI32(r, 436), -1);
    EXPECT_EQ(GetU32(r, 536), 0x80000001u);
    EXPECT_EQ(r[724], 1);
    EXPECT_EQ(r[725], 2);
    EXPECT_EQ(GetI32(r, 392 + 4), 77);  // the body parts' explosion damage
    EXPECT_EQ(r[726], 0x24);            // the parts cut out as flying models
    EXPECT_EQ(GetI32(r, 740), 33);
    EXPECT_EQ(r[744], 1);
    EXPECT_EQ(GetF32(r, 756), 2.5f);
    // The private models are written as zeros although modelCount was 1.
    for (size_t at = 760; at < 784; ++at) EXPECT_EQ(r[at], 0) << at;  // the private models
    EXPECT_EQ(GetF32(r, 792), 3.5f);
    // userTracks[1] starts at 804 + 104, so each track entry spans 104 bytes, with lengthMs at +8,
    // the keys at +16 and the name at +36.
    EXPECT_EQ(GetI32(r, 804 + 104 + 8), 900);
    EXPECT_EQ(GetU32(r, 804 + 104 + 16), 0u);  // the track's keys
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 804 + 104 + 36), "wave.trk");
    EXPECT_EQ(GetU32(r, 1320), 0x11223344u);
    EXPECT_EQ(GetI32(r, 1324), 6);
    EXPECT_EQ(GetI32(r, 1340), -3);
    EXPECT_EQ(GetU32(r, 1344), 0u);  // the "on_hit" line
    EXPECT_EQ(GetF32(r, 1348), 70.0f);

    // Filling with 0x5C makes any field the reader leaves unset show up as a difference when the
    // record is written again.
    std::memset(Characters, 0x5C, sizeof(Character));
    EXPECT_EQ(ReadCharacters(block.data() + 1, block.size() - 1), 4 + kCharacterBytes);
    ASSERT_EQ(CharacterCount, 1);
    const Character& c = Characters[0];
    // The type and sector pointers, stored as 0, are rebuilt from the type and sector indices.
    EXPECT_EQ(c.typeRecord, &CharacterTypes[2]);
    EXPECT_EQ(c.sectorRecord, &Sectors[4]);
    EXPECT_EQ(c.privateModels.modelCount, 0u);
    EXPECT_EQ(c.userTracks[1].lengthMs, 0);
    EXPECT_EQ(c.onHitLine, nullptr);
    EXPECT_EQ(c.taskFlags, 1u);  // the "on_hit" wait goes with its line
    EXPECT_EQ(c.libraryHandler, nullptr);
    // Everything else comes back as it was written.
    std::vector<uint8_t> again;
    WriteCharacters(again);
    std::vector<uint8_t> expected(block.begin() + 1, block.end());
    // The rewrite differs from the first block only where the reader dropped data: the task word
    // keeps only bit 0, and bytes 804..1115 come back zero. The offsets add 4 because this block
    // has no lead byte.
    PutU32(expected.data(), 4 + 536, 1);
    for (size_t at = 804; at < 1116; ++at) expected[4 + at] = 0;
    EXPECT_EQ(again, expected);
}

TEST_F(CharacterBlock, DamagedBlocksKeepTheFileInPlaceAndDropBadRecords) {
    Filled();
    std::vector<uint8_t> one;
    WriteCharacters(one);
    const std::vector<uint8_t> record(one.begin() + 4, one.end());

    // 600 records: 511 are kept and the position passes all 600.
    std::vector<uint8_t> big(4);
    // The count is clamped to the table size, but the returned position still covers all 600
    // records so the file stays in step.
    PutU32(big.data(), 0, 600);
    for (int i = 0; i < 600; ++i) big.insert(big.end(), record.begin(), record.end());
    EXPECT_EQ(ReadCharacters(big.data(), big.size()), 4 + 600 * kCharacterBytes);
    EXPECT_EQ(CharacterCount, kMaxCharacters);

    std::vector<uint8_t> negative(4);
    PutI32(negative.data(), 0, -3);
    // A negative count consumes only its own 4 bytes and leaves the table empty.
    EXPECT_EQ(ReadCharacters(negative.data(), negative.size()), 4u);
    EXPECT_EQ(CharacterCount, 0);

    big.pop_back();  // one byte short of its count
    // A block shorter than its count claims returns 0 consumed and an empty table, as does one too
    // short for the count word.
    EXPECT_EQ(ReadCharacters(big.data(), big.size()), 0u);
    EXPECT_EQ(CharacterCount, 0);
    EXPECT_EQ(ReadCharacters(big.data(), 3), 0u);

    struct Case {
        const char* what;
        size_t at;
        uint32_t word;
    } cases[] = {
        {"no type", 0, 0},
        {"type past the table", 0, kCharacterTypeSlots},
        {"sector past the table", 32, kMaxSectors},
        {"sector below none", 32, uint32_t(-2)},
        {"health not a number", 328, 0x7FC00000},
        {"infinite position", 268, 0x7F800000},
        {"type not defined", 0, 4},
        {"slot past the last", 72, 64},
        {"negative blend-from slot", 64, uint32_t(-1)},
        {"return slot past the last", 688, 64},
        {"procedure past the table", 36, 5000},
        {"game action past the table", 1324, 4000},
        {"section below none", 1328, uint32_t(-2)},
        {"path past the table", 424, 64},
        {"node below none", 436, uint32_t(-2)},
    };
    // Each case corrupts one word of the first of two records. The reader still consumes both,
    // drops the bad one, and moves the good one (id 42) to index 0.
    for (const Case& c : cases) {
        std::vector<uint8_t> block(4);
        PutU32(block.data(), 0, 2);
        block.insert(block.end(), record.begin(), record.end());
        block.insert(block.end(), record.begin(), record.end());
        PutU32(block.data(), 4 + c.at, c.word);
        EXPECT_EQ(ReadCharacters(block.data(), block.size()), 4 + 2 * kCharacterBytes) << c.what;
        EXPECT_EQ(CharacterCount, 1) << c.what;
        EXPECT_EQ(Characters[0].id, 42) << c.what;
    }
}

} // namespace
