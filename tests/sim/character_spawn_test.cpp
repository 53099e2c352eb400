/*
 * Tests the character table. SpawnCharacter fills records from type defaults and refuses bad
 * arguments, and spawns near the ground are placed by terrain cell flags and the type's class.
 * Removal moves the last record into the gap, and lookups by id and group skip characters out of
 * play. Hits build up toward a hit animation. The view block is read and written, and state and
 * slot numbers are turned into names. The fixture gives types 5 and 17 the same defaults and track
 * lengths, and raises terrain cells 3 to 8 on both axes to height 100 with texture 0, while every
 * other cell's texture bytes are filled with 0xFF.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "script/script.h"
#include "sim/character_update.h"
#include "sim/characters.h"
#include "world/world.h"

namespace {

// 3000 / 512 truncates to 5, so both coordinates fall in cell 5, inside the raised patch.
constexpr float kX = 3000.0f, kZ = 3000.0f;  // terrain cell (5, 5)

// Character types with hand-set values and track lengths (no keys: nothing is posed), and a
// patch of terrain 100 units high around (kX, kZ).
class CharacterTable : public ::testing::Test {
protected:
    void SetUp() override {
        CharacterCount = 0;
        CharacterTypeCount = 20;
        std::memset(TerrainHeights, 0, sizeof TerrainHeights);
        // Every cell outside the patch has its texture index bytes set to 0xFF before the patch is
        // written.
        std::memset(TerrainTextureIndex, 0xFF, sizeof TerrainTextureIndex);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
        for (int j = 3; j < 9; ++j)
            for (int i = 3; i < 9; ++i) {
                TerrainTextureIndex[j * kTerrainGridSide + i] = 0;
                TerrainHeights[j * kTerrainGridSide + i] = 100;
            }
        for (int t : {5, 17}) {
            CharacterType& type = CharacterTypes[t];
            std::memset(static_cast<void*>(&type), 0, sizeof type);
            type.health = 80.0f;
            type.scale = 1.5f;
            type.hitDamage = 50.0f;
            // Each listed slot gets a 1000 ms length so a spawned character's slot time has a
            // range; no keys are loaded, so nothing is posed.
            for (int slot : {1, 23, 38, 46, 47, 48, 49, 50, 51, 57}) type.animTracks[slot].lengthMs = 1000;
        }
    }
    void TearDown() override {
        std::memset(Characters, 0, sizeof Characters);
        CharacterCount = 0;
        // Resets the type count to 1 and clears types 5 and 17 so later tests do not see this
        // fixture's types.
        CharacterTypeCount = 1;
        for (int t : {5, 17}) std::memset(static_cast<void*>(&CharacterTypes[t]), 0, sizeof(CharacterType));
        std::memset(TerrainTextureIndex, 0xFF, sizeof TerrainTextureIndex);
        std::memset(TerrainHeights, 0, sizeof TerrainHeights);
        std::memset(TerrainCellFlags, 0, sizeof TerrainCellFlags);
    }

    // The default y of 50 is high enough that the placement checks are skipped (see
    // PlaceRulesForLowSpawns). A yaw of -1 tests the wrap into the positive range.
    static CharacterSpawn Spawn(int32_t type, int32_t state, float y = 50.0f) {
        CharacterSpawn s{};
        s.position = {kX, y, kZ};
        s.type = type;
        s.aiState = state;
        s.mode = 1;
        s.yaw = -1.0f;
        s.id = 7;
        s.animationSlot = 1;
        s.group = 2;
        return s;
    }
    // Writes a record directly, without SpawnCharacter, so the table tests control every field
    // they read; all such records use type 5.
    static Character& Add(int32_t id, int32_t group, Vec3 at, float health = 10.0f, int32_t state = kAiWalk) {
        Character& c = Characters[CharacterCount++];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.id = id;
        c.groupId = group;
        c.position = at;
        c.health = health;
        c.aiState = state;
        c.typeRecord = &CharacterTypes[5];
        c.type = 5;
        return c;
    }
};

TEST_F(CharacterTable, SpawnTakesTheTypeDefaultsAndSpecialStates) {
    ASSERT_EQ(SpawnCharacter(Spawn(5, kAiWalk)), 0);
    const Character& c = Characters[0];
    EXPECT_EQ(c.health, 80.0f);
    EXPECT_EQ(c.scale, 1.5f);
    EXPECT_EQ(c.spawnScale, 1.5f);
    // The starting slot time falls within the 1000 ms length of slot 1.
    EXPECT_GE(c.slotMs, 0);
    EXPECT_LE(c.slotMs, 1000);
    // A yaw of -1 is wrapped by a full turn to 2π - 1, about 5.283.
    EXPECT_FLOAT_EQ(c.yaw, 6.2831855f - 1.0f);
    EXPECT_NEAR(c.facing.x, -std::sin(c.yaw), 1e-6f);
    // The attack target lies 16384 units along the facing, so its z is kZ - cos(yaw) × 16384.
    EXPECT_NEAR(c.attackTarget.z, kZ - std::cos(c.yaw) * 16384.0f, 0.01f);
    EXPECT_EQ(c.scriptedTarget.x, c.attackTarget.x);
    EXPECT_EQ(c.stateBits, kCharacterNotFiredYet);
    EXPECT_EQ(c.sector, -1);

    // A spawn in the fire state becomes an attacker playing the fire slot.
    ASSERT_EQ(SpawnCharacter(Spawn(5, kAiFire)), 1);
    EXPECT_EQ(Characters[1].aiState, kAiAttack);
    EXPECT_EQ(Characters[1].slot, kSlotFire);
    ASSERT_EQ(SpawnCharacter(Spawn(5, kAiDead)), 2);
    EXPECT_EQ(Characters[2].health, 0.0f);
    ASSERT_EQ(SpawnCharacter(Spawn(17, kAiWalk)), 3);
    EXPECT_TRUE(Characters[3].stateBits & kCharacterTypeSeventeen);

    // Arguments a script can get wrong are refused.
    CharacterSpawn bad = Spawn(5, kAiWalk);
    bad.animationSlot = 64;
    EXPECT_EQ(SpawnCharacter(bad), -1);
    bad = Spawn(5, kAiWalk);
    bad.position.x = NAN;
    EXPECT_EQ(SpawnCharacter(bad), -1);
    // A type index equal to CharacterTypeCount (20) is one past the last type.
    EXPECT_EQ(SpawnCharacter(Spawn(CharacterTypeCount, kAiWalk)), -1);
    EXPECT_FALSE(AddScriptCharacter({kX, 50.0f, kZ}, 0, kAiWalk, 0, 0.0f, 1, 1));
    EXPECT_TRUE(AddScriptCharacter({kX, 50.0f, kZ}, 5, kAiWalk, 0, 0.0f, 1, 1));
    EXPECT_EQ(Characters[CharacterCount - 1].slot, kSlotWalk);
}

TEST_F(CharacterTable, PlaceRulesForLowSpawns) {
    // The flag cell in row 5, column 5, the same cell the spawn point falls in.
    const size_t cell = 5 * 1024 + 5;
    struct Case {
        const char* what;
        float y;
        uint16_t flags;
        int32_t placeClass;
        bool placed;
        float wantY;
    } cases[] = {
        {"water cell, class 2", 0.5f, kCellWater, 2, true, 100.0f},
        {"water cell, class 3", 0.5f, kCellWater, 3, true, 100.0f},
        {"water cell, class 0", 0.5f, kCellWater, 0, false, 0.0f},
        {"dry cell, class 2", 0.5f, 0, 2, false, 0.0f},
        {"dry cell, class 0", 0.0f, 0, 0, true, 100.0f},
        {"no-spawn cell", 1.0f, 0x20, 3, false, 0.0f},
        {"high spawn is never tested", 50.0f, kCellWater | 0x20, 0, true, 50.0f},
    };
    // Each case starts from an empty table. Low spawns that pass are lifted to the terrain height
    // of 100. Classes 2 and 3 need a water cell, class 0 is refused on water, and flag 0x20
    // refuses any class. At y 50 no test runs and y is kept.
    for (const Case& c : cases) {
        CharacterCount = 0;
        TerrainCellFlags[cell] = c.flags;
        CharacterTypes[5].characterClass = c.placeClass;
        const int32_t index = SpawnCharacter(Spawn(5, kAiWalk, c.y));
        EXPECT_EQ(index >= 0, c.placed) << c.what;
        if (index >= 0) {
            EXPECT_EQ(Characters[index].position.y, c.wantY) << c.what;
        }
    }
    // No terrain under a low spawn; the border of the map.
    TerrainTextureIndex[5 * kTerrainGridSide + 5] = kNoTerrainTexture;
    TerrainCellFlags[cell] = 0;
    EXPECT_EQ(SpawnCharacter(Spawn(5, kAiWalk, 0.0f)), -1);
    // Points in column 3 and row 501 pass with class 3, while the centre cell, now without
    // texture, fails with class 0.
    EXPECT_TRUE(TestSpawnPlace({3.0f * 512.0f, 0.0f, kZ}, 3));
    EXPECT_TRUE(TestSpawnPlace({kX, 0.0f, 501.0f * 512.0f}, 3));
    EXPECT_FALSE(TestSpawnPlace({kX, 0.0f, kZ}, 0));
}

TEST_F(CharacterTable, RemovalMovesTheLastRecordAndLookupsSkipTheOutOfPlay) {
    // Ids 100 to 109, groups alternating 0 and 1, at x = 0 to 9.
    for (int i = 0; i < 10; ++i) Add(100 + i, i % 2, {float(i), 0.0f, 0.0f});
    // Removing index 3 copies the last record (id 109) into it and returns the new count of 9.
    // Index 9 is now past the count, so it is refused like -1 and the count stays 9.
    EXPECT_EQ(RemoveCharacter(3), 9);
    EXPECT_EQ(Characters[3].id, 109);
    EXPECT_EQ(RemoveCharacter(9), 9);
    EXPECT_EQ(RemoveCharacter(-1), 9);

    CharacterCount = 0;
    Add(1, 4, {100.0f, 0.0f, 0.0f}, 0.0f);           // dead
    Add(1, 4, {90.0f, 0.0f, 0.0f}, 5.0f, kAiFreeze);  // out of play, alive
    Add(1, 4, {-50.0f, 0.0f, 0.0f});
    Add(1, 4, {50.0f, 0.0f, 0.0f});                   // as near as record 2
    Add(2, 5, {200000.0f, 0.0f, 0.0f});               // too far
    // Record 0 is dead and record 1 is frozen, so both are skipped. Records 2 and 3 are both 50
    // away and the earlier one, 2, wins. Record 4 lies 200000 away, too far to be found.
    EXPECT_EQ(FindNearestCharacterById({0.0f, 0.0f, 0.0f}, 1), 2);
    EXPECT_EQ(FindNearestCharacterByGroup({0.0f, 0.0f, 0.0f}, 4), 2);
    EXPECT_EQ(FindNearestCharacterById({0.0f, 0.0f, 0.0f}, 2), -1);
    EXPECT_EQ(FindCharacterById(1), 2);
    EXPECT_EQ(FindCharacterByGroup(5), 4);
    EXPECT_EQ(FindCharacterById(3), -1);
    EXPECT_EQ(CountLivingCharactersById(1), 3);  // the one out of play counts
    EXPECT_EQ(CountLivingCharactersByGroupId(5), 1);
}

TEST_F(CharacterTable, HitsCountTowardTheHitAnimation) {
    // Type 5 has a hitDamage of 50, so hits of 10 reach it on the fifth.
    Character& c = Add(1, 1, {kX, 100.0f, kZ});
    c.slot = kSlotWalk;
    c.blendMs = 1000;
    c.frameStartSlot = kSlotWalk;
    // After four hits the total is 40, below 50, so the slot is unchanged, but each hit marks
    // hitThisFrame.
    for (int hit = 1; hit <= 4; ++hit) {
        ApplyCharacterHit(c, 10.0f);
        EXPECT_EQ(c.slot, kSlotWalk) << hit;
        EXPECT_EQ(c.hitThisFrame, 1);
    }
    c.slotMs = 500;
    // The total reaches 50. The hit slot starts from 0 with walk as the return slot, and the total
    // is reset.
    ApplyCharacterHit(c, 10.0f);  // the fifth
    EXPECT_TRUE(IsHitSlot(c.slot));
    EXPECT_EQ(c.slotMs, 0);
    EXPECT_EQ(c.returnSlot, kSlotWalk);
    EXPECT_EQ(c.accumulatedDamage, 0.0f);
    EXPECT_EQ(c.blendFromSlot, kSlotWalk);  // cross-fades from the walk
    EXPECT_LT(c.blendMs, 256);

    // While a hit plays, reaching the hit damage restarts the count but starts nothing.
    const int32_t playing = c.slot;
    c.slotMs = 300;
    // Five more hits reach 50 again during the hit slot; the count is reset, but the slot and its
    // time of 300 are kept.
    for (int hit = 0; hit < 5; ++hit) ApplyCharacterHit(c, 10.0f);
    EXPECT_EQ(c.slot, playing);
    EXPECT_EQ(c.slotMs, 300);
    EXPECT_EQ(c.accumulatedDamage, 0.0f);

    // Kneeling characters only add up; scripted ones ignore hits.
    c.slot = kSlotFireKnee;
    // Six hits of 10 while kneeling add to 60, past the hit damage, with no reset.
    for (int hit = 0; hit < 6; ++hit) ApplyCharacterHit(c, 10.0f);
    EXPECT_EQ(c.slot, kSlotFireKnee);
    EXPECT_EQ(c.accumulatedDamage, 60.0f);
    c.taskFlags = kTaskScripted;
    ApplyCharacterHit(c, 10.0f);
    EXPECT_EQ(c.accumulatedDamage, 60.0f);

    // A corpse holding its last pose is shaken back by 200 ms.
    Character& dead = Add(2, 1, {kX, 100.0f, kZ}, 0.0f, kAiDead);
    // 999 minus 200 gives the expected 799.
    dead.slot = kSlotDeath1;
    dead.slotMs = 999;
    ApplyCharacterHit(dead, 5.0f);
    EXPECT_EQ(dead.slotMs, 799);

    // Hits queued by the physics step land on the main thread.
    QueueCharacterHit(1, 10.0f);
    QueueCharacterHit(99, 10.0f);  // no such character
    dead.hitThisFrame = 0;
    ApplyQueuedCharacterHits();
    EXPECT_EQ(dead.hitThisFrame, 1);

    // The scripts' hits take the same path; indexes outside the table are ignored.
    dead.hitThisFrame = 0;
    // -1 and 2 lie outside the two-record table, and only index 1 lands. The corpse's total of 20
    // is 5 direct, plus 10 queued, plus this 5.
    for (int32_t index : {-1, 2, 1}) SelectHitAnimation(index, 5);
    EXPECT_EQ(dead.hitThisFrame, 1);
    EXPECT_EQ(dead.accumulatedDamage, 20.0f);
}

TEST_F(CharacterTable, ViewsAndNames) {
    Character& c = Add(9, 3, {1.0f, 2.0f, 3.0f});
    c.slot = kSlotDeath1;
    c.slotMs = 250;
    float view[kCharacterViewSize];
    // Index 0 holds the type (5), 2 the id, 10 the y, 15 the slot time and 31 the group.
    ASSERT_TRUE(GetCharacterView(0, view));
    EXPECT_EQ(view[0], 5.0f);
    EXPECT_EQ(view[2], 9.0f);
    EXPECT_EQ(view[10], 2.0f);
    EXPECT_EQ(view[15], 250.0f);
    EXPECT_EQ(view[28], 1000.0f);
    EXPECT_EQ(view[31], 3.0f);
    // Index 1 writes the health and 11 writes z. Index 4 holds the slot, and 70 is not accepted,
    // so the death slot stays.
    view[1] = 44.0f;
    view[4] = 70.0f;  // no such slot: kept
    view[11] = 8.0f;
    ASSERT_TRUE(SetCharacterView(0, view));
    EXPECT_EQ(c.health, 44.0f);
    EXPECT_EQ(c.slot, kSlotDeath1);
    EXPECT_EQ(c.position.z, 8.0f);
    // Index 1 is past the count of 1.
    EXPECT_FALSE(GetCharacterView(1, view));
    EXPECT_FALSE(SetCharacterView(-1, view));

    char buffer[32];
    // Known values give their names; unknown ones fall back to a text that holds the number.
    EXPECT_STREQ(AiStateName(kAiAttack2, buffer, sizeof buffer), "ATTACK2");
    EXPECT_STREQ(AiStateName(13, buffer, sizeof buffer), "Unknown: 13");
    EXPECT_STREQ(AnimationSlotName(kSlotHit1, buffer, sizeof buffer), "ani_Hit1");
    EXPECT_STREQ(AnimationSlotName(52, buffer, sizeof buffer), "Unknown ani:52");
}

} // namespace
