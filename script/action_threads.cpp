/*
 * Starts, removes, finds and describes action threads, and replays recorded action-control events
 * on them. The live threads fill slots 0 to threadCount - 1 of the action's fixed array. A start
 * takes the next slot, and a removal shifts the later threads down, so indexes change when an
 * earlier thread goes. A start also writes the current variable values into the action's shared
 * lines, keeps the thread's copy of the saved ones, and sets its carry flag before the slot counts
 * as live.
 */
#include "script/action_threads.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/action_compiler.h"
#include "script/action_threads_local.h"
#include "script/actions_local.h"
#include "script/script_vars.h"
#include "sim/sim.h"
#include "world/world.h"

ActionLoopRecord ActionLoop = {-1, -1, 0};

namespace {

// An index counts only when it is below both the table's count and its capacity.
bool ValidAction(int32_t a) { return a >= 0 && a < Actions.count && a < kActionCapacity; }

// "a.settime" in whole ms, kept inside the 32-bit range.
int32_t StartTimeMs() {
    const double ms = static_cast<double>(ActionStartTime) * 1000.0;
    // NaN gives 0, and large values saturate: 1.5 s gives 1500, while 3,000,000 s gives
    // 2147483647.
    if (!(ms == ms)) return 0;
    if (ms >= 2147483647.0) return 2147483647;
    if (ms <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(ms);
}

// Variable 0 and indexes past the table read as 0.
float FloatVarValue(int32_t index) {
    return index > 0 && index < kScriptFloatVarCapacity ? ScriptFloatVars.values[index] : 0.0f;
}

} // namespace

const char* ActionThreadStateWord(int32_t state) {
    static const char* const kWords[] = {"Sleep", "Done", "Go on", "Go back"};
    return state >= 0 && state <= kThreadGoBack ? kWords[state] : kWords[0];
}

int32_t StartActionThread(int32_t a, int32_t s, int32_t g) {
    if (!ValidAction(a)) return -1;
    Action& action = Actions.records[a];
    const int32_t n = action.threadCount;
    if (n >= kActionThreadSlots) {
        char message[128];
        std::snprintf(message, sizeof message, "Action has too many threads: %s", action.name);
        addmessage(message, kGreyMessageColour);
        return -1;
    }
    ActionThread& thread = action.threads[n];
    // These are written even when a locked action refuses the start, but the slot stays outside
    // threadCount.
    thread.sector = s;
    thread.group = g;
    if (action.flags & kActionLocked) return -1;
    thread.state = kThreadGoOn;
    thread.timeMs = StartTimeMs();
    // A thread of an "-idle" action runs its first loop: it gains the bit when it loops.
    thread.flags = action.flags & ~kActionIdle;
    Mat3Identity(thread.rotation);
    thread.translation = {0.0f, 0.0f, 0.0f};

    // The lines are shared by all threads: they take the variables' current values, and the
    // thread keeps its own copy of the saved ones.
    int32_t saved = 0;
    for (int32_t si = 0; si < action.sections.count; ++si) {
        ActionSection& section = action.sections.data[si];
        for (int32_t li = 0; li < section.lineCount; ++li) {
            ScriptInstruction& line = section.lines[li];
            // A set_basis line names the action's string variable and copies its text, cut to 63
            // characters, into the thread.
            if (line.opcode == kActOpSetBasis && line.varOperand[0] != 0 &&
                line.varOperand[0] < kScriptStringVarCapacity) {
                action.stringVar = line.varOperand[0];
                std::snprintf(thread.text, sizeof thread.text, "%.63s", ScriptStringVars.values[action.stringVar]);
            }
            // cache2 holds bits per operand, shifted by the operand's index: one negates the value
            // written into the line, and the other keeps the value, not negated, in the thread's
            // saved slots, in line order, up to 32.
            const uint32_t bits = static_cast<uint32_t>(line.cache2);
            for (int k = 0; k < 4; ++k) {
                if (line.varOperand[k] == 0) continue;
                const float value = FloatVarValue(line.varOperand[k]);
                line.operand[k] = (bits & (kActOperandNegated << k)) ? -value : value;
                if ((bits & (kActOperandSaved << k)) && saved < kActionSavedVarSlots)
                    thread.savedValues[saved++] = value;
            }
        }
    }
    // Carry and the saved variables are set up before the count grows, so the slot is complete
    // once it goes live.
    InitActionThreadCarry(a, n);
    ++action.threadCount;
    ActionStartTime = 0.0f;
    return n;
}

int32_t StartAction(int32_t a, const char* sectorName, const char* groupName) {
    if (!ValidAction(a)) return -1;
    Action& action = Actions.records[a];
    // An empty group name is allowed and gives group 0, but a non-empty one must resolve.
    if (!sectorName) sectorName = "";
    if (!groupName) groupName = "";
    int32_t sector = -1, group = 0;
    FindSectorGroup(sectorName, groupName, sector, group);
    // "void" skips both checks and the name copy, starting with whatever the lookup left.
    const bool isVoid = std::strcmp(sectorName, "void") == 0;
    if (!isVoid) {
        if (sector < 0) {
            ConsolePrintf("Action '%s' bad sector name '%s:%s'", action.name, sectorName, groupName);
            return -1;
        }
        if (groupName[0] && group == 0) {
            ConsolePrintf("Action '%s' bad group name '%s:%s'", action.name, sectorName, groupName);
            return -1;
        }
        if (action.threadCount < kActionThreadSlots) {
            ActionThread& slot = action.threads[action.threadCount];
            // The names may be slot 0's own defaults: copy through a buffer.
            char sectorCopy[kActionNameSize], groupCopy[kActionNameSize];
            std::snprintf(sectorCopy, sizeof sectorCopy, "%s", sectorName);
            std::snprintf(groupCopy, sizeof groupCopy, "%s", groupName);
            std::memcpy(slot.sectorName, sectorCopy, sizeof sectorCopy);
            std::memcpy(slot.groupName, groupCopy, sizeof groupCopy);
        }
    }
    return StartActionThread(a, sector, group);
}

int32_t RemoveActionThread(int32_t a, int32_t t) {
    if (!ValidAction(a)) return 0;
    Action& action = Actions.records[a];
    if (t < 0 || action.threadCount <= 0) return 0;
    if (t >= action.threadCount) {
        ConsolePrintf("Action not exist: %s", action.name);
        return 0;
    }
    // The order is kept: with 5 threads, removing thread 1 moves threads 2 to 4 into slots 1 to 3,
    // and the count becomes 4; the last slot keeps its old bytes.
    const int32_t later = action.threadCount - 1 - t;
    if (later > 0)
        std::memmove(&action.threads[t], &action.threads[t + 1], sizeof(ActionThread) * static_cast<size_t>(later));
    --action.threadCount;
    return 1;
}

int32_t FindActionThreadByGroup(int32_t a, int32_t s, int32_t g) {
    if (s < 0 || g < 1 || !ValidAction(a)) return -1;
    const Action& action = Actions.records[a];
    for (int32_t t = 0; t < action.threadCount; ++t)
        if (action.threads[t].sector == s && action.threads[t].group == g) return t;
    return -1;
}

// Actions sharing the name are searched in table order; the result is a thread index in the
// matching action, whose own index is not returned.
int32_t FindActionThread(const char* name, int32_t s, int32_t g) {
    if (s < 0 || g < 1 || !name) return -1;
    for (int32_t a = 0; a < Actions.count; ++a) {
        if (std::strcmp(Actions.records[a].name, name) != 0) continue;
        const int32_t t = FindActionThreadByGroup(a, s, g);
        if (t >= 0) return t;
    }
    return -1;
}

void InitActionThreadCarry(int32_t a, int32_t t) {
    if (!ValidAction(a) || t < 0 || t >= kActionThreadSlots) return;
    ActionThread& thread = Actions.records[a].threads[t];
    // The flag is set when any group face inside the sector's face table lacks bit 4; the saved
    // variables are bound in every case.
    thread.carry = 0;
    const int32_t s = thread.sector, g = thread.group;
    if (s >= 0 && s < SectorCount && g >= 1 && g < kSectorGroupSlots) {
        const Sector& sector = Sectors[s];
        const SectorGroup& group = sector.groups[g];
        for (int32_t i = 0; i < group.faceCount && group.faces && sector.faces; ++i) {
            const int32_t face = group.faces[i];
            if (face < sector.faceCount && (sector.faces[face].flags & 4) == 0) {
                thread.carry = 1;
                break;
            }
        }
    }
    BindThreadVars(a, t);
}

void ClearGameActionFlags(int32_t, int32_t character) { ClearCharacterGameAction(character); }

void FormatActionThreadState(char* buffer, size_t size, int32_t a, int32_t t) {
    if (!ValidAction(a) || t < 0 || t >= kActionThreadSlots) {
        // A bad index leaves an empty string when there is room for one.
        if (size) buffer[0] = '\0';
        return;
    }
    const Action& action = Actions.records[a];
    const ActionThread& thread = action.threads[t];
    std::snprintf(buffer, size, "  %16s (%s%s%s)", action.name, ActionThreadStateWord(thread.state),
                  (action.flags & kActionLocked) ? ", Locked" : "", (thread.flags & kThreadPaused) ? ", Paused" : "");
}

void ApplyActionEvent(int32_t a, int32_t code, int32_t b, int32_t c) {
    if (!ValidAction(a)) return;
    Action& action = Actions.records[a];
    // A start takes b and c as the sector and group, and a removal takes b as the thread; the
    // other events take b as a thread slot and check only that it is below 48.
    if (code == kActionEventStart) {
        StartActionThread(a, b, c);
        return;
    }
    if (code == kActionEventRemove) {
        RemoveActionThread(a, b);
        return;
    }
    if (b < 0 || b >= kActionThreadSlots) return;
    ActionThread& thread = action.threads[b];
    switch (code) {
    case kActionEventReturn:
        // As the live "a.return": the thread turns at the end and plays backwards.
        thread.state = kThreadGoBack;
        thread.timeMs = action.duration;
        break;
    case kActionEventPause: thread.flags |= kThreadPaused; break;
    case kActionEventContinue: thread.flags &= ~(kThreadPaused | kThreadResting); break;
    case kActionEventLock: thread.flags |= kThreadLockedCopy; break;
    case kActionEventUnlock: thread.flags &= ~kThreadLockedCopy; break;
    case kActionEventRest: thread.flags |= kThreadResting; break;
    default: break;
    }
}
