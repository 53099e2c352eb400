// Compiled actions and game actions: the records the "action" and "gameaction" blocks fill.
//
// An action is compiled into sections of action-language lines; every thread runs it on one
// sector group with its own clock and state. Tables are emptied when an area is released or the actions
// are reloaded. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"
#include "script/procedure_compiler.h"

constexpr int kActionCapacity = 255;
constexpr int kActionNameSize = 64;
constexpr int kActionThreadSlots = 48;
constexpr int kActionPointSlots = 30;
constexpr int kActionSectionLines = 64;
constexpr int kActionSavedVarSlots = 32;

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

constexpr int kActionExportSlots = 30;
constexpr int kThreadTextSize = 64;

// One run of an action on one sector group. Saved games store the record byte for byte, so
// its layout is fixed (1932 bytes, little-endian).
struct ActionThread {
    char groupName[kActionNameSize];
    char sectorName[kActionNameSize];
    int32_t state;   // kThreadSleep .. kThreadGoBack
    uint32_t flags;  // the action's flags at the start and the thread bits
    int32_t sector;  // -1 none
    int32_t group;   // from 1, 0 none
    int32_t timeMs;
    int32_t frameStartMs;
    int32_t carry;   // 1: the group has a face objects stand on
    Vec3 translation;  // added by the lines in the current frame
    Mat3 rotation;     // added in the current frame
    Vec3 points[kActionPointSlots];  // world space, current frame
    uint8_t reserved1[24];
    Vec3 exports[kActionExportSlots][3];  // world space, current frame
    uint8_t reserved2[72];
    float savedValues[kActionSavedVarSlots];
    char text[kThreadTextSize];  // the "set_basis" string variable's text at the start
};
static_assert(sizeof(ActionThread) == 1932);
static_assert(offsetof(ActionThread, state) == 128);
static_assert(offsetof(ActionThread, translation) == 156);
static_assert(offsetof(ActionThread, rotation) == 168);
static_assert(offsetof(ActionThread, points) == 204);
static_assert(offsetof(ActionThread, exports) == 588);
static_assert(offsetof(ActionThread, savedValues) == 1740);
static_assert(offsetof(ActionThread, text) == 1868);

struct Action {
    char name[kActionNameSize];  // lower case
    uint32_t flags;
    int32_t pointCount;
    int32_t exportCount;
    Vec3 points[kActionPointSlots];
    Vec3 exports[kActionExportSlots][3];  // p, q = p + (1000, 0, 0), r = p + (0, 1000, 0)
    int32_t exportVars[kActionExportSlots];  // first of six numeric variables, 0 none
    int32_t duration;  // ms
    int32_t sectionCount;
    ActionSectionArray sections;
    int32_t currentThread;  // the thread the run loop is running
    int32_t threadCount;    // live threads are 0 .. threadCount - 1
    ActionThread threads[kActionThreadSlots];
    int32_t savedVars[kActionSavedVarSlots];
    int32_t savedVarCount;
    int32_t stringVar;  // string variable of the "set_basis" line, 0 none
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

// Frees every section array and empties both tables.
void ClearActionTables();
// Which of the two a reset of the script tables uses (ResetScriptTables).
enum class ActionRecordClear { kEvery, kUsed };
