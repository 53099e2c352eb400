// The action interpreter: runs the compiled lines of one section of an action for one thread,
// and the small named-entry list that "set_ani" lines fill.
//
// The interpreter keeps no state between frames: each frame the run loop puts the thread's
// group back into its rest pose and replays every section, completed ones with fraction 1, the
// current one with its fraction and later ones with a fraction below 0. Lines with effects
// outside the group (commands, procedures, sounds, effect objects, lights) run whenever they
// are reached unless a time or frequency gate before them holds them back. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"
#include "script/action_interpreter.h"
#include "script/actions.h"
#include "script/group_motion_local.h"

struct Sector;

// Runs the lines of `section` for the run loop's current thread of its current action on
// group `group` of `sector`. `fraction` is the part of the section the thread's time has
// covered: [0, 1] once begun, below 0 before. `actionNumber` is the action's index + 1 (it
// keys the voices and lights the lines create). `time` is the frame being stepped (the time
// gates and waves read it).
void ExecActionThread(Sector& sector, int32_t group, ActionSection& section, float fraction,
                      int32_t actionNumber, const FrameTimeRecord& time);

// The motion part of a thread record (frame translation and rotation, points, export entries)
// copied out for the group-motion operations and back.
void LoadThreadMotion(const ActionThread& thread, ThreadMotion& motion);
void StoreThreadMotion(ActionThread& thread, const ThreadMotion& motion);

// True when variables v .. v + 5 all lie inside the declared numeric variables, so an export
// of a position and three angles may write them.
bool ExportRangeValid(int32_t v);
// Writes a position (world) and the three angles of `m` to variables v .. v + 5.
void WriteExportVars(int32_t v, const Vec3& position, const Mat3& m);

// Shared values that action lines leave for other parts of the engine.
extern int32_t MusicPlaying;  // 1 after "audio_setmusic" started compressed music
extern Vec3 GfxSpawnDirection;  // "direction": read by effect objects spawned next
// The two-key path that "gen_camera_path" builds and "camera_path" follows; program lifetime.
extern PathRecord CameraPathRecord;

// One named entry: a 32-byte name, a 32-byte data area and a value.
constexpr int kNamedValueNameSize = 32;
struct NamedValue {
    char name[kNamedValueNameSize];
    uint8_t data[32];
    int32_t value;

    // Stores the value and zeroes the data area; the caller sets the name.
    void Reset(const char* name, int32_t newValue);
    void Release();
    void CopyFrom(const NamedValue& other);
};

// A growable array of named entries in EngineMemory: capacity 4 at the first entry, doubling
// when full.
struct NamedValueArray {
    NamedValue* entries;
    int32_t capacity;
    int32_t count;
    int32_t reserved;        // stays 0
    int32_t allocatorWord;   // the value each new entry starts with

    NamedValue& At(int32_t i);  // no bounds test
    int32_t Count() const { return count; }
    NamedValue& Append();
    // n == capacity only sets the count; otherwise new storage of n entries, the first
    // min(count, n) copied when `copy` is set; capacity and count become n.
    void Reserve(int32_t n, bool copy);
};

void InitNamedValueArray(NamedValueArray& array);
void DestroyNamedValueArray(NamedValueArray& array);
// The entry named exactly `name`, else a new one (name cut to 31 characters).
NamedValue& FindOrAddNamedValue(NamedValueArray& array, const char* name);
