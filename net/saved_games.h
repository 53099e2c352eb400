// Saved games: the running area's changeable state written to one file and read back into
// the same area ("savegame", "loadgame", and the snapshot of a recording).
//
// The file holds the blocks in a fixed order with no head; most table sizes are not stored
// but taken from the area as loaded, so a save only fits the area it was written in. Saving
// writes a temporary file beside the target and renames it over the target, so a failed save
// keeps the old one. Loading reads the whole file and checks every count, size and record
// before it changes anything; a file that does not fit is refused with a message. Main thread
// only; bodies are touched only between physics steps.
#pragma once

#include <cstdint>

// Writes the save named `path` (under the working folder); false, with a message, when the
// file could not be written whole (the old file is then kept).
bool SaveGame(const char* path);
// mode 0 restores everything; mode 1 ("play2") only the view, the clocks and the player's
// view origin. False, with a message and nothing changed, when the file cannot be read or
// does not fit the loaded area.
bool LoadGame(const char* path, int32_t mode);
// The largest frame counter and play clock a save may hold. Both go on counting from the
// saved value, one frame and up to a second of clock a frame, and are 32-bit: a save leaves
// them a day of play (at a thousand frames a second, the rate the frame time's 1 ms floor
// counts) before they would run out. A session reaches the limit only after 23 days of play,
// so a larger or a negative value is a damaged file and the save is refused.
constexpr int32_t kSavedCounterLimit = INT32_MAX - 24 * 60 * 60 * 1000;
// The recording position stored by the last save that was loaded (block 7).
extern int32_t LoadedRecordPosition;
