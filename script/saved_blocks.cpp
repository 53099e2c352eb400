/*
 * Writes and checks the scripting parts of a saved game, then puts them back and rebuilds the
 * group poses after a load. Each writer appends its fields in a fixed order, and the matching
 * reader takes the same fields in the same order from one ByteSource, so the blocks must be read
 * in the order they were written. Table lengths come from the clamp helpers below, evaluated
 * against the area loaded now. A file therefore reads back only into an area with the same counts.
 * No reader changes a table unless `apply` is true, and RestoreGroupPoses runs after the apply
 * pass has set the groups' stored positions and flags.
 */
#include "script/saved_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "script/action_run.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/group_motion_local.h"
#include "script/procedure_compiler.h"
#include "script/script_vars.h"
#include "script/trigger_blocks_local.h"
#include "world/world.h"

namespace {

// The group-flags bit that RestoreGroupPoses reads before moving a group and hands back to
// SetGroupLock afterwards.
constexpr uint32_t kGroupLockFlag = 0x20;

// Returns false as soon as one of the `count` floats is NaN or infinite; a count of 0 gives true.
bool Finite(const float* values, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

// Clamps only from above, so a negative count makes the loops that use it run zero times.
int32_t TriggerCount() { return Triggers.count < kTriggerCapacity ? Triggers.count : kTriggerCapacity; }
// Both the writer and the reader loop to this value, so the waypoint block has the same length on
// both sides whenever the area's count is the same.
int32_t WaypointCount() {
    return Waypoints.count < 0 ? 0 : Waypoints.count < kWaypointCapacity ? Waypoints.count : kWaypointCapacity;
}
// Clamped to 0..kShaderCapacity for the same reason as the waypoints.
int32_t ShaderCount() { return Shaders.count < 0 ? 0 : Shaders.count < kShaderCapacity ? Shaders.count : kShaderCapacity; }

// The area's numeric variables start after those defined at startup, and never below index 1. For
// example, with 40 startup variables and 100 in all, indices 40..99 are saved, which is 60 floats.
int32_t FirstAreaVar() { return StartupCounts.floatVars > 1 ? StartupCounts.floatVars : 1; }
// Never below FirstAreaVar, so a table no larger than the startup set gives an empty block rather
// than a negative length.
int32_t AreaVarEnd() {
    const int32_t end = ScriptFloatVars.count < kScriptFloatVarCapacity ? ScriptFloatVars.count : kScriptFloatVarCapacity;
    return end > FirstAreaVar() ? end : FirstAreaVar();
}

// A thread record from a file: every index names something of the loaded area, every float
// is finite; the names are cut to their fields.
bool ReadThread(ByteSource& in, ActionThread& thread) {
    // The raw record is taken whole, and each name is then cut at its last byte because the file's
    // bytes need not hold a terminator.
    if (!in.Take(&thread, sizeof thread)) return false;
    thread.groupName[kActionNameSize - 1] = '\0';
    thread.sectorName[kActionNameSize - 1] = '\0';
    thread.text[kThreadTextSize - 1] = '\0';
    // The state must lie in the range kThreadSleep..kThreadGoBack.
    if (thread.state < kThreadSleep || thread.state > kThreadGoBack) return false;
    // A sector of -1 means the thread is bound to no sector; any other value must index a loaded
    // sector.
    if (thread.sector < -1 || thread.sector >= SectorCount) return false;
    // With a sector, the group must lie in 0..groupCount and still fit the group slots.
    if (thread.sector >= 0 && (thread.group < 0 || thread.group > Sectors[thread.sector].groupCount ||
                               thread.group >= kSectorGroupSlots))
        return false;
    // Without a sector, only group 0 is accepted.
    if (thread.sector < 0 && thread.group != 0) return false;
    // Translation, rotation and points lie one after the other; the reserved bytes around
    // the exports are kept as they come.
    if (!Finite(&thread.translation.x, 3 + 9 + 3 * kActionPointSlots)) return false;
    // Each export slot holds nine floats, and all of them must be finite.
    if (!Finite(&thread.exports[0][0].x, 9 * kActionExportSlots)) return false;
    return Finite(thread.savedValues, kActionSavedVarSlots);
}

} // namespace

// Writes in the order ReadScriptFlagBlocks reads: one word per shader list, per procedure slot and
// per trigger, then the first kSavedWaypointBytes bytes of each waypoint.
void WriteScriptFlagBlocks(std::vector<uint8_t>& out) {
    for (int32_t s = 0; s < ShaderCount(); ++s) AppendU32(out, Shaders.records[s].flags);
    for (int32_t p = 0; p < kSavedProcedureFlags; ++p) AppendU32(out, Procedures.records[p].flags);
    for (int32_t t = 0; t < TriggerCount(); ++t) AppendU32(out, Triggers.records[t].locked);
    for (int32_t w = 0; w < WaypointCount(); ++w) AppendBytes(out, &Waypoints.records[w], kSavedWaypointBytes);
}

bool ReadScriptFlagBlocks(ByteSource& in, bool apply) {
    uint32_t word = 0;
    // Each word is first read into a local, so a block cut short returns false before that word is
    // stored.
    for (int32_t s = 0; s < ShaderCount(); ++s) {
        if (!in.U32(word)) return false;
        if (apply) Shaders.records[s].flags = word;
    }
    for (int32_t p = 0; p < kSavedProcedureFlags; ++p) {
        if (!in.U32(word)) return false;
        if (apply) Procedures.records[p].flags = word;
    }
    for (int32_t t = 0; t < TriggerCount(); ++t) {
        if (!in.U32(word)) return false;
        if (apply) Triggers.records[t].locked = word;
    }
    for (int32_t w = 0; w < WaypointCount(); ++w) {
        Waypoint waypoint;
        if (!in.Take(&waypoint, sizeof waypoint)) return false;
        // A waypoint whose position or size is not finite refuses the whole file.
        if (!std::isfinite(waypoint.position.x) || !std::isfinite(waypoint.position.y) ||
            !std::isfinite(waypoint.position.z) || !std::isfinite(waypoint.size))
            return false;
        waypoint.callName[sizeof waypoint.callName - 1] = '\0';
        waypoint.sectorName[kWaypointNameSize - 1] = '\0';
        waypoint.emitterName[kWaypointNameSize - 1] = '\0';
        // In the check pass the record is only validated; nothing is stored.
        if (!apply) continue;
        // The stored procedure number is this machine's only by chance: look it up again.
        waypoint.callProcedure = waypoint.callName[0] ? FindProcedure(waypoint.callName, 0) : 0;
        Waypoints.records[w] = waypoint;
    }
    return true;
}

void WriteActionBlocks(std::vector<uint8_t>& out, int32_t actions) {
    // Stops at the smallest of `actions`, the table's count and its capacity.
    for (int32_t a = 0; a < actions && a < Actions.count && a < kActionCapacity; ++a) {
        const Action& action = Actions.records[a];
        AppendI32(out, action.duration);
        AppendU32(out, action.flags);
        AppendI32(out, action.threadCount);
        // The whole thread array is written, whatever threadCount says, which is why the reader
        // always takes kActionThreadSlots records.
        AppendBytes(out, action.threads, sizeof action.threads);
    }
}

bool ReadActionBlocks(ByteSource& in, int32_t actions, bool apply) {
    // A negative count, or one above the loaded table or its capacity, refuses the file.
    if (actions < 0 || actions > Actions.count || actions > kActionCapacity) return false;
    for (int32_t a = 0; a < actions; ++a) {
        int32_t duration = 0, threadCount = 0;
        uint32_t flags = 0;
        if (!in.I32(duration) || !in.U32(flags) || !in.I32(threadCount)) return false;
        // A negative time limit, or a thread count outside 0..kActionThreadSlots, refuses the
        // file.
        if (duration < 0 || threadCount < 0 || threadCount > kActionThreadSlots) return false;
        Action& action = Actions.records[a];
        // All slots are read and checked even in the check pass, so the reader stays aligned with
        // the next action's fields.
        for (int t = 0; t < kActionThreadSlots; ++t) {
            ActionThread thread;
            if (!ReadThread(in, thread)) return false;
            if (apply) action.threads[t] = thread;
        }
        if (!apply) continue;
        action.duration = duration;
        action.flags = flags;
        action.threadCount = threadCount;
        // The current thread is not stored, so a loaded action starts again from thread 0.
        action.currentThread = 0;
    }
    return true;
}

void WriteAreaVarBlock(std::vector<uint8_t>& out) {
    // One float for each index from FirstAreaVar up to, but not including, AreaVarEnd.
    for (int32_t v = FirstAreaVar(); v < AreaVarEnd(); ++v) AppendF32(out, ScriptFloatVars.values[v]);
}

bool ReadAreaVarBlock(ByteSource& in, bool apply) {
    for (int32_t v = FirstAreaVar(); v < AreaVarEnd(); ++v) {
        float value = 0.0f;
        if (!in.F32(value)) return false;
        if (apply) ScriptFloatVars.values[v] = value;
    }
    return true;
}

void RestoreGroupPoses() {
    for (int32_t s = 0; s < SectorCount && s < kMaxSectors; ++s) {
        Sector& sector = Sectors[s];
        // The poses are applied to vertices at rest: whatever the groups did since the save
        // is undone from the rest copy first (a sector none of whose groups has moved yet
        // gets its copy now, so the saved poses still reach its vertices).
        if (sector.groupCount > 0) EnsureSectorRestCopy(sector);
        // Puts every vertex back at rest, so a group's saved transform is applied once rather than
        // on top of a later one.
        if (sector.restPositions && sector.positions && sector.vertexCount > 0)
            std::copy(sector.restPositions, sector.restPositions + sector.vertexCount, sector.positions);
        // Slot 0 is skipped; groups 1..groupCount are posed, bounded by kSectorGroupSlots.
        for (int32_t g = 1; g <= sector.groupCount && g < kSectorGroupSlots; ++g) {
            SectorGroup& group = sector.groups[g];
            // The lock bit is taken before the transform calls and applied again after the
            // vertices have moved.
            const bool locked = (group.flags & kGroupLockFlag) != 0;
            SetGroupTransform(group, group.position, group.matrix);
            TransformGroupVertices(sector, group);
            SetGroupLock(sector, g, locked);
        }
    }
    // Restore mode 1 lets the action run rebuild the poses of the moving groups from the restored
    // threads.
    RunActions(1, FrameTime);
}
