#include "sim/item_respawns.h"

#include <cstring>

#include "audio/audio.h"
#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "world/world.h"

ItemRespawnTable ItemRespawns;
// The sound of a returning item. Nothing loads it, so the return is silent until something
// does; a sample without data is never handed to a voice.
Sample ItemReturnSample;

namespace {
// The item fades back in over this many ms before its return time.
constexpr int32_t kReturnFadeMs = 1019;
constexpr int32_t kClientLeadMs = 500;
constexpr int32_t kReturnVolume = 80;
} // namespace

bool QueueItemRespawn(int32_t column, int32_t row, int32_t slot) {
    MapItemSlotView item;
    if (!FindMapItemSlot(column, row, slot, item)) return false;
    const int32_t seconds = ItemTypeRespawnTime(item.itemType);
    if (seconds != 0 && ItemRespawns.count < kMaxItemRespawns) {
        int32_t returnTime = static_cast<int32_t>(TimeNow()) + seconds * 1000;
        if (!NetSession.serverMode) returnTime -= kClientLeadMs;
        ItemRespawns.entries[ItemRespawns.count++] = {returnTime, static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                                                     static_cast<uint8_t>(slot)};
    }
    *item.marker = kItemHidden;
    return true;
}

void UpdateItemRespawns() {
    const int32_t now = static_cast<int32_t>(TimeNow());
    for (int32_t i = 0; i < ItemRespawns.count;) {
        const ItemRespawn& e = ItemRespawns.entries[i];
        MapItemSlotView item;
        // The slot may have gone with the area; its entry goes too.
        const bool found = FindMapItemSlot(e.column, e.row, e.slot, item);
        if (found && e.returnTime < now + kReturnFadeMs) {
            if (*item.marker == kItemHidden && ItemReturnSample.data)
                PlayVoice3D(&ItemReturnSample, item.position.x, item.position.y, item.position.z, kReturnVolume, 0, 0.0f,
                            0.0f, 0, 0);
            *item.marker = static_cast<uint16_t>((e.returnTime - now) / 4);
        }
        if (!found || e.returnTime < now) {
            if (found) *item.marker = 0;
            std::memmove(&ItemRespawns.entries[i], &ItemRespawns.entries[i + 1],
                         sizeof(ItemRespawn) * size_t(ItemRespawns.count - i - 1));
            --ItemRespawns.count;
            continue;
        }
        ++i;
    }
}

void ClearItemRespawns() { std::memset(&ItemRespawns, 0, sizeof ItemRespawns); }
