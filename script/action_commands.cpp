/*
 * Console commands that inspect and change script actions, their threads, triggers, procedures and
 * the characters' scripted game actions. RegisterActionCommands binds each command name to a
 * handler through the Command adapter, which passes on only the command's value. Each handler
 * lower-cases and splits that value with SplitArgument. It then picks actions by name or "all"
 * and, for threads, by "sector:group"; ForThreads makes that choice for stop, pause, rest and
 * continue. Every change to an action or thread is also passed to RecordActionEvent.
 */
#include "script/action_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "net/net.h"
#include "script/action_links.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/procedure_compiler.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

// A command's argument: the lower-cased text, its first word and, after the first blank,
// a sector and a group split at the first ":".
struct ActionArgument {
    char text[kCommandTextSize];
    char name[kCommandTextSize];
    char sector[kCommandTextSize];
    char group[kCommandTextSize];
    bool hasTarget;
};

// "Door1 Hall:Left" gives name "door1", sector "hall" and group "left". "door1 hall" leaves the
// group empty, and "door1 " with a trailing blank has no target.
void SplitArgument(const char* argument, ActionArgument& out) {
    CopyLower(out.text, sizeof out.text, argument);
    out.name[0] = out.sector[0] = out.group[0] = '\0';
    const char* blank = std::strchr(out.text, ' ');
    const size_t nameLength = blank ? static_cast<size_t>(blank - out.text) : std::strlen(out.text);
    std::memcpy(out.name, out.text, nameLength);
    out.name[nameLength] = '\0';
    out.hasTarget = blank && blank[1];
    if (!out.hasTarget) return;
    const char* target = blank + 1;
    const char* colon = std::strchr(target, ':');
    if (colon) {
        std::memcpy(out.sector, target, static_cast<size_t>(colon - target));
        out.sector[colon - target] = '\0';
        std::snprintf(out.group, sizeof out.group, "%s", colon + 1);
    } else {
        std::snprintf(out.sector, sizeof out.sector, "%s", target);
    }
}

bool IsAll(const char* name) { return std::strcmp(name, "all") == 0; }

int32_t FirstActionNamed(const char* name) {
    for (int32_t a = 0; a < Actions.count; ++a)
        if (std::strcmp(Actions.records[a].name, name) == 0) return a;
    return -1;
}

// The live thread on the argument's sector and group of the first action with the name that
// has one; prints the miss and gives false.
bool FindTargetThread(const ActionArgument& arg, int32_t& a, int32_t& t) {
    int32_t s = -1, g = 0;
    FindSectorGroup(arg.sector, arg.group, s, g);
    // Several actions may share a name; the first one with a thread on that sector and group wins.
    // On a miss, a is left at Actions.count.
    for (a = 0; a < Actions.count; ++a) {
        if (std::strcmp(Actions.records[a].name, arg.name) != 0) continue;
        t = FindActionThreadByGroup(a, s, g);
        if (t >= 0) return true;
    }
    const int32_t first = FirstActionNamed(arg.name);
    ConsolePrintf("Action thread not found: %s ('%s':'%s')", first >= 0 ? Actions.records[first].name : arg.name,
                  arg.sector, arg.group);
    return false;
}

// Applies `change` to the named thread (with a sector and group); without them hands the first
// action with the name, or every action with "all", to `changeAll`.
template <typename Change, typename ChangeAll>
void ForThreads(const char* argument, Change change, ChangeAll changeAll) {
    // A null argument is ignored; with "all", the check that the action exists is skipped.
    if (!argument) return;
    ActionArgument arg;
    SplitArgument(argument, arg);
    const bool all = IsAll(arg.name);
    if (!all && FirstActionNamed(arg.name) < 0) {
        ConsolePrintf("Action not found: %s", arg.text);
        return;
    }
    // With a target, change runs at most once, on the first matching thread found.
    if (arg.hasTarget) {
        int32_t a = -1, t = -1;
        if (FindTargetThread(arg, a, t)) change(a, t);
        return;
    }
    for (int32_t a = 0; a < Actions.count; ++a) {
        if (!all && std::strcmp(Actions.records[a].name, arg.name) != 0) continue;
        changeAll(a);
        // Without "all", only the first action with the name is handed on.
        if (!all) return;
    }
}

// The same with `change` applied to every live thread of each action, in index order.
template <typename Change>
void ForThreads(const char* argument, Change change) {
    ForThreads(argument, change, [&change](int32_t a) {
        for (int32_t t = 0; t < Actions.records[a].threadCount; ++t) change(a, t);
    });
}

void StopAllThreads(int32_t a) {
    Action& action = Actions.records[a];
    // Recorded from the highest index down, so that a replay, which removes one thread per
    // event and moves the later ones down, removes every one of them.
    for (int32_t t = action.threadCount - 1; t >= 0; --t) {
        action.threads[t].state = kThreadSleep;
        action.threads[t].timeMs = 0;
        RecordActionEvent(a, kActionEventRemove, t, -1);
    }
    action.threadCount = 0;
}

void SetActionLock(int32_t a, bool locked) {
    Action& action = Actions.records[a];
    if (locked) {
        action.flags |= kActionLocked;
        RecordActionEvent(a, kActionEventLock, 0, -1);
    } else {
        action.flags &= ~kActionLocked;
        RecordActionEvent(a, kActionEventUnlock, 0, -1);
    }
}

// Each listing line goes to the console, and with a newline added, to the log.
void PrintListLine(const std::string& line) {
    ConsolePrint(line.c_str());
    printlog((line + "\n").c_str());
}

// Entries three to a line.
struct EntryLines {
    std::string line;
    int count = 0;
    void Add(const char* entry) {
        line += entry;
        // Every third entry closes a line; the caller must call Flush after the last entry to
        // print a shorter final line.
        if (++count % 3 == 0) Flush();
    }
    void Flush() {
        if (!line.empty()) PrintListLine(line);
        line.clear();
    }
};

void SetTriggerLock(const char* argument, uint32_t locked) {
    if (!argument) return;
    ActionArgument arg;
    SplitArgument(argument, arg);
    // Triggers are matched on the whole lower-cased text, not the first word, and index 0 is
    // skipped. Only the first trigger with the name is changed, so reaching the loop's end without
    // "all" means no match.
    const bool all = IsAll(arg.text);
    for (int32_t i = 1; i < Triggers.count; ++i) {
        if (!all && std::strcmp(Triggers.records[i].name, arg.text) != 0) continue;
        Triggers.records[i].locked = locked;
        if (!all) return;
    }
    if (!all) ConsolePrintf("Trigger not found: %s", arg.text);
}

void SetProcedureLock(const char* argument, bool locked) {
    if (!argument) return;
    ActionArgument arg;
    SplitArgument(argument, arg);
    // Procedures use the same matching as triggers: the whole text, from index 1, first match
    // only.
    const bool all = IsAll(arg.text);
    for (int32_t i = 1; i < Procedures.count; ++i) {
        ScriptProcedure& procedure = Procedures.records[i];
        if (!all && std::strcmp(procedure.name, arg.text) != 0) continue;
        if (locked)
            procedure.flags |= kProcedureLocked;
        else
            procedure.flags &= ~kProcedureLocked;
        if (!all) return;
    }
    if (!all) ConsolePrint("Procedure not found.");
}

void StartFromConsole(const char* argument, bool goBack) {
    if (!argument) return;
    ActionArgument arg;
    SplitArgument(argument, arg);
    const bool all = IsAll(arg.name);
    bool found = false;
    for (int32_t a = 0; a < Actions.count; ++a) {
        Action& action = Actions.records[a];
        if (!all && std::strcmp(action.name, arg.name) != 0) continue;
        found = true;
        // Without a target, the action starts on the sector and group names of its thread 0; %.63s
        // cuts each name to 63 characters.
        char sector[kActionNameSize], group[kActionNameSize];
        std::snprintf(sector, sizeof sector, "%.63s", arg.hasTarget ? arg.sector : action.threads[0].sectorName);
        std::snprintf(group, sizeof group, "%.63s", arg.hasTarget ? arg.group : action.threads[0].groupName);
        // A negative result means no thread was started, and then nothing is recorded.
        const int32_t t = StartAction(a, sector, group);
        if (t >= 0) {
            RecordActionEvent(a, kActionEventStart, action.threads[t].sector, action.threads[t].group);
            if (goBack) {
                // "a.return" puts the new thread in the go-back state with its time at the
                // action's duration, and records that as a separate event.
                action.threads[t].state = kThreadGoBack;
                action.threads[t].timeMs = action.duration;
                RecordActionEvent(a, kActionEventReturn, t, -1);
            }
        }
        if (!all) break;
    }
    // The message quotes the argument as typed, not lower-cased.
    if (!found && !all) ConsolePrintf("Action not found: %s", argument);
}

// Adapts a one-argument handler to the console's two-argument form; the first argument is ignored.
template <void (*Handler)(const char*)>
void Command(const char*, const char* value) {
    Handler(value);
}
void CommandReload(const char*, const char*) { ReloadActions(); }

} // namespace

void RegisterActionCommands() {
    RegisterConsoleCommand("a.stop", Command<StopAction>);
    RegisterConsoleCommand("a.pause", Command<PauseAction>);
    RegisterConsoleCommand("a.rest", Command<RestAction>);
    RegisterConsoleCommand("a.continue", Command<ContinueAction>);
    RegisterConsoleCommand("a.lock", Command<LockAction>);
    RegisterConsoleCommand("a.unlock", Command<UnlockAction>);
    RegisterConsoleCommand("a.list", Command<ListActions>);
    RegisterConsoleCommand("a.start", Command<HandleActionStart>);
    RegisterConsoleCommand("a.return", Command<HandleActionReturn>);
    RegisterConsoleCommand("t.lock", Command<LockTrigger>);
    RegisterConsoleCommand("t.unlock", Command<UnlockTrigger>);
    RegisterConsoleCommand("t.list", Command<ListTriggers>);
    RegisterConsoleCommand("p.lock", Command<LockProcedure>);
    RegisterConsoleCommand("p.unlock", Command<UnlockProcedure>);
    RegisterConsoleCommand("g.list", Command<ListGameActions>);
    RegisterConsoleCommand("g.stop", Command<StopGameAction>);
    RegisterConsoleCommand("d.reloadactions", CommandReload);
}

// A single thread's removal is recorded only when RemoveActionThread succeeds; a whole action goes
// through StopAllThreads.
void StopAction(const char* argument) {
    ForThreads(
        argument,
        [](int32_t a, int32_t t) {
            if (RemoveActionThread(a, t)) RecordActionEvent(a, kActionEventRemove, t, -1);
        },
        StopAllThreads);
}

void PauseAction(const char* argument) {
    ForThreads(argument, [](int32_t a, int32_t t) {
        Actions.records[a].threads[t].flags |= kThreadPaused;
        RecordActionEvent(a, kActionEventPause, t, -1);
    });
}

void RestAction(const char* argument) {
    ForThreads(argument, [](int32_t a, int32_t t) {
        Actions.records[a].threads[t].flags |= kThreadResting;
        RecordActionEvent(a, kActionEventRest, t, -1);
    });
}

// Clears both the paused and the resting flag at once.
void ContinueAction(const char* argument) {
    ForThreads(argument, [](int32_t a, int32_t t) {
        Actions.records[a].threads[t].flags &= ~(kThreadPaused | kThreadResting);
        RecordActionEvent(a, kActionEventContinue, t, -1);
    });
}

// "a.lock" matches the action name before any ":sector:group"; "a.unlock" the whole text.
static void SetActionsLocked(const char* argument, bool lock, bool wholeText) {
    if (!argument) return;
    ActionArgument arg;
    SplitArgument(argument, arg);
    const char* name = wholeText ? arg.text : arg.name;
    const bool all = IsAll(name);
    for (int32_t a = 0; a < Actions.count; ++a) {
        if (!all && std::strcmp(Actions.records[a].name, name) != 0) continue;
        SetActionLock(a, lock);
        if (!all) return;
    }
    if (!all) ConsolePrintf("Action not found: %s", arg.text);
}

void LockAction(const char* argument) { SetActionsLocked(argument, true, false); }
void UnlockAction(const char* argument) { SetActionsLocked(argument, false, true); }

void ListActions(const char* argument) {
    char entry[160];
    ActionArgument arg;
    // A null argument lists the same way as an empty one.
    SplitArgument(argument ? argument : "", arg);
    // With no argument, thread 0 of every action is listed, three entries to a line.
    if (!arg.text[0]) {
        EntryLines lines;
        for (int32_t a = 0; a < Actions.count; ++a) {
            FormatActionThreadState(entry, sizeof entry, a, 0);
            lines.Add(entry);
        }
        lines.Flush();
        return;
    }
    // "active" lists threads going on or back that are neither paused nor a locked copy.
    if (std::strcmp(arg.text, "active") == 0) {
        EntryLines lines;
        for (int32_t a = 0; a < Actions.count; ++a) {
            const Action& action = Actions.records[a];
            for (int32_t t = 0; t < action.threadCount; ++t) {
                const ActionThread& thread = action.threads[t];
                if (thread.state != kThreadGoOn && thread.state != kThreadGoBack) continue;
                if (thread.flags & (kThreadPaused | kThreadLockedCopy)) continue;
                FormatActionThreadState(entry, sizeof entry, a, t);
                lines.Add(entry);
            }
        }
        lines.Flush();
        return;
    }
    char sectorName[kCommandTextSize], groupName[kCommandTextSize];
    SplitAtColon(arg.text, sectorName, sizeof sectorName, groupName, sizeof groupName);
    int32_t s = -1, g = 0;
    FindSectorGroup(sectorName, groupName, s, g);
    // s < 0 with g 0 means neither was found; otherwise only the sector, or only the group, is
    // missing.
    if (s < 0) {
        ConsolePrint(g == 0 ? "Sector & group not found, use [Sector]:[Group]" : "Sector not found, use [Sector]:[Group]");
        return;
    }
    if (g == 0) {
        ConsolePrint("Group not found, use [Sector]:[Group]");
        return;
    }
    // Every thread on that sector and group is printed on its own line.
    for (int32_t a = 0; a < Actions.count; ++a) {
        const Action& action = Actions.records[a];
        for (int32_t t = 0; t < action.threadCount; ++t) {
            if (action.threads[t].sector != s || action.threads[t].group != g) continue;
            FormatActionThreadState(entry, sizeof entry, a, t);
            PrintListLine(entry);
        }
    }
}

void LockTrigger(const char* argument) { SetTriggerLock(argument, 1); }
void UnlockTrigger(const char* argument) { SetTriggerLock(argument, 0); }

void ListTriggers(const char*) {
    char line[160];
    // Two triggers to a line, starting at index 1. The locked marker is padded so the second
    // column lines up, and snprintf's return value sets where the second entry begins.
    for (int32_t i = 1; i < Triggers.count; i += 2) {
        const Trigger& first = Triggers.records[i];
        int length = std::snprintf(line, sizeof line, "  %24s %s", first.name,
                                   first.locked ? "(Locked)            ." : "                    .");
        if (i + 1 < Triggers.count) {
            const Trigger& second = Triggers.records[i + 1];
            std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "  %24s %s", second.name,
                          second.locked ? "(Locked)" : "        ");
        }
        ConsolePrint(line);
    }
}

void LockProcedure(const char* argument) { SetProcedureLock(argument, true); }
void UnlockProcedure(const char* argument) { SetProcedureLock(argument, false); }

void ListGameActions(const char*) {
    for (int32_t c = 0; c < CharacterCount; ++c) {
        CharacterGameActionState state{};
        // Only characters whose game action state can be read and is scripted are listed; an
        // unknown game action index prints an empty name.
        if (!GetCharacterGameAction(c, state) || !state.scripted) continue;
        const char* name = state.gameAction >= 0 && state.gameAction < GameActionDefs.count
                               ? GameActionDefs.records[state.gameAction].name
                               : "";
        char message[128];
        std::snprintf(message, sizeof message, "%15s%s%d", name, ":", state.id);
        addmessage(message, kGreyMessageColour);
    }
}

void StopGameAction(const char* argument) {
    if (!argument) {
        addmessage("Use: g.stop <character id>", kGreyMessageColour);
        return;
    }
    // strtol reads the leading number; text without one gives id 0.
    const int32_t id = static_cast<int32_t>(std::strtol(argument, nullptr, 10));
    int32_t stopped = 0;
    bool seen = false;
    // Every character with the id is checked, not only the first.
    for (int32_t c = 0; c < CharacterCount; ++c) {
        CharacterGameActionState state{};
        if (!GetCharacterGameAction(c, state) || state.id != id) continue;
        seen = true;
        if (state.scripted) {
            ClearGameActionFlags(0, c);
            ++stopped;
        } else {
            PrintToHud("There is no gameplay action launched for some character with id %d", id);
        }
    }
    char message[96];
    // When characters were found but none was stopped, only the HUD lines above are shown.
    if (stopped > 0)
        std::snprintf(message, sizeof message, "Total stopped gameactions, %d", stopped);
    else if (!seen)
        std::snprintf(message, sizeof message, "Character not found, id: %d", id);
    else
        return;
    addmessage(message, kGreyMessageColour);
}

void HandleActionStart(const char* argument) { StartFromConsole(argument, false); }
void HandleActionReturn(const char* argument) { StartFromConsole(argument, true); }
