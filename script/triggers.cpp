#include "script/triggers.h"

#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "script/action_threads.h"
#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/actions_local.h"
#include "script/engine_vars.h"
#include "script/procedure_runner.h"
#include "script/trigger_blocks_local.h"
#include "sim/sim.h"
#include "world/world.h"

uint32_t TriggerActivatorAuth = 0;

namespace {

constexpr uint32_t kActivationBits = kTriggerByTouch | kTriggerByShot | kTriggerByChar | kTriggerByUse;
// Touch tolerances in world units: around a sphere or the sides of a box, and above and
// below a box. Bodies are tested at a point this far above their feet.
constexpr float kTouchReach = 48.0f;
constexpr float kTouchHeightReach = 100.0f;
constexpr float kBodyTestHeight = 80.0f;
constexpr float kDefaultUseRadius = 80.0f;
// Character AI states that touch no trigger.
constexpr int32_t kAiStateFree = 0;
constexpr int32_t kAiStateInert = 2;

// The frame a trigger's centre is given in. A trigger that names no known sector has its
// centre in world units.
Vec3 TriggerFrameOrigin(const Trigger& trigger) {
    if (trigger.sector < 0 || trigger.sector >= SectorCount) return {0.0f, 0.0f, 0.0f};
    return Sectors[trigger.sector].secondOrigin;
}

bool IsInsideTrigger(const Trigger& trigger, float x, float y, float z) {
    const Vec3 origin = TriggerFrameOrigin(trigger);
    const float dx = x - origin.x - trigger.center.x;
    const float dy = y - origin.y - trigger.center.y;
    const float dz = z - origin.z - trigger.center.z;
    if (trigger.radius > 0.0f) return Length3(dx, dy, dz) < trigger.radius + kTouchReach;
    return std::fabs(dx) < trigger.boxSize.x / 2.0f + kTouchReach &&
           std::fabs(dy) < trigger.boxSize.y / 2.0f + kTouchHeightReach &&
           std::fabs(dz) < trigger.boxSize.z / 2.0f + kTouchReach;
}

void RunCommandLine(const char* line) {
    if (line[0]) ExecuteCommandLine(line, 0);
}

void FireTrigger(Trigger& trigger) {
    if (trigger.flags & kTriggerAutoLock) trigger.locked = 1;
    RunCommandLine(trigger.command);
    trigger.firedThisFrame = 1;
}

// Where the trigger's action has to be idle before the trigger fires again: the linked thread
// target, or, for an action found on the trigger's own group, that group.
void ThreadTarget(const Trigger& trigger, int32_t& sector, int32_t& group) {
    sector = trigger.threadSector;
    group = trigger.threadGroup;
    if ((sector < 0 || group < 1) && trigger.actionText[0] == '\0') {
        sector = trigger.sector;
        group = trigger.group;
    }
}

// An activation that passed the checks: fire, or run the way back of an action that has
// ended, or wait while the action still runs.
void ActivateTrigger(Trigger& trigger) {
    const int32_t a = trigger.action;
    if (a < 0 || a >= Actions.count) {
        FireTrigger(trigger);
        return;
    }
    // Slot 0 keeps the last thread's final state after the thread was removed.
    ActionThread& slot0 = Actions.records[a].threads[0];
    if (slot0.state == kThreadDone && trigger.commandOff[0]) {
        slot0.state = kThreadGoBack;
        RunCommandLine(trigger.commandOff);
        return;
    }
    int32_t sector = 0, group = 0;
    ThreadTarget(trigger, sector, group);
    if (sector < 0 || group < 1 || FindActionThreadByGroup(a, sector, group) < 0) FireTrigger(trigger);
}

void ConsumeTriggerState(Trigger& trigger) {
    trigger.firedLastFrame = trigger.firedThisFrame;
    trigger.firedThisFrame = 0;
    const uint32_t s = trigger.state;
    if (s == 0) return;
    if (trigger.locked) {
        trigger.state = 0;
        return;
    }
    if ((trigger.flags & kTriggerByUse) && !(s & kTriggerByUse)) {
        // Waits for its use. A refused touch is not kept: the user's own authorisation
        // decides when the use arrives.
        trigger.state &= ~kTriggerRefused;
        return;
    }
    if (s & kTriggerRefused) {
        RunCommandLine(trigger.commandNonAuto);
        trigger.state = 0;
        return;
    }
    if ((s & trigger.flags & kActivationBits) == 0) {
        trigger.state = 0;
        return;
    }
    if (trigger.authMask && (s & kTriggerByTouch) && trigger.commandAuto[0]) RunCommandLine(trigger.commandAuto);
    trigger.state = 0;
    ActivateTrigger(trigger);
}

void RunSwitch(Switch& entry) {
    char line[kTriggerCommandSize];
    std::memcpy(line, entry.toggle == 0 ? entry.first : entry.second, sizeof line);
    line[sizeof line - 1] = '\0';
    entry.toggle = entry.toggle == 0 ? 1 : 0;
    RunCommandLine(line);
}

// A trigger left in the sense of its direction passes the switch on to the other side
// without toggling it again; left the way it was entered, it toggles back.
void UpdateSwitch(int32_t index, const Player& player) {
    Trigger& trigger = Triggers.records[index];
    const int32_t s = trigger.switchIndex;
    if (s < 0 || s >= Switches.count || trigger.firedThisFrame == trigger.firedLastFrame) return;
    if (trigger.firedThisFrame) {
        RunSwitch(Switches.records[s]);
        return;
    }
    if (trigger.flags & kTriggerByUse) return;
    const Vec3 origin = TriggerFrameOrigin(trigger);
    const Vec3 p{player.position[0] - (trigger.center.x + origin.x), player.position[1] - (trigger.center.y + origin.y),
                 player.position[2] - (trigger.center.z + origin.z)};
    if (Vec3Dot(p, trigger.direction) > 0.0f) {
        for (int32_t j = 1; j < Triggers.count; ++j) {
            Trigger& other = Triggers.records[j];
            if (other.switchIndex == s) Vec3Negate(other.direction, other.direction);
        }
        return;
    }
    RunSwitch(Switches.records[s]);
}

void RunNearWaypoints(const Player& player) {
    const int32_t count = Waypoints.count < kWaypointCapacity ? Waypoints.count : kWaypointCapacity;
    for (int32_t w = 0; w < count; ++w) {
        const Waypoint& waypoint = Waypoints.records[w];
        const float distance = Length3(player.position[0] - waypoint.position.x, player.position[1] - waypoint.position.y,
                                       player.position[2] - waypoint.position.z);
        if (distance <= waypoint.size && waypoint.callProcedure != 0) RunProcedure(waypoint.callProcedure);
    }
}

} // namespace

void SetTriggerState(int32_t index, uint32_t bits) {
    if (index < 1 || index >= Triggers.count) return;
    Trigger& trigger = Triggers.records[index];
    if (trigger.state & kTriggerByUse) return;
    if (trigger.authMask && (TriggerActivatorAuth & trigger.authMask) == 0)
        trigger.state |= kTriggerRefused | (bits & kTriggerByUse);
    else
        trigger.state |= bits;
}

void UseTrigger(int32_t index) {
    if (index < 1 || index >= Triggers.count) return;
    Triggers.records[index].state = 0;
    SetTriggerState(index, kTriggerByTouch);
    Triggers.records[index].state |= kTriggerByUse;
}

bool IsVolumeTrigger(int32_t index) {
    if (index < 1 || index >= Triggers.count) return false;
    return (Triggers.records[index].flags & kTriggerVolume) != 0;
}

void TouchTriggers(float x, float y, float z, uint32_t bit, uint32_t authorisation) {
    for (int32_t i = 1; i < Triggers.count; ++i) {
        Trigger& trigger = Triggers.records[i];
        if (trigger.locked) {
            trigger.state = 0;
            continue;
        }
        // A group trigger without a volume is reached only by shots and use.
        if (trigger.group != 0 && !(trigger.flags & kTriggerVolume) && trigger.radius == 0.0f) continue;
        if (trigger.state != 0) continue;
        uint32_t value = bit;
        if (trigger.authMask && (authorisation & trigger.authMask) == 0) {
            if (bit != kTriggerByTouch) continue;
            value = kTriggerRefused;
        }
        if (IsInsideTrigger(trigger, x, y, z)) trigger.state = value;
    }
}

int32_t UseTriggerNearSegment(const Vec3& start, const Vec3& end, float length) {
    int32_t found = 0;
    const int32_t count = Triggers.count < kTriggerCapacity ? Triggers.count : kTriggerCapacity;
    for (int32_t i = 1; i < count; ++i) {
        Trigger& trigger = Triggers.records[i];
        if (!(trigger.flags & kTriggerByUse)) continue;
        if (trigger.locked) {
            trigger.state = 0;
            continue;
        }
        const Vec3 origin = TriggerFrameOrigin(trigger);
        const Vec3 centre{origin.x + trigger.center.x, origin.y + trigger.center.y, origin.z + trigger.center.z};
        const float radius = trigger.radius > 0.0f ? trigger.radius : kDefaultUseRadius;
        const float d = DistPointSegment(centre.x, centre.y, centre.z, start.x, start.y, start.z, end.x, end.y, end.z,
                                         length);
        if (d >= 0.0f && d < radius) found = i;
    }
    return found;
}

void UpdateTriggers() {
    const Player& player = ServerPlayers[0];
    TouchTriggers(player.position[0], player.position[1] + kBodyTestHeight, player.position[2], kTriggerByTouch,
                  player.autorize);
    const int32_t characters = CharacterCount < kMaxCharacters ? CharacterCount : kMaxCharacters;
    for (int32_t c = 0; c < characters; ++c) {
        const Character& character = Characters[c];
        const int32_t ai = character.aiState;
        if (character.health == 0.0f || ai == kAiStateFree || ai == kAiStateInert) continue;
        const Vec3& at = character.position;
        TouchTriggers(at.x, at.y + kBodyTestHeight, at.z, kTriggerByChar, character.autorize);
    }
    // Commands may change the table (a reload sets the count back), so the count is read anew.
    for (int32_t i = 1; i < Triggers.count; ++i) ConsumeTriggerState(Triggers.records[i]);
    for (int32_t i = 1; i < Triggers.count; ++i) UpdateSwitch(i, player);
    RunNearWaypoints(player);
}

void GetProcedureIndexQuiet() {
    const int32_t count = Waypoints.count < kWaypointCapacity ? Waypoints.count : kWaypointCapacity;
    for (int32_t w = 0; w < count; ++w) {
        Waypoint& waypoint = Waypoints.records[w];
        waypoint.callProcedure = FindProcedure(waypoint.callName, 0);
    }
}
