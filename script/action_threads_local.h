// Action threads: starting and removing them, finding them, the action-control event codes
// the thread operations record, and the binding of a thread's saved variables. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/action_threads.h"

// Action-control event codes (kind 7).
constexpr int32_t kActionEventStart = 1;
constexpr int32_t kActionEventRemove = 2;
constexpr int32_t kActionEventReturn = 3;
constexpr int32_t kActionEventPause = 4;
constexpr int32_t kActionEventContinue = 5;
constexpr int32_t kActionEventLock = 6;
constexpr int32_t kActionEventUnlock = 7;
constexpr int32_t kActionEventRest = 8;

// Starts a thread of action `a` on sector `s` and group `g` (from 1) in the next free slot:
// the thread index, or -1 when the action has 48 threads (HUD message) or is locked. The
// thread starts "a.settime" seconds in; every start sets "a.settime" back to 0.
int32_t StartActionThread(int32_t a, int32_t s, int32_t g);
// Resolves the names (lenient lookup) and starts a thread; "void" starts one on no sector.
// Bad names are printed on the console and give -1.
int32_t StartAction(int32_t a, const char* sectorName, const char* groupName);
// Removes thread t, moving the later threads down: 1 when removed, else 0 (a thread index
// at or past the count prints "Action not exist: %s").
int32_t RemoveActionThread(int32_t a, int32_t t);
// The live thread on that sector and group of the first action named `name` that has one,
// or -1 (at once when s < 0 or g < 1).
int32_t FindActionThread(const char* name, int32_t s, int32_t g);
int32_t FindActionThreadByGroup(int32_t a, int32_t s, int32_t g);
// Sets the thread's carry flag from its group's faces and binds its saved variables.
void InitActionThreadCarry(int32_t a, int32_t t);
// Takes the character's game action away (its scripted bit and its action and command words).
void ClearGameActionFlags(int32_t ignored, int32_t character);
// One "a.list" entry: "  %16s (" name, the state word, ", Locked", ", Paused", ")".
void FormatActionThreadState(char* buffer, size_t size, int32_t a, int32_t t);
// The state word of a thread state ("Sleep", "Done", "Go on", "Go back").
const char* ActionThreadStateWord(int32_t state);

// Writes a thread's saved variable values into the action's lines and recomputes the
// section times and the duration.
void BindThreadVars(int32_t a, int32_t t);
