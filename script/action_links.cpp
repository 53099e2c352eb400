/*
 * Links compiled actions and triggers to the world once an action configuration has been read.
 * ReloadActions clears the action tables and switches, restarts the trigger count at 1, runs the
 * area's scripts\action.cfg and then calls Link_Actions. Link_Actions resolves each action's first
 * thread to a sector group, puts every thread to sleep with the action's flags, prepares the
 * lines' point and export slots, starts actions flagged as started, and finally links each
 * trigger. LinkTrigger binds a trigger to its group, works out its world centre and finds the
 * action it fires.
 */
#include "world/world.h"
#include "script/action_links_local.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/action_compiler.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/script_vars.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"

namespace {

// The numeric variable of the "enum_exports" name with `number` inserted before the first
// "." (or appended), 0 when there is none.
int32_t EnumExportVar(const char* text, int32_t number) {
    // The buffer is four variable names long and snprintf cuts anything longer; for example,
    // "pos.x" with 3 gives "pos3.x" and "pos" with 3 gives "pos3".
    char name[kScriptVarNameSize * 4];
    if (const char* dot = std::strchr(text, '.'))
        std::snprintf(name, sizeof name, "%.*s%d.%s", static_cast<int>(dot - text), text, number, dot + 1);
    else
        std::snprintf(name, sizeof name, "%s%d", text, number);
    return GetVarIndex(name);
}

void LinkTrigger(int32_t index) {
    Trigger& trigger = Triggers.records[index];
    if (trigger.groupName[0]) {
        ResolveSectorGroup(trigger.sectorName, trigger.groupName, trigger.sector, trigger.group);
        // Group 0 means no group, so only groups 1 to kSectorGroupSlots − 1 are bound.
        if (trigger.sector >= 0 && trigger.sector < SectorCount && trigger.group > 0 &&
            trigger.group < kSectorGroupSlots) {
            const Sector& sector = Sectors[trigger.sector];
            SectorGroup& group = Sectors[trigger.sector].groups[trigger.group];
            // Static triggers keep their centre but are never registered on the group; the global
            // group gets the trigger only when its number is in range.
            if (!(trigger.flags & kTriggerStatic)) {
                group.trigger = index;
                if (group.globalNumber > 0 && group.globalNumber < kGGroupSlots)
                    GGroups.groups[group.globalNumber].trigger = index;
            }
            // Centre = Mᵀ·local centre + the group's position + (origin − second origin).
            const float* m = group.matrix.m;
            const Vec3& c = trigger.localCenter;
            // The matrix is read by columns. With an identity matrix, local centre (1,2,3), group
            // position (10,0,0) and equal origins, the centre is (11,2,3).
            trigger.center.x = m[0] * c.x + m[3] * c.y + m[6] * c.z + group.position.x +
                               (sector.origin.x - sector.secondOrigin.x);
            trigger.center.y = m[1] * c.x + m[4] * c.y + m[7] * c.z + group.position.y +
                               (sector.origin.y - sector.secondOrigin.y);
            trigger.center.z = m[2] * c.x + m[5] * c.y + m[8] * c.z + group.position.z +
                               (sector.origin.z - sector.secondOrigin.z);
        }
    } else {
        // Without a group name, only the sector is looked up, and group 0 marks that there is no
        // group.
        trigger.sector = -1;
        trigger.group = 0;
        FindSector(trigger.sectorName, trigger.sector);
    }

    // These defaults stay in place on every early return below, so a trigger with no usable action
    // text has action −1 and no thread target.
    trigger.action = -1;
    trigger.threadSector = -1;
    trigger.threadGroup = 0;
    // Empty action text means the action bound to the trigger's own sector and group.
    if (trigger.actionText[0] == '\0') {
        trigger.action = FindActionByGroup(trigger.sector, trigger.group);
        return;
    }
    if (std::strcmp(trigger.actionText, "none") == 0) return;
    char name[kTriggerNameSize], sectorName[kTriggerNameSize] = "", groupName[kTriggerNameSize] = "";
    // The text has the form "name sector:group", and the action name ends at the first blank.
    const char* blank = std::strchr(trigger.actionText, ' ');
    const size_t nameLength = blank ? static_cast<size_t>(blank - trigger.actionText) : std::strlen(trigger.actionText);
    std::memcpy(name, trigger.actionText, nameLength);
    name[nameLength] = '\0';
    if (blank) SplitAtColon(blank + 1, sectorName, sizeof sectorName, groupName, sizeof groupName);
    // Both parts are required; otherwise the action stays −1.
    if (!sectorName[0] || !groupName[0]) return;
    ResolveSectorGroup(sectorName, groupName, trigger.threadSector, trigger.threadGroup);
    trigger.action = FindAction(name);
}

} // namespace

// Resets and recomputes the action's duration (the sum of its section times), points and exports.
// Lines are walked in order, so a "loop" and an "enum_start" earlier in a section feed a later
// "enum_exports". Loops and numbering restart in each section, while the point and export counts
// run on across sections.
void PrepareActionCommands(int32_t a) {
    if (a < 0 || a >= Actions.count) return;
    Action& action = Actions.records[a];
    action.pointCount = 0;
    action.exportCount = 0;
    action.duration = 0;
    for (int32_t s = 0; s < action.sections.count; ++s) action.duration += action.sections.data[s].timeMs;
    for (int32_t s = 0; s < action.sections.count; ++s) {
        ActionSection& section = action.sections.data[s];
        int32_t loops = 0, numbering = 0;
        for (int32_t l = 0; l < section.lineCount; ++l) {
            ScriptInstruction& line = section.lines[l];
            switch (line.opcode) {
            case kActOpLoop: loops = TruncToInt(line.operand[0]); break;
            case kActOpEnumStart: numbering = TruncToInt(line.operand[0]); break;
            case kActOpVectorR:
                if (action.pointCount >= kActionPointSlots) {
                    AbnormalHalt("Too many 'vectorr' commands.");
                    return;
                }
                // The line keeps its slot index in cache, so running the line reaches its point
                // directly.
                line.cache = action.pointCount;
                action.points[action.pointCount++] = {line.operand[0], line.operand[1], line.operand[2]};
                break;
            case kActOpCenter: {
                if (action.exportCount >= kActionExportSlots) {
                    AbnormalHalt("Too many 'center' commands.");
                    return;
                }
                line.cache = action.exportCount;
                Vec3* entry = action.exports[action.exportCount++];
                entry[0] = {line.operand[0], line.operand[1], line.operand[2]};
                // The second and third entries lie 1000 units along x and along y from the centre;
                // for example, centre (5,0,0) gives (1005,0,0) and (5,1000,0).
                entry[1] = {entry[0].x + 1000.0f, entry[0].y, entry[0].z};
                entry[2] = {entry[0].x, entry[0].y + 1000.0f, entry[0].z};
                break;
            }
            case kActOpExport:
                // The variable belongs to the most recent "center"; an "export" that comes before
                // any "center" is ignored.
                if (action.exportCount > 0) action.exportVars[action.exportCount - 1] = GetVarIndex(LineText(line));
                break;
            case kActOpEnumExports:
                // Earlier export slots are dropped. With loop 3, enum_start 2 and "p.x", the slots
                // hold p2.x, p3.x and p4.x.
                action.exportCount = 0;
                for (int32_t j = 0; j < loops; ++j) {
                    if (action.exportCount >= kEnumExportLimit) {
                        AbnormalHalt("Too many enumexport iterations.");
                        return;
                    }
                    action.exportVars[action.exportCount++] = EnumExportVar(LineText(line), numbering + j);
                }
                break;
            default: break;
            }
        }
    }
}

void Link_Actions() {
    for (int32_t a = 0; a < Actions.count; ++a) {
        Action& action = Actions.records[a];
        ActionThread& first = action.threads[0];
        // Only the first thread is resolved by name here.
        FindSectorGroup(first.sectorName, first.groupName, first.sector, first.group);
        for (ActionThread& thread : action.threads) {
            thread.state = kThreadSleep;
            thread.flags = action.flags;
        }
        PrepareActionCommands(a);
        if (action.flags & kActionStarted) {
            char sectorName[kActionNameSize], groupName[kActionNameSize];
            std::memcpy(sectorName, first.sectorName, sizeof sectorName);
            std::memcpy(groupName, first.groupName, sizeof groupName);
            StartAction(a, sectorName, groupName);
        }
    }
    // Bounded by both the count and the capacity; record 0 is linked as well.
    for (int32_t i = 0; i < Triggers.count && i < kTriggerCapacity; ++i) LinkTrigger(i);
}

void ReloadActions() {
    ClearActionTables();
    std::memset(&Switches, 0, sizeof Switches);
    Triggers.count = 1;
    char path[kAreaFolderSize + 32];
    // The file path is the current area folder followed by scripts\action.cfg.
    std::snprintf(path, sizeof path, "%sscripts\\action.cfg", CurrentAreaFolder);
    ExecuteCfgFile(path);
    Link_Actions();
}
