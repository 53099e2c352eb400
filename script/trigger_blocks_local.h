// The records the "trigger" and "waypoint" blocks fill, the switches that triggers share, and
// the block parsers. The trigger pass and the area link read these records. Tables are
// emptied when an area is released or the actions are reloaded. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"
#include "script/trigger_blocks.h"

constexpr int kTriggerCapacity = 512;  // record 0 is never a trigger
constexpr int kSwitchCapacity = 256;
constexpr int kWaypointCapacity = 64;
constexpr int kTriggerNameSize = 64;
constexpr int kTriggerCommandSize = 256;
constexpr int kWaypointNameSize = 16;

// Trigger flags.
constexpr uint32_t kTriggerByTouch = 1;
constexpr uint32_t kTriggerByShot = 2;
constexpr uint32_t kTriggerByChar = 4;
constexpr uint32_t kTriggerByUse = 8;
constexpr uint32_t kTriggerVolume = 16;
constexpr uint32_t kTriggerAutoLock = 32;
constexpr uint32_t kTriggerStatic = 64;

struct Trigger {
    char name[kTriggerNameSize];        // lower case
    char groupName[kTriggerNameSize];   // empty: a volume in a sector
    char sectorName[kTriggerNameSize];
    char actionText[kTriggerNameSize];  // "name sector:group", "none" or empty
    uint32_t flags;
    uint32_t locked;       // not 0: switched off
    uint32_t state;        // activation bits of this frame
    int32_t sector;        // set by the area link
    int32_t group;         // from 1, 0 none
    int32_t action;        // -1 none
    int32_t threadSector;  // -1 none
    int32_t threadGroup;   // 0 none
    uint32_t authMask;     // 0: anybody
    int32_t switchIndex;   // -1 none
    Vec3 direction;
    Vec3 localCenter;      // relative to the group's base pose
    Vec3 center;           // relative to the sector's second origin
    Vec3 boxSize;          // full sizes
    float radius;          // 0: the box is used
    uint8_t firedLastFrame;
    uint8_t firedThisFrame;
    char command[kTriggerCommandSize];
    char commandOff[kTriggerCommandSize];
    char commandAuto[kTriggerCommandSize];
    char commandNonAuto[kTriggerCommandSize];
};
struct TriggerTable {
    Trigger records[kTriggerCapacity];
    int32_t count = 1;  // triggers are records 1 .. count - 1
};
extern TriggerTable Triggers;

struct Switch {
    char first[kTriggerCommandSize];
    char second[kTriggerCommandSize];
    int32_t toggle;  // 0 runs the first line next, 1 the second
};
struct SwitchTable {
    Switch records[kSwitchCapacity];
    int32_t count;
};
extern SwitchTable Switches;

struct Waypoint {
    int32_t state;  // the scripts' word
    Vec3 position;  // world units after the block closes
    float size;     // the distance within which the player triggers it
    int32_t runtime[2];
    char callName[64];      // procedure to run, lower case
    int32_t callProcedure;  // set when the area's waypoints are linked
    char sectorName[kWaypointNameSize];
    char emitterName[kWaypointNameSize];
};
static_assert(sizeof(Waypoint) == 128);
struct WaypointTable {
    Waypoint records[kWaypointCapacity];
    int32_t count;
};
extern WaypointTable Waypoints;

// Registers "trigger" and "waypoint" and the parsers of their blocks.
void RegisterTriggerBlocks();

// "trigger" name[(sector:group)]: clears the next free record and opens its block. A full
// table refuses the block ("Too many triggers: %s" in "errors.log").
void BeginTriggerBlock(const char* argument);
void ParseTriggerLine(const char* word, const char* rest);
// Attaches a command to the trigger's switch (`switchIndex` -1: none yet). The first text
// names or creates the switch; a later one becomes its second command. Halts with "Too much
// swich triggers" while the table is full.
void AddSwitchCommand(const char* text, int32_t& switchIndex);
// "waypoint": opens a block for the next free record (refused with "Too many waypoints" when
// the table is full). The record is not cleared.
void BeginWaypointBlock();
void ParseWaypointLine(const char* word, const char* rest);

// Zeroes x, y, z, then reads up to three numbers separated by commas and/or blanks.
void ParseVec3(const char* text, float& x, float& y, float& z);
// Text up to the first ":" to `left`, after it to `right` (empty without a ":"); both cut to
// their sizes.
void SplitAtColon(const char* text, char* left, size_t leftSize, char* right, size_t rightSize);

// Writes the view back into waypoint k; false for an index outside the table.
bool SetWaypointView(int32_t waypoint, const float view[kWaypointViewSize]);
