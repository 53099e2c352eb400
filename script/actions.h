// Compiled actions and game actions: the records the "action" and "gameaction" blocks fill.
//
// An action is compiled into sections of action-language lines; its threads run it on
// sector groups. The fields here are those the definition blocks fill; the action runner
// adds what it keeps per thread. Tables are emptied when an area is released or the actions
// are reloaded. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector_math.h"
#include "script/procedure_compiler.h"

constexpr int kActionCapacity = 255;
constexpr int kActionNameSize = 64;
constexpr int kActionThreadSlots = 48;
constexpr int kActionPointSlots = 30;
constexpr int kActionSectionLimit = 32;
constexpr int kActionSectionLines = 64;
constexpr int kActionSavedVarSlots = 32;
constexpr int32_t kActionDefaultDuration = 10000;  // ms, until the sections are linked

// Option words of an action block and their flag bits.
constexpr uint32_t kActionLocked = 0x10;
constexpr uint32_t kActionLooped = 0x20;
constexpr uint32_t kActionReverse = 0x40;
constexpr uint32_t kActionVActive = 0x80;
constexpr uint32_t kActionReturn = 0x200;
constexpr uint32_t kActionStarted = 0x2000;
constexpr uint32_t kActionSaveVars = 0x4000;
constexpr uint32_t kActionNoReturn = 0x20000;
constexpr uint32_t kActionIdle = 0x200000;

struct ActionSection {
    int32_t lineCount;  // 0..64
    int32_t timeMs;
    int32_t reserved;   // stays 0
    ScriptInstruction lines[kActionSectionLines];
};

// Growable array of sections: capacity 4 at the first element, doubling when full.
struct ActionSectionArray {
    ActionSection* data;  // EngineMemory block
    int32_t capacity;
    int32_t count;
};

struct ActionThread {
    char groupName[kActionNameSize];
    char sectorName[kActionNameSize];
    int32_t state;  // 0 sleep, 1 done, 2 go on, 3 go back
    uint32_t flags;
    int32_t timeMs;
};

struct Action {
    char name[kActionNameSize];  // lower case
    uint32_t flags;
    int32_t pointCount;
    int32_t exportCount;
    Vec3 points[kActionPointSlots];
    Vec3 exports[kActionPointSlots][3];
    int32_t exportVars[kActionPointSlots];
    int32_t duration;  // ms
    int32_t sectionCount;
    ActionSectionArray sections;
    int32_t currentThread;
    int32_t threadCount;
    ActionThread threads[kActionThreadSlots];
    int32_t savedVars[kActionSavedVarSlots];
    int32_t savedVarCount;
    int32_t stringVar;
};

struct GameActionDef {
    char name[kActionNameSize];  // lower case
    uint32_t flags;              // kActionStarted, kActionLooped
    int32_t sectionCount;
    ActionSectionArray sections;
};

struct ActionTable {
    Action records[kActionCapacity];
    int32_t count;
};
struct GameActionTable {
    GameActionDef records[kActionCapacity];
    int32_t count;
};
extern ActionTable Actions;
extern GameActionTable GameActionDefs;

// Appends a copy of `section`, growing the storage; halts with "Memory allocation error"
// when the heap refuses.
void AppendSection(ActionSectionArray& array, const ActionSection& section);
// Reallocates to `capacity` sections, copying the elements when `copy` is set (else the
// array is empty afterwards).
void ResizeSectionArray(ActionSectionArray& array, int32_t capacity, bool copy);
void FreeSectionArray(ActionSectionArray& array);
// Frees every section array and empties both tables.
void ClearActionTables();
