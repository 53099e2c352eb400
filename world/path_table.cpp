/*
 * Keeps loaded paths in the fixed Paths table and finds them by name. LoadExtPath scans slots 1 to
 * 63 in order, returns a used slot whose stored name matches, and loads into the first free slot
 * it meets. GetPath first tries the caller's cached slot and then falls back to LoadExtPath,
 * setting CurrentPath and the cache. A slot counts as in use only while its record holds keys, so
 * ReleasePaths frees every slot by zeroing keyCount.
 */
#include "world/current_area.h"
#include "world/path_table.h"

#include <cstring>
#include <string>

#include "core/core.h"
#include "world/path_file.h"

PathSlot Paths[kPathSlotCount];
int32_t CurrentPath = 0;

namespace {

constexpr size_t kMaxNameLength = kPathNameSize - 1;

bool SlotInUse(const PathSlot& slot) { return slot.record.keyCount != 0; }

// Compares the stored name with the requested one cut the way it would be stored.
bool NameMatches(const PathSlot& slot, const char* name) {
    size_t length = std::strlen(name);
    // Example: a 70-character request is compared on its first 63 characters, the same length
    // StoreName keeps.
    if (length > kMaxNameLength) length = kMaxNameLength;
    return std::strlen(slot.name) == length && std::memcmp(slot.name, name, length) == 0;
}

void StoreName(PathSlot& slot, const char* name) {
    std::strncpy(slot.name, name, kMaxNameLength);
    // strncpy writes no NUL when it cuts the name, so the last byte is set here.
    slot.name[kMaxNameLength] = '\0';
}

std::string PathFileName(const char* name) {
    // A name holding "data\" is already the full file name; any other name is looked for in the
    // current area's "path\" folder.
    if (std::strstr(name, "data\\")) return name;
    return std::string(CurrentAreaFolder) + "path\\" + name;
}

} // namespace

int32_t LoadExtPath(char* name) {
    if (!name) return 0;
    LowerCase(name);

    for (int32_t i = 1; i < kPathSlotCount; ++i) {
        PathSlot& slot = Paths[i];
        if (SlotInUse(slot)) {
            if (NameMatches(slot, name)) return i;
            continue;
        }
        printlogf("Loading EXT path: %s", name);
        // LoadPathFile clears the record before failing, so the slot stays free and the same name
        // is tried again on the next request.
        if (!LoadPathFile(slot.record, PathFileName(name).c_str())) return 0;
        StoreName(slot, name);
        return i;
    }
    AbnormalHalt("Too many pathes");
    return 0;
}

void GetPath(char* name, int32_t* cachedSlot) {
    CurrentPath = 0;
    if (!name || !*name) return;
    const int32_t cached = cachedSlot ? *cachedSlot : 0;
    // The cached slot is used only when it is in range, in use and still holds this name, because
    // slots are reused after ReleasePaths.
    if (cached > 0 && cached < kPathSlotCount && SlotInUse(Paths[cached]) &&
        NameMatches(Paths[cached], name)) {
        CurrentPath = cached;
        return;
    }
    CurrentPath = LoadExtPath(name);
    // The cache is overwritten even with 0, so a failed lookup is not retried through a stale
    // slot.
    if (cachedSlot) *cachedSlot = CurrentPath;
}

void ReleasePaths() {
    for (PathSlot& slot : Paths) slot.record.keyCount = 0;
}

PathRecord* PathInSlot(int32_t slot) {
    if (slot <= 0 || slot >= kPathSlotCount || !SlotInUse(Paths[slot])) return nullptr;
    return &Paths[slot].record;
}
