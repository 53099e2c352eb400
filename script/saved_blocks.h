// The scripting subsystem's part of a saved game: shader and procedure flags, trigger locks,
// waypoints, action threads and the area's numeric variables, in the file's order, and the
// group poses a loaded game rebuilds.
//
// Every reader runs twice over the same bytes: first with `apply` false, which only checks
// sizes and values and changes nothing, then with `apply` true once the whole file passed.
// A reader returns false for a block cut short or a value the tables cannot take. The counts
// of these tables are not stored: they are the loaded area's. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "world/world.h"

constexpr int kSavedProcedureFlags = 1024;
constexpr size_t kSavedWaypointBytes = 128;

// Blocks 14 to 17: the flags word of each shader list, of the first 1024 procedure slots,
// each trigger's lock flag and each waypoint record whole.
void WriteScriptFlagBlocks(std::vector<uint8_t>& out);
bool ReadScriptFlagBlocks(ByteSource& in, bool apply);
// Block 19 for the first `actions` actions: time limit, flags, thread count and the 48
// thread records. `actions` above the table's count is refused.
void WriteActionBlocks(std::vector<uint8_t>& out, int32_t actions);
bool ReadActionBlocks(ByteSource& in, int32_t actions, bool apply);
// Block 21: the numeric variables from the first one the area defined to the last.
void WriteAreaVarBlock(std::vector<uint8_t>& out);
bool ReadAreaVarBlock(ByteSource& in, bool apply);
// After a load: every sector's vertices go back to their rest copy, then every group takes
// its stored position and matrix, its vertices follow, and its lock is set from the group
// flags (0x20); then the action run rebuilds the moving groups' poses (RunActions with
// restore 1).
void RestoreGroupPoses();
