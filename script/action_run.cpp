/*
 * Steps every action thread one frame in three passes over all actions. The first pass advances
 * each thread's clock, ends, turns or loops a finished forward run, and puts its group back into
 * its base pose. The second pass runs only on a normal frame: it plays the sections at the
 * fraction the thread's time has reached, then moves the group's vertices, trigger, points and
 * export variables. The third pass carries objects on moved groups and keeps each group's pose for
 * the next frame. The passes share the group's visited flag, which the first pass clears and the
 * third sets, and ActionLoop's current action and thread, which are -1 once the loop ends.
 */
#include "script/action_interpreter_local.h"
#include "script/action_run.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "script/action_interpreter.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/group_motion_local.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"
#include "world/world.h"

namespace {

using namespace vec3;

// Group flags of the run loop: 8 marks a group already carried in this frame; 2 keeps what
// stands on the group from being carried.
constexpr uint32_t kGroupVisited = 0x8;
constexpr uint32_t kGroupNoCarry = 0x2;

bool InSector(const ActionThread& thread) { return thread.sector >= 0 && thread.sector < SectorCount; }
// Group 0 passes here, so Execute runs its lines without moving any geometry, while Carry asks for
// 1 or more.
bool ValidGroup(int32_t g) { return g >= 0 && g < kSectorGroupSlots; }

// Vertex indexes at or past the sector's vertex count are skipped; without both arrays nothing
// changes, not even the box.
void RestoreGroupVertices(Sector& sector, SectorGroup& group) {
    if (!sector.restPositions || !sector.positions) return;
    for (int32_t k = 0; k < group.vertexCount && group.vertices; ++k) {
        const uint16_t i = group.vertices[k];
        if (i < sector.vertexCount) sector.positions[i] = sector.restPositions[i];
    }
    CalcGroupBox(sector, group);
}

// Only kActionVActive threads wait, and only when the sector was last drawn more than a second
// before the frame began: a start of 5000 and a last draw at 3900 give 1100, so the thread waits.
// The 64-bit difference gives a later draw time a negative gap instead of wrapping.
bool SkippedUnseen(const ActionThread& thread, const Sector& sector, const FrameTimeRecord& time) {
    if (!(thread.flags & kActionVActive)) return false;
    return static_cast<int64_t>(time.frameStartMs) - static_cast<int64_t>(sector.lastDrawnMs) > 1000;
}

// The forward end of a thread at the start of a frame: turns back, loops or ends. True when
// the thread was removed (the slot now holds the next thread).
bool EndForwardRun(int32_t a, int32_t t, Sector& sector, SectorGroup& group) {
    Action& action = Actions.records[a];
    ActionThread& thread = action.threads[t];
    // The time stays at the duration; the clock then runs past it, and Execute mirrors that excess
    // to play backwards.
    if (thread.flags & kActionReverse) {
        thread.state = kThreadGoBack;
        return false;
    }
    // An "-idle" action's thread gains the idle bit that StartActionThread held back, so both
    // passes skip it from now on.
    if (thread.flags & kActionLooped) {
        thread.timeMs = 0;
        thread.flags |= action.flags & kActionIdle;
        return false;
    }
    thread.timeMs = action.duration;
    thread.state = kThreadDone;
    ThreadMotion motion;
    LoadThreadMotion(thread, motion);
    if (thread.flags & kActionReturn)
        ResetThreadGroup(&sector, group, thread.flags, thread.state, thread.timeMs, motion);
    // The group is left at its base pose plus the thread's motion, so the move outlasts the
    // thread.
    if (thread.flags & kActionNoReturn) {
        group.matrix = group.baseMatrix;
        group.position = group.basePosition;
        AddThreadMotionToGroup(motion, group);
        StepGroupMotion(group);
    }
    StoreThreadMotion(thread, motion);
    RemoveActionThread(a, t);
    RecordActionEvent(a, kActionEventRemove, t, -1);
    return true;
}

// With restore 1, resting threads and threads not yet going on are rebuilt too, but no clock moves
// and no thread ends; idle threads are passed over in both modes.
void ClockAndRestPose(int32_t a, int32_t restore, const FrameTimeRecord& time) {
    Action& action = Actions.records[a];
    for (int32_t t = 0; t < action.threadCount;) {
        ActionThread& thread = action.threads[t];
        ActionLoop.currentThread = t;
        if (!InSector(thread) || !ValidGroup(thread.group)) {
            ++t;
            continue;
        }
        if (((thread.flags & kThreadResting) && restore == 0) || (thread.flags & kActionIdle)) {
            ++t;
            continue;
        }
        if (restore == 0 && thread.state < kThreadGoOn) {
            ++t;
            continue;
        }
        Sector& sector = Sectors[thread.sector];
        SectorGroup& group = sector.groups[thread.group];
        EnsureSectorRestCopy(sector);
        group.flags &= ~kGroupVisited;
        // This is taken before the step, and also for threads that then wait as unseen.
        thread.frameStartMs = thread.timeMs;
        // A thread whose piece is out of sight stands still: no clock, no end, no pose.
        if (restore == 0 && SkippedUnseen(thread, sector, time)) {
            ++t;
            continue;
        }
        if (restore == 0) {
            // The end comes a frame after the time reaches the duration, so the full pose is shown
            // once: with a duration of 1000, a time of 980 and a 50 ms frame, the time is clamped
            // to 1000 below, and the next frame ends the thread.
            if (thread.state == kThreadGoOn && thread.timeMs == action.duration &&
                EndForwardRun(a, t, sector, group))
                continue;  // the slot holds the next thread
            // The sum saturates at INT32_MAX instead of overflowing.
            if (!(thread.flags & (kThreadPaused | kThreadHold)))
                thread.timeMs = static_cast<int32_t>(
                    std::min<int64_t>(static_cast<int64_t>(thread.timeMs) + time.ms, INT32_MAX));
            if (thread.state == kThreadGoOn && thread.timeMs > action.duration) thread.timeMs = action.duration;
        }
        thread.flags &= ~kThreadHold;
        // The pose is rebuilt from rest every frame, so the lines always start from the base pose
        // and the motion offset, never from last frame's result.
        RestoreGroupVertices(sector, group);
        group.matrix = group.baseMatrix;
        group.position = Add(group.basePosition, group.motionOffset);
        MultiplyMatrix3(group.matrix, group.motionRotation);
        Mat3SetIdentity(thread.rotation);
        thread.translation = {0.0f, 0.0f, 0.0f};
        if (restore == 0 && thread.state >= kThreadGoOn) {
            // The points start from the action's every frame, going back as well as forward,
            // so that moved points never pile up from frame to frame.
            const int32_t points = std::clamp(action.pointCount, 0, kActionPointSlots);
            const int32_t exports = std::clamp(action.exportCount, 0, kActionExportSlots);
            std::copy(action.points, action.points + points, thread.points);
            for (int32_t k = 0; k < exports; ++k)
                std::copy(action.exports[k], action.exports[k] + 3, thread.exports[k]);
        }
        ++t;
    }
}

// The fraction of a section the local time L has covered. A section without time has no
// extent: not begun until L passes its start, complete afterwards.
float SectionFraction(int32_t local, int32_t sectionMs) {
    if (sectionMs <= 0) return local > 0 ? 1.0f : -1.0f;
    // L counts from this section's start and is negative for a section not yet reached: for a 500
    // ms section, an L of 200 gives 0.4, 700 gives 1.0 and -300 gives -0.6.
    return static_cast<float>(std::min(local, sectionMs)) / static_cast<float>(sectionMs);
}

void ExportEntries(Action& action, const ActionThread& thread, const Sector& sector, const SectorGroup& group) {
    const int32_t exports = std::clamp(action.exportCount, 0, kActionExportSlots);
    for (int32_t k = 0; k < exports; ++k) {
        const int32_t v = action.exportVars[k];
        if (v == 0) continue;
        if (!ExportRangeValid(v)) {
            // One line, then the entry exports no more.
            printlogef("Action %s: export variable %d has no room for six values", action.name, v);
            action.exportVars[k] = 0;
            continue;
        }
        const Vec3& p = thread.exports[k][0];
        Mat3 m = group.matrix;
        // Without a moving group, the orientation comes from the entry's own points: at rest q - p
        // is (1000, 0, 0) and r - p is (0, 1000, 0), giving the rows (1,0,0), (0,1,0) and (0,0,1).
        if (thread.group <= 0) {
            const Vec3 d1 = Normalised(Sub(thread.exports[k][1], p));
            const Vec3 d2 = Normalised(Sub(thread.exports[k][2], p));
            const Vec3 n = Normalised(Cross(d1, d2));
            m = Mat3{{d1.x, d1.y, d1.z, d2.x, d2.y, d2.z, n.x, n.y, n.z}};
        }
        WriteExportVars(v, Add(p, sector.origin), m);
    }
}

// False when a command line of the pass emptied the action tables: the run then stops.
bool Execute(int32_t a, const FrameTimeRecord& time) {
    // This is compared after every section: a change means the tables were emptied, and this loop
    // must not touch them again.
    const uint32_t generation = ActionLoop.tableGeneration;
    Action& action = Actions.records[a];
    for (int32_t t = 0; t < action.threadCount; ++t) {
        action.currentThread = t;
        ActionLoop.currentThread = t;
        {
            const ActionThread& thread = action.threads[t];
            if (!InSector(thread) || !ValidGroup(thread.group)) continue;
            if (thread.flags & (kThreadResting | kActionIdle)) continue;
            if (thread.state < kThreadGoOn) continue;
            if (SkippedUnseen(thread, Sectors[thread.sector], time)) continue;
            // All threads share the lines, so they are rebound to this thread's saved values
            // before it runs.
            if (action.flags & kActionSaveVars) BindThreadVars(a, t);
            if (thread.state == kThreadGoBack && thread.timeMs >= 2 * static_cast<int64_t>(action.duration)) {
                ActionThread& ending = action.threads[t];
                ending.timeMs = 0;
                if (ending.flags & kActionLooped) {
                    ending.state = kThreadGoOn;
                    ending.flags |= action.flags & kActionIdle;
                } else {
                    Sector& sector = Sectors[ending.sector];
                    if (ending.flags & kActionNoReturn) {
                        ThreadMotion motion;
                        LoadThreadMotion(ending, motion);
                        AddThreadMotionToGroup(motion, sector.groups[ending.group]);
                    }
                    ending.state = kThreadSleep;
                    RemoveActionThread(a, t);
                    RecordActionEvent(a, kActionEventRemove, t, -1);
                    // The slot runs on as it now stands: the next thread, or the ended one's
                    // record at time 0, which leaves the group in its start pose.
                }
            }
        }
        // This is read again because a removal above shifts the next thread into this slot.
        ActionThread& thread = action.threads[t];
        if (!InSector(thread) || !ValidGroup(thread.group)) continue;
        Sector& sector = Sectors[thread.sector];
        SectorGroup& group = sector.groups[thread.group];
        const int32_t d = action.duration;
        int64_t local = thread.timeMs;
        // An example: a duration of 1000 and a time of 1300 give a local time of 700.
        if (local > d) local = 2 * static_cast<int64_t>(d) - local;
        EnsureSectorRestCopy(sector);
        RestoreGroupVertices(sector, group);
        sector.moved = sector.turned = 0;
        // Sections play in turn, each after the last: sections of 400 and 600 ms at a local time
        // of 700 get 1.0, then 300 / 600 = 0.5.
        for (int32_t s = 0; s < action.sections.count && action.sections.data; ++s) {
            ActionSection& section = action.sections.data[s];
            const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(local, INT32_MIN, INT32_MAX));
            const int32_t sectionMs = section.timeMs;
            ExecActionThread(sector, thread.group, section, SectionFraction(clamped, sectionMs), a + 1, time);
            if (ActionLoop.tableGeneration != generation) return false;
            local -= sectionMs;
        }
        if (thread.group > 0) {
            // The trigger's centre is its local centre turned by the group matrix, offset by the
            // group position and by the difference of the sector's two origins.
            if (group.trigger > 0 && group.trigger < kTriggerCapacity) {
                Trigger& trigger = Triggers.records[group.trigger];
                trigger.center = Add(Add(MulT(group.matrix, trigger.localCenter), group.position),
                                     Sub(sector.origin, sector.secondOrigin));
            }
            TransformGroupVertices(sector, group);
            RebuildGroupVertices(&sector, group);
            group.center = Add(MulT(group.matrix, group.localCenter), group.position);
            ThreadMotion motion;
            LoadThreadMotion(thread, motion);
            MotionThread mt{&action, thread.flags, &motion};
            TransformThreadPoints(mt, group.basePosition, group.baseMatrix, group.position, group.matrix, false);
            StoreThreadMotion(thread, motion);
        }
        ExportEntries(action, thread, sector, group);
    }
    return true;
}

// Through the visited flag, only the first thread to reach a group in a frame handles it. With
// restore 1 nothing is carried, but the previous pose still takes the current one, so the next
// frame carries only that frame's change.
void Carry(int32_t a, int32_t restore) {
    Action& action = Actions.records[a];
    for (int32_t t = 0; t < action.threadCount; ++t) {
        const ActionThread& thread = action.threads[t];
        ActionLoop.currentThread = t;
        if (!InSector(thread) || thread.group <= 0 || thread.group >= kSectorGroupSlots) continue;
        Sector& sector = Sectors[thread.sector];
        SectorGroup& group = sector.groups[thread.group];
        if (group.flags & kGroupVisited) continue;
        group.flags |= kGroupVisited;
        if (thread.carry && restore == 0 && !(group.flags & kGroupNoCarry)) {
            const GroupStep step{sector.origin, group.globalNumber, group.previousPosition,
                                 group.position, group.previousMatrix, group.matrix};
            CarryObjectsOnGroup(step);
        }
        group.previousMatrix = group.matrix;
        group.previousPosition = group.position;
    }
}

} // namespace

// With the debug switch set nothing runs. All clocks move before any lines run, and all lines run
// before anything is carried, so carrying sees every group's final pose.
void RunActions(int32_t restore, const FrameTimeRecord& time) {
    if (DebugVars.theMatrixHasYou) return;
    const int32_t count = std::clamp(Actions.count, 0, kActionCapacity);
    for (int32_t a = 0; a < count; ++a) {
        ActionLoop.currentAction = a;
        ClockAndRestPose(a, restore, time);
    }
    if (restore == 0) {
        for (int32_t a = 0; a < count; ++a) {
            ActionLoop.currentAction = a;
            // Emptied tables end the frame at once, skipping the carry pass.
            if (!Execute(a, time)) {
                ActionLoop.currentAction = ActionLoop.currentThread = -1;
                return;
            }
        }
    }
    for (int32_t a = 0; a < count; ++a) {
        ActionLoop.currentAction = a;
        Carry(a, restore);
    }
    ActionLoop.currentAction = ActionLoop.currentThread = -1;
}
