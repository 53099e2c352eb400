/*
 * Holds the trigger, switch and waypoint tables and parses the script blocks that fill them. The
 * "trigger" and "waypoint" console commands open a definition block on the record at the table's
 * current count. Each following line reaches ParseTriggerLine or ParseWaypointLine through
 * DefinitionBlock.record, and a word holding "}" closes the block; only then does the count
 * advance. Switch lines from any trigger go into the shared switch table, where an identical first
 * text makes triggers share one switch. GetWaypointView and SetWaypointView copy a waypoint's
 * fields to and from a flat array of seven floats.
 */
#include "script/trigger_blocks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "script/definition_blocks.h"
#include "script/engine_vars.h"
#include "script/script_vars.h"
#include "script/trigger_blocks_local.h"
#include "world/world.h"

TriggerTable Triggers;
SwitchTable Switches;
WaypointTable Waypoints;

namespace {

// Lower-cased, then one double quote removed at the end and one at the start.
void CopyCommand(char* out, size_t size, const char* text) {
    // Twice the command size, so the text is cut only once, by CopySpan to `size`, after the
    // quotes go; "Open Gate" in quotes becomes open gate, and quotes inside it stay.
    char line[kTriggerCommandSize * 2];
    CopyLower(line, sizeof line, text);
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '"') line[--length] = '\0';
    const char* begin = line[0] == '"' ? line + 1 : line;
    CopySpan(out, size, begin, begin + std::strlen(begin));
}

// The key word is ignored; the text after it names the trigger.
void CommandTrigger(const char*, const char* value) { BeginTriggerBlock(value); }
void CommandWaypoint(const char*, const char*) { BeginWaypointBlock(); }

void CloseWaypointBlock() {
    // BeginWaypointBlock opened the block on record Waypoints.count, so that is the record being
    // closed.
    Waypoint& waypoint = Waypoints.records[Waypoints.count];
    Vec3& p = waypoint.position;
    // Small x and z are cell numbers of the 512-unit terrain grid: the cell's middle.
    if (p.x < 512.0f) p.x = p.x * 512.0f + 256.0f;
    // Example: x = 3 gives 3 * 512 + 256 = 1792, while 600 is kept as world units; z works the
    // same way.
    if (p.z < 512.0f) p.z = p.z * 512.0f + 256.0f;
    // A height between 0 and 255 is a level of 64 units; about 0 means on the ground.
    if (p.y > 0.0f && p.y < 255.0f)
        p.y *= 64.0f;
    else if (std::fabs(p.y) < 1.0f)
        p.y = GetLandHeight(p.x, p.z);
    // By here a y of 2 has become 128 and a y of 0.5 the land height at the converted x and z,
    // which is why x and z are converted first.
    ++Waypoints.count;
    // State and the two runtime values start at 0 for every closed waypoint, whatever the slot
    // held before.
    waypoint.state = 0;
    waypoint.runtime[0] = waypoint.runtime[1] = 0;
    const int32_t gameMode = EngineVarIndexes.gameMode;
    // With the game-mode variable registered and above 0, every close empties the whole table, so
    // waypoints are kept only while that value is 0 or below.
    if (gameMode > 0 && ScriptFloatVars.values[gameMode] > 0.0f) Waypoints.count = 0;
    CloseDefinitionBlock();
}

} // namespace

void RegisterTriggerBlocks() {
    RegisterConsoleCommand("trigger", CommandTrigger);
    RegisterConsoleCommand("waypoint", CommandWaypoint);
    RegisterBlockParser(kBlockTrigger, ParseTriggerLine);
    RegisterBlockParser(kBlockWaypoint, ParseWaypointLine);
}

void ParseVec3(const char* text, float& x, float& y, float& z) {
    // Zeroed first, so a missing, short or unreadable text leaves the remaining values at 0: "10,
    // 20" gives 10, 20, 0 and "5 x 7" gives 5, 0, 0.
    x = y = z = 0.0f;
    if (!text) return;
    float* out[3] = {&x, &y, &z};
    const char* p = text;
    for (float* value : out) {
        while (*p == ' ' || *p == ',' || *p == '\t') ++p;
        if (!*p) return;
        char* end = nullptr;
        *value = std::strtof(p, &end);
        if (end == p) {
            *value = 0.0f;
            return;
        }
        // Texts such as inf or nan, which strtof does read, become 0, but reading goes on.
        if (!std::isfinite(*value)) *value = 0.0f;
        p = end;
    }
}

void SplitAtColon(const char* text, char* left, size_t leftSize, char* right, size_t rightSize) {
    // Only the first colon splits: "hall:torch:2" gives hall and torch:2. The text must not be
    // null.
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        CopySpan(left, leftSize, text, text + std::strlen(text));
        right[0] = '\0';
        return;
    }
    CopySpan(left, leftSize, text, colon);
    CopySpan(right, rightSize, colon + 1, colon + 1 + std::strlen(colon + 1));
}

void BeginTriggerBlock(const char* argument) {
    if (!argument) return;
    char text[kCommandTextSize];
    // Lower-casing first makes the name, sector and group lower case.
    CopyLower(text, sizeof text, argument);
    if (Triggers.count >= kTriggerCapacity) {
        RefuseDefinitionBlock("Too many triggers: %s", text);
        return;
    }
    // The whole record is cleared: nothing of an earlier trigger in this slot survives.
    Trigger& trigger = Triggers.records[Triggers.count];
    std::memset(&trigger, 0, sizeof trigger);
    // After the clear, -1 marks no switch, no action, no sector and no thread sector; group,
    // thread group and authMask stay 0, meaning none or anybody.
    trigger.switchIndex = -1;
    trigger.action = -1;
    trigger.sector = -1;
    trigger.threadSector = -1;
    const char* end = text;
    while (*end && *end != '(' && *end != ' ') ++end;
    // The name ends at the first "(" or blank: "door1(hall:gate)" gives name door1, sector hall
    // and group gate.
    CopySpan(trigger.name, sizeof trigger.name, text, end);
    if (const char* paren = std::strchr(text, '(')) {
        const char* close = std::strchr(paren + 1, ')');
        // Without a ")" the rest of the text counts as inside; a colon after ")" is not used, and
        // with no colon everything inside goes into the sector name.
        if (!close) close = paren + 1 + std::strlen(paren + 1);
        const char* colon = std::strchr(paren + 1, ':');
        if (colon && colon < close) {
            CopySpan(trigger.sectorName, sizeof trigger.sectorName, paren + 1, colon);
            CopySpan(trigger.groupName, sizeof trigger.groupName, colon + 1, close);
        } else {
            CopySpan(trigger.sectorName, sizeof trigger.sectorName, paren + 1, close);
        }
    }
    // The record becomes a trigger only when the "}" line advances Triggers.count; until then it
    // lies past the last trigger.
    OpenDefinitionBlock(kBlockTrigger, Triggers.count);
}

void ParseTriggerLine(const char* word, const char* rest) {
    Trigger& trigger = Triggers.records[DefinitionBlock.record];
    if (!rest) rest = "";
    // Any word holding "}" closes the block; a trigger given no act_by_ word is activated by
    // touch.
    if (std::strchr(word, '}')) {
        if ((trigger.flags & (kTriggerByTouch | kTriggerByShot | kTriggerByChar | kTriggerByUse)) == 0)
            trigger.flags |= kTriggerByTouch;
        ++Triggers.count;
        CloseDefinitionBlock();
        return;
    }
    struct FlagKey {
        const char* word;
        uint32_t bit;
    };
    static constexpr FlagKey kFlagKeys[] = {
        {"act_by_touch", kTriggerByTouch}, {"act_by_shot", kTriggerByShot}, {"act_by_char", kTriggerByChar},
        {"act_by_use", kTriggerByUse},     {"auto_lock", kTriggerAutoLock}, {"static", kTriggerStatic},
    };
    // Flag words are matched apart from the keys below and take no value; repeating one changes
    // nothing.
    for (const FlagKey& key : kFlagKeys)
        if (std::strcmp(word, key.word) == 0) trigger.flags |= key.bit;

    if (std::strcmp(word, "action") == 0) {
        // Lower-cased but, unlike the command lines, with its quotes kept.
        CopyLower(trigger.actionText, sizeof trigger.actionText, rest);
    } else if (std::strcmp(word, "command") == 0) {
        CopyCommand(trigger.command, sizeof trigger.command, rest);
    } else if (std::strcmp(word, "command_off") == 0) {
        CopyCommand(trigger.commandOff, sizeof trigger.commandOff, rest);
    } else if (std::strcmp(word, "command_auto") == 0) {
        CopyCommand(trigger.commandAuto, sizeof trigger.commandAuto, rest);
    } else if (std::strcmp(word, "command_nonauto") == 0) {
        CopyCommand(trigger.commandNonAuto, sizeof trigger.commandNonAuto, rest);
    } else if (std::strcmp(word, "switch") == 0) {
        char text[kTriggerCommandSize];
        CopyCommand(text, sizeof text, rest);
        // The trigger's first switch line finds or makes a switch; a later one, with switchIndex
        // already set, becomes that switch's second command, and a third replaces the second.
        AddSwitchCommand(text, trigger.switchIndex);
    } else if (std::strcmp(word, "direction") == 0) {
        ParseVec3(rest, trigger.direction.x, trigger.direction.y, trigger.direction.z);
    } else if (std::strcmp(word, "center") == 0) {
        ParseVec3(rest, trigger.center.x, trigger.center.y, trigger.center.z);
        // localCenter starts as the same point; center, box_size and radius each mark the trigger
        // as a volume.
        trigger.localCenter = trigger.center;
        trigger.flags |= kTriggerVolume;
    } else if (std::strcmp(word, "box_size") == 0) {
        ParseVec3(rest, trigger.boxSize.x, trigger.boxSize.y, trigger.boxSize.z);
        trigger.flags |= kTriggerVolume;
    } else if (std::strcmp(word, "radius") == 0) {
        trigger.radius = ReadLeadingFloat(rest);
        trigger.flags |= kTriggerVolume;
    } else if (std::strcmp(word, "autorize") == 0) {
        // Taken modulo 32 the mathematical way: 0 gives bit 31, 33 bit 0.
        const int64_t n = std::strtoll(rest, nullptr, 10);
        // 1 gives mask 1 and 5 gives mask 16; a missing number reads as 0.
        trigger.authMask = 1u << static_cast<uint32_t>((n - 1) & 31);
    }
}

void AddSwitchCommand(const char* text, int32_t& switchIndex) {
    // Checked before the search, so with a full table even a text that matches an existing switch
    // halts.
    if (Switches.count >= kSwitchCapacity) {
        AbnormalHalt("Too much swich triggers");
        return;
    }
    if (switchIndex < 0) {
        for (int32_t i = 0; i < Switches.count; ++i) {
            // Only first texts are compared, exactly; CopyCommand has lower-cased them, so
            // triggers naming the same first line share one switch.
            if (std::strcmp(Switches.records[i].first, text) == 0) {
                switchIndex = i;
                return;
            }
        }
        switchIndex = Switches.count++;
    }
    Switch& entry = Switches.records[switchIndex];
    // A new record's first text is empty because the table is zeroed when cleared, so its first
    // command goes there.
    if (entry.first[0] == '\0')
        std::snprintf(entry.first, sizeof entry.first, "%s", text);
    else
        std::snprintf(entry.second, sizeof entry.second, "%s", text);
    // Every added text sets the switch to run its first line next.
    entry.toggle = 0;
}

void BeginWaypointBlock() {
    if (Waypoints.count >= kWaypointCapacity) {
        RefuseDefinitionBlock("Too many waypoints%s", "");
        return;
    }
    // As with triggers, the record counts only once CloseWaypointBlock advances Waypoints.count;
    // fields the block leaves out keep the slot's earlier values.
    OpenDefinitionBlock(kBlockWaypoint, Waypoints.count);
}

void ParseWaypointLine(const char* word, const char* rest) {
    Waypoint& waypoint = Waypoints.records[DefinitionBlock.record];
    if (!rest) rest = "";
    // Keys are found as parts of the word; a word holding several applies each.
    if (std::strstr(word, "call")) CopyLower(waypoint.callName, sizeof waypoint.callName, rest);
    if (std::strstr(word, "size")) waypoint.size = ReadLeadingFloat(rest);
    // A word such as "emitter_pos" applies both keys in this order, so the emitter text decides
    // the sector and emitter names.
    if (std::strstr(word, "pos")) {
        waypoint.sectorName[0] = waypoint.emitterName[0] = '\0';
        ParseVec3(rest, waypoint.position.x, waypoint.position.y, waypoint.position.z);
    }
    if (std::strstr(word, "emitter")) {
        waypoint.sectorName[0] = waypoint.emitterName[0] = '\0';
        SplitAtColon(rest, waypoint.sectorName, sizeof waypoint.sectorName, waypoint.emitterName,
                     sizeof waypoint.emitterName);
    }
    // Keys in the same word as the "}" are applied before the block closes.
    if (std::strchr(word, '}')) CloseWaypointBlock();
}

void ClearTriggersAndSwitches() {
    std::memset(&Switches, 0, sizeof Switches);
    // Record 0 is never a trigger, so 1 is the empty count.
    Triggers.count = 1;
    Waypoints.count = 0;
}

bool GetWaypointView(int32_t waypoint, float* view) {
    if (waypoint < 0 || waypoint >= Waypoints.count || waypoint >= kWaypointCapacity) return false;
    const Waypoint& w = Waypoints.records[waypoint];
    // State and the runtime values are integers carried as floats, exact only up to 16777216 in
    // size.
    view[0] = static_cast<float>(w.state);
    view[1] = w.position.x;
    view[2] = w.position.y;
    view[3] = w.position.z;
    view[4] = w.size;
    view[5] = static_cast<float>(w.runtime[0]);
    view[6] = static_cast<float>(w.runtime[1]);
    return true;
}

bool SetWaypointView(int32_t waypoint, const float* view) {
    if (waypoint < 0 || waypoint >= Waypoints.count || waypoint >= kWaypointCapacity) return false;
    Waypoint& w = Waypoints.records[waypoint];
    w.state = TruncToInt(view[0]);
    // The position is stored as given, in world units: the cell and level conversion of
    // CloseWaypointBlock is not applied.
    w.position = Vec3{view[1], view[2], view[3]};
    w.size = view[4];
    w.runtime[0] = TruncToInt(view[5]);
    w.runtime[1] = TruncToInt(view[6]);
    return true;
}
