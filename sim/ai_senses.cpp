// What characters perceive of the player and where they go: the throttled sight test that
// wakes them, the noises that alert them, the sight lines the game library asks for and the
// per-frame move goal and attack target of every AI state and game-action task.
#include "sim/ai_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/ai_local.h"
#include "sim/character_update.h"
#include "sim/characters.h"
#include "sim/path_nets.h"
#include "sim/poses.h"
#include "sim/trace.h"
#include "sim/waypoint_graph.h"
#include "world/world.h"

namespace {

using namespace vec3;

// Kind masks of the sight lines.
constexpr uint32_t kSightPlayerMask = kTraceSectors | kTraceCharacters | kTraceBodyEntities;    // 280
constexpr uint32_t kLineToPlayerMask = kTraceSectors | kTraceEntities | kTraceBodyEntities;     // 392
constexpr uint32_t kSightNodeMask = kTraceSectors | kTraceBodyEntities;                         // 264
// Nodes farther than this from the character, measured in 3D, are never tried by FirstNodeInRange.
constexpr float kNodeSightRange = 512.0f;

bool Scripted(const Character& c) { return (c.taskFlags & kTaskScripted) != 0; }
bool External(const Character& c) { return (c.taskFlags & kTaskExternal) != 0; }
float Sense(const Character& c) { return c.typeRecord ? c.typeRecord->sense : 0.0f; }

bool InDrawnSectorOrTerrain(const Character& c) {
    // A negative or out-of-table sector passes as drawn, so characters on open terrain are still
    // tested.
    return c.sector < 0 || c.sector >= kSectorDrawnFlagCount || SectorDrawnFlags[c.sector] != 0;
}

Vec3 Raised(const Vec3& p, float dy) { return {p.x, p.y + dy, p.z}; }

// The first node of the character's sector network within 512 units that passes `clear`.
template <typename Clear>
int32_t FirstNodeInRange(const Character& c, Clear clear) {
    // Nodes are tried in index order and the first one in range that passes wins, so a nearer node
    // later in the table can lose; each node tried may cost traces.
    const PathNet* net = CharacterPathNet(c);
    if (!net || !net->nodes) return -1;
    for (int32_t i = 0; i < net->nodeCount; ++i) {
        const Vec3& p = net->nodes[i].position;
        if (Length(Sub(p, c.position)) > kNodeSightRange) continue;
        if (clear(p)) return i;
    }
    return -1;
}

void AttackTargetsOfState(Character& c) {
    // Every state reads the same frame's AiTargetPoint; the player aim point is raised by a
    // quarter of the host eye height.
    const Vec3 p = AiTargetPoint;
    const float h = HostPlayerHeight();
    switch (c.aiState) {
    case kAiAttack:
        c.attackTarget = Raised(p, h / 4.0f);
        c.moveGoal = p;
        if (!IsAttackStrokeSlot(c.slot) && c.typeRecord && c.typeRecord->slotSpeeds[kSlotUser] != 0.0f &&
            c.typeRecord->minDistance != 0.0f) {
            // Keeps its distance: steps 1024 units back from the target while closer than
            // the type's minimum distance, widened when the target lies off its yaw.
            const Vec3 to = Sub(c.attackTarget, c.position);
            const float d = Length(to);
            const float angle = std::fabs(AngleBetween(c.yaw, WorldAngle(to)));
            const float keep = (1.0f + 0.25f * std::sin(float(CharacterUpdateSeed) * 0.0005f)) *
                               (1.0f + angle / 3.0f) * c.typeRecord->minDistance;
            // The d > 0 test avoids a division by zero. The new goal lies 1024 units from the
            // character, on the side away from the target.
            if (d > 0.0f && d < keep) c.moveGoal = Sub(c.position, Scale(to, 1024.0f / d));
        }
        break;
    case kAiAttack2:
    case kAiAttack4:
    case kAiAttack6:
        if (c.aiState == kAiAttack2) {
            c.attackTarget = Raised(p, h / 4.0f);
            c.moveGoal = p;
        } else {
            // Attack4 skips characters sharing its id and Attack6 skips those of its own group. Of
            // the living, unfrozen characters left, it keeps the nearest by squared distance,
            // which ranks them the same as distance without a square root.
            int32_t best = -1;
            float bestDistance = 0.0f;
            for (int32_t i = 0; i < CharacterCount; ++i) {
                const Character& o = Characters[i];
                if (&o == &c || o.health <= 0.0f || o.aiState == kAiFreeze) continue;
                if (c.aiState == kAiAttack4 ? o.id == c.id : o.groupId == c.groupId) continue;
                const Vec3 d = Sub(o.position, c.position);
                const float sq = Dot(d, d);
                if (best < 0 || sq < bestDistance) {
                    best = i;
                    bestDistance = sq;
                }
            }
            if (best >= 0) {
                const Character& o = Characters[best];
                const float half = o.typeRecord ? o.typeRecord->boundHeight / 2.0f : 0.0f;
                c.attackTarget = Raised(o.position, half);
                c.moveGoal = o.position;
            } else {
                // With no rival left it falls back to the player's point and becomes Attack2,
                // which does no search on later frames.
                c.attackTarget = c.moveGoal = p;
                c.aiState = kAiAttack2;
            }
        }
        // Side-move slots replace the goal with a point 128 units across the line to the target:
        // 54 and 59 use one side, 55 and 60 the other. A run-back slot mirrors the target through
        // the character so that it moves straight away.
        if (c.slot == 54 || c.slot == 59) c.moveGoal = SideStepGoal(c, false);
        if (c.slot == 55 || c.slot == 60) c.moveGoal = SideStepGoal(c, true);
        if (IsRunBackSlot(c.slot)) c.moveGoal = Sub(Scale(c.position, 2.0f), c.attackTarget);
        break;
    case kAiAttack3:
    case kAiAttack5:
        // Without a valid waypoint-graph node, the goal is a point 16384 units along the facing,
        // so the character keeps moving. The attack target is where the player was last seen, not
        // where the player is now.
        if (WaypointGraph && c.targetNode >= 0 && c.targetNode < WaypointGraph->nodeCount)
            c.moveGoal = WaypointGraph->nodes[c.targetNode].position;
        else
            c.moveGoal = Add(c.position, Scale(c.facing, 16384.0f));
        c.attackTarget = c.lastSeenPlayer;
        break;
    case kAiRetreat:
        // 2 x position - target is the target mirrored through the character: a goal directly away
        // from it, at the same distance.
        c.moveGoal = Sub(Scale(c.position, 2.0f), c.attackTarget);
        break;
    case kAiBaffle: {
        const float d = c.targetDistance;
        c.moveGoal = Sub(Scale(c.position, 2.0f), c.attackTarget);
        // The scatter on x and z is scaled by the distance to the attack target. Switching to
        // Baffle2 makes this a one-time choice, because Baffle2 leaves the goal alone.
        c.moveGoal.x += RandomFloatSigned(d);
        c.moveGoal.z += RandomFloatSigned(d);
        c.aiState = kAiBaffle2;
        break;
    }
    case kAiWalk: {
        const Vec3 d = Sub(c.moveGoal, c.position);
        // Once within 128 units of its goal, a walker picks a new one at least 1024 / 3 (about
        // 341) units away by |dx| + |dz|.
        if (Length(d) < 128.0f) ChooseRandomWalkGoal(c, 1024.0f);
        break;
    }
    default:
        break;
    }
}

void TaskTargets(Character& c) {
    const Vec3 p = AiTargetPoint;
    const float h = HostPlayerHeight();
    const uint32_t f = c.taskFlags;
    // Without a move flag, the target is the point ahead. With one, the player, character and
    // route flags are applied in that order, and each later flag's target replaces the earlier
    // one.
    if (!(f & kTaskMoveSet)) {
        c.scriptedTarget = PointAhead(c);
    } else {
        if (f & kTaskPlayerMove) c.scriptedTarget = p;
        if (f & kTaskCharacterMove) {
            // If the character id is not found, the previous frame's scriptedTarget stays in
            // place.
            const int32_t o = FindCharacterById(c.moveToCharacterId);
            if (o >= 0) c.scriptedTarget = Characters[o].position;
        }
        if (f & kTaskRoute) {
            // The route advances by one node only once the character reaches its current path
            // node. A missing route is reported on the HUD on every such frame, and the node is
            // kept.
            if (IsNearGraphNode(c.position, c.pathNode)) {
                const int32_t next = FindRoute(c.pathNode, c.targetNode);
                if (next < 0)
                    PrintToHud("SetTarget error for ID:%d: Can't find optimal level path from node %d to node %d",
                               c.id, c.pathNode, c.targetNode);
                else
                    c.pathNode = next;
            }
            if (WaypointGraph && c.pathNode >= 0 && c.pathNode < WaypointGraph->nodeCount)
                c.scriptedTarget = WaypointGraph->nodes[c.pathNode].position;
        }
    }
    // For scripted characters moveGoal always copies scriptedTarget, so the steering follows the
    // task's target.
    c.moveGoal = c.scriptedTarget;
    if (!(f & kTaskAttackSet)) {
        c.attackTarget = PointAhead(c);
        return;
    }
    // A character or group attack flag overrides the player target, and the character flag wins
    // when both are set. If the character is not found, the target falls back to the point ahead.
    if (f & kTaskPlayerAttack) c.attackTarget = Raised(p, h / 4.0f);
    if (f & (kTaskCharacterAttack | kTaskGroupAttack)) {
        const int32_t o = (f & kTaskCharacterAttack) ? FindNearestCharacterById(c.position, c.attackCharacterId)
                                                     : FindNearestCharacterByGroup(c.position, c.attackGroupId);
        c.attackTarget = o >= 0 ? CharacterAimPoint(Characters[o]) : PointAhead(c);
    }
}

}  // namespace

// ---- shared helpers ------------------------------------------------------------------------

float WorldAngle(const Vec3& v) { return std::atan2(-v.x, -v.z); }

// fmod keeps the sign of a - b, so one wrap in each direction is enough. Example: a = 3 and b = -3
// give 6, which is above pi and becomes 6 - 2pi, about -0.28.
float AngleBetween(float a, float b) {
    float d = std::fmod(a - b, kTwoPi);
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

float ViewRangeUnits() { return float(RenderVars.view) * 512.0f; }
float HostPlayerHeight() { return ServerPlayers[0].eyeHeight; }
float HostPlayerHealth() { return float(ServerPlayers[0].health); }

void SetStateAttack(Character& c) {
    // Retreat and the Attack2..Attack6 variants are left as they are, so noises and sightings do
    // not reset a running retreat or pursuit mode.
    if (c.aiState == kAiRetreat || (c.aiState >= kAiAttack2 && c.aiState <= kAiAttack6)) return;
    c.aiState = kAiAttack;
}

void WakeStandingCharacter(Character& c) {
    if (c.aiState != kAiStand) return;
    // The current slot and its time become the blend source, and the blend restarts at 0 ms before
    // the new animation is set.
    c.blendFromSlot = c.slot;
    c.blendFromMs = c.slotMs;
    c.blendMs = 0;
    const bool high = c.position.y - GetLandHeight(c.position.x, c.position.z) > 256.0f;
    SetCharacterAnimation(c, high ? kSlotJump : 6);
}

Vec3 CharacterAimPoint(Character& target) {
    Model* model = target.typeRecord && target.typeRecord->modelSet.modelCount > 0
                       ? target.typeRecord->modelSet.models[0]
                       : nullptr;
    // The model is posed first. Object 3's first three group words are then read as an offset and
    // added to the feet position.
    if (model && model->objectCount > 3) {
        PoseCharacterBones(target, model);
        Vec3 object;
        std::memcpy(&object, model->objects[3].groupWords, sizeof object);
        return Add(target.position, object);
    }
    const float half = target.typeRecord ? target.typeRecord->boundHeight / 2.0f : 0.0f;
    return Raised(target.position, half);
}

Vec3 PointAhead(const Character& c) {
    return {c.position.x - std::sin(c.yaw) * 4096.0f, c.position.y + 192.0f * c.scale,
            c.position.z - std::cos(c.yaw) * 4096.0f};
}

// ---- sight lines ---------------------------------------------------------------------------

bool TraceSightLine(const Vec3& from, const Vec3& to, uint32_t kindMask) {
    // Every sight query reuses the one-segment SightTrace, so each call overwrites the previous
    // result. hitKind is reset first so that a segment that hits nothing reads as clear. The trace
    // time is added to CharacterCounters.traceMs in milliseconds.
    TraceSegmentRecord& s = SightTrace.segments[0];
    SightTrace.count = 1;
    s.start = from;
    s.end = to;
    s.hitKind = kTraceNothing;
    Stopwatch watch;
    StopwatchLap(watch);
    TraceSegment(SightTrace, kindMask);
    CharacterCounters.traceMs += double(StopwatchLap(watch)) * 1000.0;
    return s.hitKind == kTraceNothing;
}

bool TraceSightFrom(const Character& c, float offset, const Vec3& to, uint32_t kindMask) {
    return TraceSightLine(Raised(c.position, offset), to, kindMask);
}

bool CanSeeAttackTarget(const Character& c) { return TraceSightFrom(c, 192.0f, c.attackTarget, kSightNodeMask); }

extern "C" int32_t CanSeePlayer(Character* character) {
    if (!character) return 0;
    const Character& c = *character;
    // A scripted character, the dontDetectPlayer switch or a host player without positive health
    // each mean the player is not seen.
    if (Scripted(c) || DebugVars.dontDetectPlayer || !(HostPlayerHealth() > 0.0f)) return 0;
    const Vec3 v = Sub(AiTargetPoint, c.position);
    const float range = ViewRangeUnits();
    // The negated test also rejects NaN, and a view range of 0 would divide by zero below.
    if (!(range > 0.0f)) return 0;
    // d is the distance in view ranges. Beyond 1.5 the player is never seen, however high the
    // sense.
    const float d = Length(v) / range;
    if (d > 1.5f) return 0;
    const Vec3 n = Normalised(v);
    // Example: facing straight at the player, the xz dot is 1, cone is 0.75 and reach is 1.7525 x
    // (sense + 0.01), about 0.89 view ranges for sense 0.5. With the player directly behind, cone
    // is clamped to -1 and reach shrinks to 0.0025 x (sense + 0.01).
    const float cone = std::max(n.x * c.facing.x + n.z * c.facing.z - 0.25f, -1.0f);
    const float reach = (cone + 1.0025f) * (Sense(c) + 0.01f);
    if (!(d < reach)) return 0;
    // Only after the range and cone tests is the line traced, 192 units above both the feet and
    // the target, against sectors, characters and body entities.
    return TraceSightFrom(c, 192.0f, Raised(AiTargetPoint, 192.0f), kSightPlayerMask) ? 1 : 0;
}

extern "C" int32_t HasLineToPlayer(Character* character) {
    if (!character) return 0;
    // Unlike CanSeePlayer, this ignores range, facing and sense. It traces 128 units up against
    // sectors, entities and body entities.
    return TraceSightFrom(*character, 128.0f, Raised(AiTargetPoint, 128.0f), kLineToPlayerMask) ? 1 : 0;
}

extern "C" void FindNodeInSightOfPlayer(Character* character, int32_t* node) {
    if (!node) return;
    *node = -1;
    if (!character) return;
    const Character& c = *character;
    *node = FirstNodeInRange(c, [&](const Vec3& p) {
        return TraceSightLine(Raised(p, 128.0f), Raised(AiTargetPoint, 128.0f), kSightNodeMask) &&
               TraceSightFrom(c, 128.0f, Raised(p, 128.0f), kSightNodeMask);
    });
}

extern "C" void FindNearestVisibleNode(Character* character, int32_t* node, float* point) {
    if (!node) return;
    *node = -1;
    if (!character || !point) return;
    // The line starts at the node itself, not raised, and ends 128 units above the given point.
    // The character only selects the network and the 512-unit range.
    const Vec3 to = {point[0], point[1] + 128.0f, point[2]};
    *node = FirstNodeInRange(*character, [&](const Vec3& p) { return TraceSightLine(p, to, kSightNodeMask); });
}

// ---- the frame's sight test ----------------------------------------------------------------

void NoticePlayer() {
    if (DebugVars.dontDetectPlayer) return;
    // A host player with health exactly 0 sends every character in Attack that is neither scripted
    // nor external back to walking, and all sight tests are skipped.
    if (HostPlayerHealth() == 0.0f) {
        for (int32_t i = 0; i < CharacterCount; ++i) {
            Character& c = Characters[i];
            if (!Scripted(c) && !External(c) && c.aiState == kAiAttack) c.aiState = kAiWalk;
        }
        return;
    }
    const float h = HostPlayerHeight();
    for (int32_t i = 0; i < CharacterCount; ++i) {
        Character& c = Characters[i];
        // Tests are spread over frames by index: attack states test when frameCounter + index is
        // even, other states every eighth frame. Example: frame 10 and character 6 give 16, due in
        // both cases; character 7 gives 17, due in neither.
        const int32_t phase = FrameTime.frameCounter + i;
        const bool due = IsAttackState(c.aiState) ? (phase % 2 == 0) : (phase % 8 == 0);
        if (!due) continue;
        // The sees bit is cleared only on a due frame, so between tests it keeps the last result.
        c.stateBits &= ~kCharacterSeesPlayer;
        if ((c.surroundings & 0x20) || c.health == 0.0f || c.aiState == kAiFreeze) continue;
        if (!InDrawnSectorOrTerrain(c) || IsCharacterOutOfPlay(c)) continue;
        const bool sees = CanSeePlayer(&c) != 0;
        if (sees) {
            c.stateBits |= kCharacterSeesPlayer;
            c.lastSeenPlayer = Raised(AiTargetPoint, h / 4.0f);
        }
        // Scripted and external characters, and states ordered from kAiRetreat on, keep their own
        // targets. The rest aim a quarter eye height above the player on every due frame, even
        // when unseen.
        if (Scripted(c) || External(c) || c.aiState >= kAiRetreat) continue;
        c.attackTarget = Raised(AiTargetPoint, h / 4.0f);
        // Only a sighting by a character not already in Attack wakes a stander and switches the
        // character to Attack.
        if (c.aiState != kAiAttack && sees) {
            WakeStandingCharacter(c);
            SetStateAttack(c);
        }
    }
}

// ---- noises --------------------------------------------------------------------------------

void CharacterAlertHook(Character&) {}

void MakeNoise(float loudness) {
    // Noises quieter than 0.01 are ignored, and the noise source here is always AiTargetPoint.
    if (DebugVars.dontDetectPlayer || loudness < 0.01f) return;
    const float range = ViewRangeUnits();
    for (int32_t i = 0; i < CharacterCount; ++i) {
        Character& c = Characters[i];
        if (c.health == 0.0f || External(c)) continue;
        if (c.aiState != kAiStand && c.aiState != kAiAmbush && c.aiState != kAiWalk) continue;
        // A character run by a game action ends the scan: it hears for those behind it.
        if (Scripted(c)) return;
        const float d = Length(Sub(AiTargetPoint, c.position));
        // Hearing reach in view ranges is (sense + 0.01) x loudness, quartered inside a sector.
        // Example: sense 1, loudness 2 and a sector give 0.505; with view 8 (4096 units), the
        // character hears within about 2068 units.
        float hearing = (Sense(c) + 0.01f) * loudness;
        if (c.sector >= 0) hearing *= 0.25f;
        if (!(range > 0.0f) || d / range > hearing) continue;
        // Only a standing character is woken with a blend. Walkers and ambushers just switch to
        // Attack through SetStateAttack.
        if (c.aiState == kAiStand) {
            WakeStandingCharacter(c);
            CharacterAlertHook(c);
        }
        SetStateAttack(c);
        c.heardNoise = 1;
        c.noisePoint = AiTargetPoint;
    }
}

void MakeNoiseAt(const Vec3& point, float loudness) {
    if (DebugVars.dontDetectPlayer) return;
    for (int32_t i = 0; i < CharacterCount; ++i) {
        Character& c = Characters[i];
        if (c.aiState == kAiFreeze) continue;
        // As in MakeNoise, a scripted character ends the whole scan. Here, though, every state
        // except Freeze listens, and distance is measured in fixed 8192-unit steps instead of view
        // ranges.
        if (Scripted(c)) return;
        float hearing = (Sense(c) + 0.01f) * loudness;
        if (c.sector >= 0) hearing *= 0.25f;
        if (Length(Sub(point, c.position)) / 8192.0f > hearing) continue;
        // External characters only record the noise. Others switch to Attack and get a scripted
        // target jittered by up to 256 units around the point.
        if (!External(c)) {
            SetStateAttack(c);
            c.scriptedTarget = point;
            AddRandomJitterUniform(c.scriptedTarget, 256.0f);
        }
        c.heardNoise = 1;
        c.noisePoint = point;
    }
}

// ---- targets -------------------------------------------------------------------------------

void UpdateCharacterTargets(Character& c) {
    if (Scripted(c)) {
        TaskTargets(c);
    } else if (External(c)) {
        // With both external flags set, the attack target wins because it is assigned last.
        if (c.taskFlags & kTaskExternalMove) c.moveGoal = c.scriptedTarget;
        if (c.taskFlags & kTaskExternalAttack) c.moveGoal = c.attackTarget;
    } else {
        AttackTargetsOfState(c);
    }
    // Both values are recomputed after every target choice and are read by the heading, steering
    // and behaviour steps.
    c.goalVector = Sub(c.moveGoal, c.position);
    c.targetDistance = Length(Sub(c.attackTarget, c.position));
}
