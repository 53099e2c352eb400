// Picked-up items that come back after their respawn time (world logic, once a frame).
#pragma once

#include <cstdint>

#include "audio/audio.h"

constexpr int kMaxItemRespawns = 120;
// A taken item's marker: 0 shown, 255 taken and hidden, 1..254 on its way back.
constexpr uint16_t kItemHidden = 255;

struct ItemRespawn {
    int32_t returnTime;  // TimeNow at which it is shown again
    uint8_t column;
    uint8_t row;
    uint8_t slot;
};
struct ItemRespawnTable {
    ItemRespawn entries[kMaxItemRespawns];
    int32_t count;
};
extern ItemRespawnTable ItemRespawns;
// The sound of a returning item; the return is silent while it holds no data.
extern Sample ItemReturnSample;

// Hides the taken item in slot `slot` of map-sector cell (column, row) (the item-taken game
// event) and, when its type comes back, queues its return after the type's respawn time
// (500 ms sooner on a client). False, with nothing changed, unless the cell lies on the grid,
// the slot is in use and it holds an item.
bool QueueItemRespawn(int32_t column, int32_t row, int32_t slot);
// Counts the queued items down: each shows a fading marker during its last 1019 ms, with one
// return sound, and is shown again (marker 0) when its time has come.
void UpdateItemRespawns();
void ClearItemRespawns();
