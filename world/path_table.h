// The path table: path files by name, loaded on first use into one of 64 slots and found
// again through a slot number the caller keeps next to the name.
//
// Slot 0 is never used (0 means no path), so 63 paths fit; a 64th distinct path stops the
// program. Every path is released with the area. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/current_area.h"

constexpr int kPathSlotCount = 64;
constexpr int kPathNameSize = 64;  // 63 characters and a NUL

struct PathSlot {
    // The lower-cased name as requested, cut to 63 characters; kept after a release (an
    // empty record marks the slot free whatever its name).
    char name[kPathNameSize];
    PathRecord record;  // in use while record.keyCount is not 0
};

extern PathSlot Paths[kPathSlotCount];
// The slot of the path found by the last GetPath; 0 when none.
extern int32_t CurrentPath;

// The slot holding the path called `name`, loading it into the first free slot when it is
// not there. The name is lower-cased in place first (the caller's text changes); names
// are compared and stored cut to 63 characters. A name containing "data\" is the file's
// own path. Returns 0 for a null name or when the file gives no path (it is tried again on
// the next request); a full table stops the program with "Too many pathes".
int32_t LoadExtPath(char* name);
// Sets CurrentPath to the path called `name` (0 for a null or empty name or when it gives
// no path). *cachedSlot (may be null) is checked first and then replaced by the slot
// found.
void GetPath(char* name, int32_t* cachedSlot);
// Releases every path (the area ends); names stay, cached slots are harmless.
void ReleasePaths();
// The record of a slot in use, or null.
PathRecord* PathInSlot(int32_t slot);
