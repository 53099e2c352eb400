/*
 * Tests the per-character damage state: the variant bit mask that SetCharacterDamageBit writes and
 * CharacterPartLost and MeshPartMask read, the float block from GetCharacterDamageInfo, the
 * integer counters set by SetCharacterDamageCounters, the once-only part cut, and the mine flags.
 * Record 1 is given a type with a few known values. The count is 2, so record 2 lies past it and
 * must stay untouched by every refused call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/core.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

class CharacterDamage : public ::testing::Test {
protected:
    void SetUp() override {
        // Three records are zeroed, not two, so record 2 starts at zero and the tests can check
        // that nothing past the count was written.
        std::memset(static_cast<void*>(Characters), 0, 3 * sizeof(Character));
        type.damagesSepPower[0] = 30.0f;
        type.damagesSepPower[7] = 2.5f;
        type.damagesSepType[3] = 4;
        Characters[1].typeRecord = &type;
        // Valid indices are 0 and 1; index 2 is the first one past the count.
        CharacterCount = 2;
    }
    void TearDown() override {
        std::memset(static_cast<void*>(Characters), 0, 3 * sizeof(Character));
        CharacterCount = 0;
    }
    CharacterType type{};
};

TEST_F(CharacterDamage, DamageBitsAreSetAndClearedAndBadIndicesRefused) {
    struct Case {
        int32_t character, bit;
        bool on, accepted;
        uint32_t bitsAfter;  // of character 1
    };
    // The cases run in order and the bits carry over between them, so bitsAfter is cumulative:
    // after bits 0, 7 and 31 are set the mask is 0x80000081, clearing bit 0 gives 0x80000080, and
    // every refused call leaves that value.
    const Case cases[] = {
        {1, 0, true, true, 0x1},          {1, 7, true, true, 0x81},
        {1, 31, true, true, 0x80000081},  {1, 0, false, true, 0x80000080},
        {1, 0, false, true, 0x80000080},  // clearing a clear bit
        {1, 32, true, false, 0x80000080}, {1, -1, true, false, 0x80000080},
        {2, 3, true, false, 0x80000080},  // beyond the count
        {-1, 3, true, false, 0x80000080}, {kMaxCharacters, 3, true, false, 0x80000080},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetCharacterDamageBit(c.character, c.bit, c.on), c.accepted) << c.character << " " << c.bit;
        EXPECT_EQ(Characters[1].variantBits, c.bitsAfter) << c.character << " " << c.bit;
    }
    EXPECT_EQ(Characters[0].variantBits, 0u);
    EXPECT_EQ(Characters[2].variantBits, 0u);  // a record beyond the count is never written

    // The damage bits are the part mask: a lost part is hidden from the drawing and the traces.
    EXPECT_TRUE(CharacterPartLost(1, 7));
    EXPECT_FALSE(CharacterPartLost(1, 0));
    EXPECT_FALSE(CharacterPartLost(1, 8));  // bit 31 is no body part
    EXPECT_FALSE(CharacterPartLost(1, -1));
    EXPECT_FALSE(CharacterPartLost(2, 7));
    // With bit 31 of the variant bits set, the mesh mask shows bit 30 set and bit 31 clear.
    EXPECT_EQ(MeshPartMask(Characters[1].variantBits) & 0xC0000000u, 0x40000000u);
}

TEST_F(CharacterDamage, DamageInfoReadsTheCountersAndTheTypeAndWritesOnlyTheCounters) {
    Characters[1].partDamage[0] = 12;
    Characters[1].partDamage[7] = -3;
    // The block holds the eight counters at 0 to 7, the type's damagesSepPower at 8 to 15, and
    // damagesSepType as floats from 16.
    float info[kDamageInfoSize];
    ASSERT_TRUE(GetCharacterDamageInfo(1, info));
    EXPECT_EQ(info[0], 12.0f);
    EXPECT_EQ(info[7], -3.0f);
    EXPECT_EQ(info[8], 30.0f);
    EXPECT_EQ(info[15], 2.5f);
    EXPECT_EQ(info[16 + 3], 4.0f);
    // Record 0 was zeroed and has no typeRecord, and its counters are zero too.
    ASSERT_TRUE(GetCharacterDamageInfo(0, info));  // no type: its values read as zeros
    for (float v : info) EXPECT_EQ(v, 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float written[kDamageCounters] = {5.9f, -2.5f, nan, 3e9f, INFINITY, 0.0f, 1.0f, 40.0f};
    ASSERT_TRUE(SetCharacterDamageCounters(1, written));
    // Usable values are truncated toward zero (5.9 to 5, -2.5 to -2); NaN, 3e9 (beyond int32) and
    // infinity leave counters 2 to 4 at their earlier 0.
    const int32_t expected[kDamageCounters] = {5, -2, 0, 0, 0, 0, 1, 40};  // unusable values keep theirs
    for (int p = 0; p < kDamageCounters; ++p) {
        EXPECT_EQ(Characters[1].partDamage[p], expected[p]) << p;
        EXPECT_EQ(CharacterPartDamage(1, p), expected[p]) << p;  // the explosion reads the same counters
    }
    // Writing the counters leaves the type's values as they were.
    EXPECT_EQ(type.damagesSepPower[0], 30.0f);

    const int32_t bad[] = {-1, 2, kMaxCharacters};
    for (int32_t k : bad) {
        EXPECT_FALSE(GetCharacterDamageInfo(k, info)) << k;
        EXPECT_FALSE(SetCharacterDamageCounters(k, written)) << k;
    }
    EXPECT_EQ(Characters[2].partDamage[0], 0);
}

TEST_F(CharacterDamage, APartIsCutOutOnceAndMinesArmOnlyCarriers) {
    EXPECT_TRUE(TakeCharacterPartCut(1, 5));
    EXPECT_FALSE(TakeCharacterPartCut(1, 5));  // the second extraction does nothing
    EXPECT_TRUE(TakeCharacterPartCut(1, 0));
    // 0x21 is bits 0 and 5, one for each accepted cut.
    EXPECT_EQ(Characters[1].cutParts, 0x21);
    EXPECT_FALSE(TakeCharacterPartCut(1, 8));
    EXPECT_FALSE(TakeCharacterPartCut(1, -1));
    EXPECT_FALSE(TakeCharacterPartCut(2, 0));
    EXPECT_EQ(Characters[1].variantBits, 0u);  // cutting a part out is not losing it

    // Mining record 0 sets only the carrier flag, and detonating it then adds the armed flag.
    MineCharacter(0);
    EXPECT_EQ(Characters[0].stateBits, kCharacterMineCarrier);
    DetonateCharacter(0);
    EXPECT_EQ(Characters[0].stateBits, kCharacterMineCarrier | kCharacterMineArmed);
    Characters[1].stateBits = kCharacterMineArmed;  // already detonated: not mined again
    MineCharacter(1);
    EXPECT_EQ(Characters[1].stateBits, kCharacterMineArmed);
    // Negative, past-count and kMaxCharacters indices are ignored by both calls, so record 2 stays
    // zero.
    for (int32_t k : {-1, 2, kMaxCharacters}) {
        MineCharacter(k);
        DetonateCharacter(k);
    }
    EXPECT_EQ(Characters[2].stateBits, 0u);
}

} // namespace
