/*
 * Tests the queue of taken placed items that come back. QueueItemRespawn marks a slot's item
 * hidden and, when its type has a nonzero respawn time, queues a return time. UpdateItemRespawns,
 * run after the game clock is set, fades the slot's marker back and drops entries whose time has
 * passed. The fixture's cell (2, 3) holds a sector file in slot 0 and two item slots whose types
 * differ only in respawn time. Host mode is set in both SetUp and TearDown, so the client case in
 * the second test does not leak into other tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "../script/procedure_fixture.h"
#include "script/script.h"
#include "sim/sim.h"
#include "world/placed_content_local.h"

namespace {

// Cell (2, 3) holds a sector file, a medkit (back after 3 s) and a key (never back).
class ItemRespawnTest : public test::ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        ListCommands({"float", "string", "procedure", "exec", "res.setupitem"});
        RunCfg("res.setupitem medkit\n{\nrespawntime 3\n}\nres.setupitem key\n{\nrespawntime 0\n}\n");
        ClearItemRespawns();
        FrameTime = FrameTimeRecord{};
        MapSectorCell& c = Cell();
        c = MapSectorCell{};
        c.objectCount = 3;
        c.slots[0].kind = kSlotSectorFile;
        c.slots[1].kind = kSlotItem;
        c.slots[1].index = static_cast<uint16_t>(FindItemType("medkit"));
        c.slots[2].kind = kSlotItem;
        c.slots[2].index = static_cast<uint16_t>(FindItemType("key"));
        NetSession.serverMode = 1;  // the host's respawn times
    }
    void TearDown() override {
        Cell() = MapSectorCell{};
        ClearItemRespawns();
        NetSession.serverMode = 1;
        FrameTime = FrameTimeRecord{};
        ProcedureTest::TearDown();
    }
    static MapSectorCell& Cell() { return MapSectorCells[3 * kMapSectorGridSide + 2]; }
    static uint16_t Marker(int slot) { return Cell().slots[slot].state; }
    // Sets the clock before updating, so each step sees the queue as it stands at that instant.
    static void At(int32_t ms) {
        FrameTime.gameMs = ms;
        UpdateItemRespawns();
    }
};

TEST_F(ItemRespawnTest, ATakenItemFadesBackAfterItsRespawnTime) {
    FrameTime.gameMs = 1000;
    ASSERT_TRUE(QueueItemRespawn(2, 3, 1));
    EXPECT_EQ(Marker(1), kItemHidden);
    ASSERT_EQ(ItemRespawns.count, 1);
    EXPECT_EQ(ItemRespawns.entries[0].returnTime, 4000);
    const struct {
        int32_t now;
        uint16_t marker;
        int32_t queued;
    } steps[] = {{2900, 255, 1}, {2982, 254, 1}, {3500, 125, 1}, {3999, 0, 1}, {4001, 0, 0}};
    for (const auto& s : steps) {
        At(s.now);
        EXPECT_EQ(Marker(1), s.marker) << s.now;
        EXPECT_EQ(ItemRespawns.count, s.queued) << s.now;
    }
}

TEST_F(ItemRespawnTest, KeysStayHiddenClientsAreEarlierAndBadIndicesChangeNothing) {
    FrameTime.gameMs = 100;
    ASSERT_TRUE(QueueItemRespawn(2, 3, 2));
    EXPECT_EQ(Marker(2), kItemHidden);
    EXPECT_EQ(ItemRespawns.count, 0);  // respawntime 0: never back

    NetSession.serverMode = 0;
    ASSERT_TRUE(QueueItemRespawn(2, 3, 1));
    // A client queues the same return 500 ms earlier than the host: 100 + 3000 - 500 = 2600.
    EXPECT_EQ(ItemRespawns.entries[0].returnTime, 100 + 3000 - 500);

    const struct {
        int32_t column, row, slot;
    } bad[] = {{-1, 3, 1}, {16, 3, 1}, {2, 16, 1}, {2, 3, 3}, {2, 3, -1}, {2, 3, 0}};
    for (const auto& b : bad) EXPECT_FALSE(QueueItemRespawn(b.column, b.row, b.slot));
    // Rejected calls touch neither the sector-file slot nor the queue, which still holds only the
    // client entry.
    EXPECT_EQ(Marker(0), 0);
    EXPECT_EQ(ItemRespawns.count, 1);

    // Several returns in one frame are all handled.
    FrameTime.gameMs = 100;
    ASSERT_TRUE(QueueItemRespawn(2, 3, 1));
    // Both entries are due at 2600, well before 10000, and a single update removes both.
    At(10000);
    EXPECT_EQ(ItemRespawns.count, 0);
    EXPECT_EQ(Marker(1), 0);
}

} // namespace
