// What only the script folder uses of the compiled actions: the block limits, the option and
// thread flag bits, the thread states, the section-array steps and the state of the action run.
#pragma once

#include <cstdint>

#include "script/actions.h"

constexpr int kActionSectionLimit = 32;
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

// Thread states; the words "a.list" shows.
constexpr int32_t kThreadSleep = 0;
constexpr int32_t kThreadDone = 1;
constexpr int32_t kThreadGoOn = 2;
constexpr int32_t kThreadGoBack = 3;

// Thread-only flag bits, next to the action bits the thread copies at its start.
constexpr uint32_t kThreadLockedCopy = 0x10;     // set by replaying an "a.lock"
constexpr uint32_t kThreadPaused = 0x100;
constexpr uint32_t kThreadLocalFrame = 0x400;
constexpr uint32_t kThreadPathAngles = 0x800;
constexpr uint32_t kThreadHold = 0x8000;
constexpr uint32_t kThreadEnumNames = 0x10000;
constexpr uint32_t kThreadResting = 0x100000;

// Appends a copy of `section`, growing the storage; halts with "Memory allocation error"
// when the heap refuses.
void AppendSection(ActionSectionArray& array, const ActionSection& section);
// Reallocates to `capacity` sections, copying the elements when `copy` is set (else the
// array is empty afterwards).
void ResizeSectionArray(ActionSectionArray& array, int32_t capacity, bool copy);
void FreeSectionArray(ActionSectionArray& array);
// Empties both tables writing only the records up to the one after the last in use: the
// records past it are all zero, as every clear and a fresh program leave them.
// ClearActionTables is this.
void ClearUsedActionRecords();
// Frees every section array and writes both tables whole (about 24 MB): for tests, which
// also fill records past the count by hand.
void ClearEveryActionRecord();

// The state of the action run loop.
struct ActionLoopRecord {
    int32_t currentAction;  // was CurrentAction: the action the run loop is running; -1 between runs
    int32_t currentThread;  // was CurrentActionThread: its thread; -1 between runs
    // was ActionTableGeneration: counts the emptyings of the action tables; a run that sees it
    // change (a command line of an action reloaded the actions or released the area) stops
    // touching what it held.
    uint32_t tableGeneration;
};
extern ActionLoopRecord ActionLoop;
