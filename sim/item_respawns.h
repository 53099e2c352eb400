// Picked-up items that come back after their respawn time (world logic, once a frame).
#pragma once

#include <cstdint>

// Nothing until the simulation's items exist.
void UpdateItemRespawns();
// Hides the taken item in slot `slot` of map-sector cell (column, row) and schedules its
// return (the item-taken game event). The caller has checked the cell and the slot.
void QueueItemRespawn(int32_t column, int32_t row, int32_t slot);
