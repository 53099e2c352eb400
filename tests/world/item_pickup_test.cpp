/*
 * Tests the server-side pickup of placed items and item entities near a player. PickUpItems offers
 * each item within reach to the "player_getitem" script hook and hides what the hook accepts. A
 * placed item taken this way also records an item-taken game event, and applying that event queues
 * the item's return. The fixture builds one map-sector cell with a sector-file slot, four placed
 * medkits, two medkit entities and a player at a known spot in that cell, so each test can check
 * exactly which items are offered. The first test follows a take from the hook through the event
 * to the respawn queue. The second checks refusals and the player states in which nothing is
 * offered.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/core.h"
#include "net/net.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/placed_content_local.h"

namespace {

// With cells 16384 units wide, kX falls 1000 units into column 2 and kZ 1000 units into row 3, the
// cell that Cell() returns.
constexpr float kX = 2 * 16384.0f + 1000.0f;
constexpr float kY = 500.0f;
constexpr float kZ = 3 * 16384.0f + 1000.0f;
constexpr int32_t kSlot = 0;

// The player stands in map-sector cell (2, 3). Around its feet: placed medkits at the edge of
// the reach (slot 1), inactive (slot 2), just beyond it (slot 3) and above it (slot 4); medkit
// entities at the edge of their shorter reach (entity 0) and just beyond it (entity 1).
// "player_getitem" counts its calls, adds the item's id to "healed" and takes the item when
// "take" is set.
class ItemPickupTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ListCommands({"float", "string", "procedure", "exec", "res.setupitem"});
        RunCfg("float take\nfloat offers\nfloat healed\n"
               "procedure player_getitem\n{\noffers = offers + 1\nhealed = healed + param1\nresult = take\n}\n"
               "res.setupitem medkit\n{\nid 25\nrespawntime 3\n}\n");
        HookProcedures.playerGetItem = FindProcedure("player_getitem", 0);
        ClearItemRespawns();
        ClearGameEvents();
        ClearPlacedContent();
        FrameTime = FrameTimeRecord{};
        NetSession.serverMode = 1;  // the host's respawn times
        const uint16_t medkit = static_cast<uint16_t>(FindItemType("medkit"));
        MapSectorCell& c = Cell();
        c.objectCount = 5;
        // Slot 0 is the sector file, not an item, so only slots 1 to 4 can be offered.
        c.slots[0].kind = kSlotSectorFile;
        const struct {
            float dx, dy, dz;
            uint16_t active;
        } placed[] = {{168, 128 + 168, -168, 7}, {0, 128, 0, 0}, {0, 128, 169, 7}, {0, 128 + 169, 0, 7}};
        for (int i = 0; i < 4; ++i) {
            MapSectorSlot& s = c.slots[i + 1];
            s.kind = kSlotItem;
            s.index = medkit;
            s.param1 = placed[i].active;
            s.currentPosition = {kX + placed[i].dx, kY + placed[i].dy, kZ + placed[i].dz};
            s.position = s.currentPosition;
        }
        // Entity 0 sits 148 to the west and entity 1 sits 149 to the east, one unit either side of
        // the entities' shorter reach.
        const float entityDx[] = {-148.0f, 149.0f};
        for (int i = 0; i < 2; ++i) {
            Entities[i] = Entity{};
            Entities[i].itemType = medkit;
            Entities[i].position = {kX + entityDx[i], kY, kZ};
            c.entities[i] = static_cast<uint16_t>(i);
        }
        c.entityCount = 2;
        EntityCount = 2;
        Player& p = ServerPlayers[kSlot];
        p = Player{};
        p.used = 1;
        p.health = 50;
        p.position[0] = kX;
        p.position[1] = kY;
        p.position[2] = kZ;
    }
    void TearDown() override {
        ServerPlayers[kSlot] = Player{};
        RecordState = RecordStateRecord{};
        HookProcedures.playerGetItem = 0;
        ClearPlacedContent();
        ClearItemRespawns();
        ClearGameEvents();
        ProcedureTest::TearDown();
    }
    // Index 3 * side + 2 is row 3, column 2 of the row-major grid, where kX and kZ lie.
    static MapSectorCell& Cell() { return MapSectorCells[3 * kMapSectorGridSide + 2]; }
    static uint16_t Marker(int slot) { return Cell().slots[slot].state; }
};

TEST_F(ItemPickupTest, TakesItemsWithinReachAnnouncesThemAndQueuesTheirReturn) {
    SetVar("take", 1.0f);
    PickUpItems(kSlot);
    // Two offers are made: placed slot 1 and entity 0. Every other item is out of reach or
    // inactive.
    EXPECT_EQ(Var("offers"), 2.0f);
    EXPECT_EQ(Var("healed"), 50.0f);  // the medkit's id, once per item taken
    // A taken entity is hidden by a bit in its own state, while a taken placed item gets the
    // kItemHidden marker in its slot state.
    EXPECT_EQ(Entities[0].state & kEntityItemHidden, kEntityItemHidden);
    EXPECT_EQ(Entities[1].state, 0u);
    const uint16_t markers[] = {0, kItemHidden, 0, 0, 0};
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(Marker(slot), markers[slot]) << slot;

    // Only the placed item leads to an event. Its words 6 to 8 carry column 2, row 3 and slot 1,
    // which name the item for ApplyGameEvent.
    ASSERT_EQ(GameEvents.count, 1);
    const GameEvent& e = GameEvents.events[0];
    EXPECT_EQ(e.kind, kGameEventItemTaken);
    EXPECT_EQ(e.words[6], 2);
    EXPECT_EQ(e.words[7], 3);
    EXPECT_EQ(e.words[8], 1);
    FrameTime.gameMs = 1000;
    // Applying the event at 1000 ms queues the return at 1000 + 3000 = 4000, from the medkit's
    // respawntime of 3 s on the host.
    ASSERT_TRUE(ApplyGameEvent(e));
    ASSERT_EQ(ItemRespawns.count, 1);
    EXPECT_EQ(ItemRespawns.entries[0].returnTime, 4000);

    // Taken items are not offered again.
    PickUpItems(kSlot);
    // The hidden slot and the hidden entity are skipped, so no offer or event is added.
    EXPECT_EQ(Var("offers"), 2.0f);
    EXPECT_EQ(GameEvents.count, 1);
}

TEST_F(ItemPickupTest, RefusedItemsStayAndNothingIsOfferedOutOfPlay) {
    // The hook runs but returns 0, so both offers are counted while nothing is hidden and no event
    // is recorded.
    PickUpItems(kSlot);  // "take" 0: offered, refused
    EXPECT_EQ(Var("offers"), 2.0f);
    EXPECT_EQ(Marker(1), 0);
    EXPECT_EQ(Entities[0].state, 0u);
    EXPECT_EQ(GameEvents.count, 0);

    SetVar("take", 1.0f);
    // The NaN and 1e12 cases check that a position with no valid cell leads to no offer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* why;
        int32_t health, playback, slot;
        float x, z;
    } cases[] = {
        {"dead", 0, 0, kSlot, kX, kZ},
        {"play playback", 50, 1, kSlot, kX, kZ},
        {"west of the grid", 50, 0, kSlot, -100.0f, kZ},
        {"south of the grid", 50, 0, kSlot, kX, 16 * 16384.0f + 10.0f},
        {"no position", 50, 0, kSlot, nan, kZ},
        {"huge position", 50, 0, kSlot, kX, 1e12f},
        {"slot out of range", 50, 0, kMaxPlayers, kX, kZ},
    };
    // Each case changes one condition from a state that would otherwise take slot 1. The offer
    // count staying at 2 shows the hook was never called.
    for (const auto& c : cases) {
        Player& p = ServerPlayers[kSlot];
        p.health = c.health;
        p.position[0] = c.x;
        p.position[2] = c.z;
        RecordState.playback = c.playback;
        PickUpItems(c.slot);
        EXPECT_EQ(Var("offers"), 2.0f) << c.why;
        EXPECT_EQ(Marker(1), 0) << c.why;
    }
}

} // namespace
