// The AI's states and behaviours: which way a living character heads, how it steers around
// what blocks its way and which animation it plays next, by its AI state, its type's values
// and what it perceives. A small set of type indexes has built-in behaviour families.
#include "sim/ai_queries.h"

#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "sim/ai_local.h"
#include "sim/character_update.h"
#include "sim/characters.h"
#include "sim/clip_surfaces.h"
#include "sim/path_nets.h"
#include "sim/waypoint_graph.h"
#include "world/world.h"

namespace {

using namespace vec3;

// The longest a retreat lasts when the type does not heal (a heal rate of 0 would make it
// endless).
constexpr float kRetreatCapSeconds = 30.0f;
// A swimmer leaves rings on the water each time its update seed passes a multiple of this.
constexpr int64_t kSwimRingStepMs = 128;

// Whether this frame's update seed passed a multiple of `step` since the last frame's.
bool SeedCrossedStep(int64_t step) {
    // floorDiv rounds toward minus infinity so that negative seeds step correctly, and a negative
    // frame time counts as 0. Example: with step 128, seed 300 and a 50 ms frame, 300 is in step 2
    // and 250 in step 1, so a step was crossed.
    const auto floorDiv = [step](int64_t v) { return v >= 0 ? v / step : -((-v + step - 1) / step); };
    const int64_t now = CharacterUpdateSeed;
    return floorDiv(now) != floorDiv(now - std::max<int64_t>(FrameTime.ms, 0));
}

bool Scripted(const Character& c) { return (c.taskFlags & kTaskScripted) != 0; }
bool SeesPlayer(const Character& c) { return (c.stateBits & kCharacterSeesPlayer) != 0; }
// This dereferences typeRecord without a check. SelectBehaviour returns when it is null, and every
// path here that uses Type starts after that check.
const CharacterType& Type(const Character& c) { return *c.typeRecord; }

Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
Vec3 HostViewDirection() {
    const float* v = ServerPlayers[0].viewDirection;
    return Normalised({v[0], v[1], v[2]});
}

// Angle between the yaw's facing and the xz direction to the attack target.
float FacingAngleToTarget(const Character& c) {
    // The y difference is dropped, so height does not widen the angle; the result lies in 0..pi.
    const Vec3 to = Flat(Sub(c.attackTarget, c.position));
    return std::fabs(AngleBetween(c.yaw, WorldAngle(to)));
}

bool EndedOrUserSlot(const Character& c) { return c.animationEnded || c.slot == kSlotUser; }

void AttackBehaviour(Character& c) {
    // This runs only after the current animation has ended. A target that is out of range and out
    // of sight hands the character to the node pursuit of Attack3.
    if (!c.animationEnded) return;
    if (IsTargetInAttackRange(&c)) {
        if (SeesPlayer(c)) ChooseAnimationSlot(c, 24, 23);
        else ChooseAnimationSlot(c, 56, 0);
    } else if (SeesPlayer(c)) {
        ChooseAnimationSlot(c, 11, 6);
    } else {
        c.aiState = kAiAttack3;
    }
}

void Attack2Behaviour(Character& c) {
    if (!c.animationEnded) return;
    const CharacterType& t = Type(c);
    const float d = c.targetDistance;
    // Between attackRange and minFireDistance the character closes in, using slots 12 and 11 past
    // the band's midpoint and 11 and 6 nearer. Example: attackRange 200 and minFireDistance 1000
    // put the midpoint at 600, so d = 800 uses 12 and 11.
    if (t.attackRange < d && d < t.minFireDistance) {
        if (d > (t.attackRange + t.minFireDistance) / 2.0f) ChooseAnimationSlot(c, 12, 11);
        else ChooseAnimationSlot(c, 11, 6);
        return;
    }
    if (d > t.fireDistance) {
        ChooseAnimationSlot(c, 11, 6);
        return;
    }
    if (!SeesPlayer(c)) {
        c.aiState = kAiAttack3;
        return;
    }
    if (c.health < RandomFloat(t.health)) {
        ChooseAnimationSlot(c, 57, 23);
        return;
    }
    // This branch needs a path network and a target at least 300 units inside fireDistance. Within
    // minFireDistance + 400 the character runs back. Otherwise a won fire chance fires, unless the
    // host view is within about 18 degrees (dot above 0.95) of the line to it, in which case it
    // sidesteps by the cross product's sign. A lost chance takes slot 59 or 60.
    if (IsOnPathNetwork(c) && d <= t.fireDistance - 300.0f) {
        if (d < t.minFireDistance + 400.0f) {
            SetAnimationSlot(c, kSlotRunBack);
            return;
        }
        const Vec3 u = Normalised(Sub(c.position, AiTargetPoint));
        const Vec3 v = HostViewDirection();
        const float side = Cross(v, u).y;
        if (FireChance(c)) SetAnimationSlot(c, Dot(u, v) > 0.95f ? (side > 0.0f ? 54 : 55) : kSlotFire);
        else SetAnimationSlot(c, side > 0.0f ? 59 : 60);
        return;
    }
    SetAnimationSlot(c, 24);
}

// The waypoint-graph node of a node of the character's sector network; -1 when none.
int32_t GraphNodeOfSectorNode(const Character& c, int32_t node) {
    // Maps a sector-network node to its waypoint-graph node. It gives -1 for a missing network, a
    // node out of range or a graph index outside the graph.
    const PathNet* net = CharacterPathNet(c);
    if (!net || !net->nodes || node < 0 || node >= net->nodeCount) return -1;
    const int32_t g = net->nodes[node].graphNode;
    return WaypointGraph && g >= 0 && g < WaypointGraph->nodeCount ? g : -1;
}

void NodeAttackBehaviour(Character& c) {
    const CharacterType& t = Type(c);
    const float d = c.targetDistance;
    // The route part runs every frame, before the animation-end check. Inside the
    // attackRange..minFireDistance band the character switches to Attack2.
    if (t.attackRange <= d && d < t.minFireDistance) {
        c.aiState = kAiAttack2;
        return;
    }
    // Coming within 64 units of the move goal clears the node, so a new route is planned between
    // the nearest nodes of the character and of its attack target.
    if (c.targetNode >= 0 && Length(Sub(c.moveGoal, c.position)) < 64.0f) c.targetNode = -1;
    if (c.targetNode < 0) {
        const float here[3] = {c.position.x, c.position.y, c.position.z};
        const float there[3] = {c.attackTarget.x, c.attackTarget.y, c.attackTarget.z};
        int32_t a = -1, b = -1;
        FindNearestNode(here, &a);
        FindNearestNode(there, &b);
        if (a >= 0 && b >= 0) {
            // Sharing a nearest node means no route is needed, so the character fights directly in
            // Attack2. Attack5 returns to Attack3 when a route exists, before taking it.
            if (a == b) {
                c.aiState = kAiAttack2;
                return;
            }
            const int32_t next = FindRoute(a, b);
            if (c.aiState == kAiAttack5 && next >= 0) {
                c.aiState = kAiAttack3;
                return;
            }
            c.targetNode = next;
        }
    }
    if (!c.animationEnded) return;
    if (c.targetNode < 0) {
        // With no node when the animation ends, Attack3 becomes Attack2 if the character stands
        // near its nearest graph node, and Attack5 otherwise. A seen player is fired at. Otherwise
        // a random neighbour of the sector network is taken, and with none, slots 56 and 0 are
        // chosen.
        if (c.aiState == kAiAttack3) {
            int32_t a = -1;
            const float here[3] = {c.position.x, c.position.y, c.position.z};
            FindNearestNode(here, &a);
            c.aiState = IsNearGraphNode(c.position, a) ? kAiAttack2 : kAiAttack5;
            return;
        }
        if (SeesPlayer(c)) {
            SetAnimationSlot(c, kSlotFire);
            return;
        }
        c.targetNode = GraphNodeOfSectorNode(c, RandomNeighbourNode(c));
        if (c.targetNode < 0) {
            ChooseAnimationSlot(c, 56, 0);
            return;
        }
    }
    const float toTarget = WorldAngle(Flat(Sub(c.attackTarget, c.position)));
    const float toGoal = WorldAngle(Flat(Sub(c.moveGoal, c.position)));
    const float turn = AngleBetween(toTarget, toGoal);
    // 2.0944 and 1.2566 rad are 120 and 72 degrees. A goal more than 120 degrees off the target's
    // direction means running back. Between 72 and 120 the character sidesteps toward the turn's
    // side, preferring 54 or 55 when the player is seen and 59 or 60 otherwise.
    if (std::fabs(turn) > 2.0944f) {
        SetAnimationSlot(c, kSlotRunBack);
    } else if (std::fabs(turn) > 1.2566f) {
        const bool left = !(turn > 0.0f);
        if (SeesPlayer(c)) {
            if (left) ChooseAnimationSlot(c, 54, 59);
            else ChooseAnimationSlot(c, 55, 60);
        } else {
            if (left) ChooseAnimationSlot(c, 59, 54);
            else ChooseAnimationSlot(c, 60, 55);
        }
    } else {
        // A target node with flag bit 1 set keeps the current animation here.
        const bool holding = WaypointGraph && c.targetNode >= 0 && c.targetNode < WaypointGraph->nodeCount &&
                             (WaypointGraph->nodes[c.targetNode].flags & 1);
        if (!holding) {
            if (SeesPlayer(c)) ChooseAnimationSlot(c, 24, 6);
            else ChooseAnimationSlot(c, 11, 6);
        }
    }
}

void CharacterAttackBehaviour(Character& c) {
    if (!c.animationEnded) return;
    const CharacterType& t = Type(c);
    const float d = c.targetDistance;
    if (d > t.fireDistance) {
        ChooseAnimationSlot(c, 11, 6);
        return;
    }
    if (t.attackRange < d && d < t.minFireDistance) {
        SetAnimationSlot(c, 6);
        return;
    }
    if (c.health < RandomFloat(t.health)) {
        ChooseAnimationSlot(c, 57, 23);
        return;
    }
    // On a path network within fireDistance - 300, the draws choose between moving and slot 24.
    // Moving picks a side slot from 59, 60, 54 and 55 when beyond minFireDistance + 400 and a
    // further draw allows it; otherwise it runs back.
    if (IsOnPathNetwork(c) && d <= t.fireDistance - 300.0f) {
        if (RandomInt(16) < 14) {
            if (d >= t.minFireDistance + 400.0f && RandomInt(16) < 14) {
                const bool back = RandomInt(16) < 5;
                const bool first = RandomInt(16) > 8;
                SetAnimationSlot(c, back ? (first ? 59 : 60) : (first ? 54 : 55));
            } else {
                SetAnimationSlot(c, kSlotRunBack);
            }
        } else {
            SetAnimationSlot(c, 24);
        }
        return;
    }
    SetAnimationSlot(c, 24);
}

void TaskBehaviour(Character& c) {
    // The loop count drops once per ended animation or phase change, and only while
    // kTaskAniLoopSet is set. The timer counts down by frame seconds only while kTaskTimer is set.
    if ((c.animationEnded || (c.taskFlags & kTaskPhaseChanged)) && (c.taskFlags & kTaskAniLoopSet)) --c.taskLoopCount;
    if (c.taskFlags & kTaskTimer) c.taskTime -= FrameTime.dt;
    // A phase change restarts the user slot once. The flag is cleared afterwards, so the next
    // frame does not restart it again.
    if (c.taskFlags & kTaskPhaseChanged) {
        c.frameStartSlot = kSlotUser + 2;
        SetAnimationSlot(c, kSlotUser);
        c.taskFlags &= ~kTaskPhaseChanged;
    }
}

void MeleeStroke(Character& c) { SetAnimationSlot(c, kSlotAttack); }

// The type families; true when the type has a row of its own that excludes the last row.
bool TypeFamily(Character& c) {
    // The return value decides whether OtherBehaviour's last row, the walk and retreat slots,
    // still runs: true skips it. Most families act only in attack states, and mostly when an
    // animation ends or on the user slot, but their melee-range check comes first and can cut in
    // on any frame.
    const int32_t type = int32_t(c.type);
    const bool attacking = IsAttackState(c.aiState);
    const bool end = EndedOrUserSlot(c);
    const CharacterType& t = Type(c);
    const float d = c.targetDistance;
    switch (type) {
    case 2: case 4:
        if (!attacking) return false;
        if (IsInMeleeRange(c)) MeleeStroke(c);
        else if (end) {
            if (d < t.minDistance) {
                // The baffle time is 1 plus a signed random amount scaled by the health fraction.
                // A type with no health uses fraction 0.
                const float h = t.health > 0.0f ? c.health / t.health : 0.0f;
                c.aiState = kAiBaffle;
                c.stateTimer = 1.0f + RandomFloatSigned(h);
            }
            ChooseAnimationSlot(c, 11, 6);
        }
        return false;
    case 3: case 5:
        if (!attacking) return false;
        if (IsInMeleeRange(c)) MeleeStroke(c);
        else if (end) {
            if (IsAttackStrokeSlot(c.slot) || d < t.minDistance) {
                c.aiState = kAiBaffle;
                // Here a finished stroke also starts a baffle, and its time is 1 plus
                // RandomIntSigned(1000) thousandths.
                c.stateTimer = 1.0f + float(RandomIntSigned(1000)) * 0.001f;
            }
            ChooseAnimationSlot(c, 11, 6);
        }
        return false;
    case 6: case 7:
        if (!attacking) return false;
        if (IsInMeleeRange(c)) MeleeStroke(c);
        else if (end) {
            // kCharacterNotFiredYet forces one fire at the first chance, regardless of range or
            // sight, and is then cleared.
            if ((IsTargetInAttackRange(&c) && SeesPlayer(c)) || (c.stateBits & kCharacterNotFiredYet)) {
                SetCharacterAnimation(c, kSlotFire);
                c.stateBits &= ~kCharacterNotFiredYet;
            } else {
                ChooseAnimationSlot(c, 11, 6);
            }
        }
        return false;
    case 8: case 17: case 33: case 34: case 35:
        if (attacking && end) ChooseAnimationSlot(c, 11, 6);
        return false;
    case 12: case 15: case 18:
        if (!attacking) return false;
        if (IsInMeleeRange(c)) MeleeStroke(c);
        else if (end) {
            if (IsTargetInAttackRange(&c) && SeesPlayer(c)) ChooseAnimationSlot(c, 12, 24);
            else ChooseAnimationSlot(c, 11, 6);
        }
        return false;
    case 10: case 11: case 14: case 16: case 20: case 21: case 29: case 30: case 31:
        // These types always skip the last row. With variant bit 0 set, they never reach the state
        // behaviours below.
        if (!attacking) return true;
        if (c.variantBits & 1) {
            if (end) {
                ChooseAnimationSlot(c, 11, 6);
                ChooseAnimationSlot(c, 3, 4);
            }
        }
        if (IsInMeleeRange(c)) {
            MeleeStroke(c);
            if (RandomIntSigned(16) < 12) ChooseAnimationSlot(c, 9, 14);
            if (c.variantBits & 1) SetAnimationSlot(c, 7);
        } else if (!(c.variantBits & 1)) {
            switch (c.aiState) {
            case kAiAttack: AttackBehaviour(c); break;
            case kAiAttack2: Attack2Behaviour(c); break;
            case kAiAttack3: case kAiAttack5: NodeAttackBehaviour(c); break;
            case kAiAttack4: case kAiAttack6: CharacterAttackBehaviour(c); break;
            default: break;
            }
        }
        return true;
    case 23: case 24: case 26: case 27:
        // Sleeping types restart the sleep slot at every animation end, whatever their AI state.
        if (end) SetAnimationSlot(c, kSlotSleep);
        return true;
    default:
        return false;
    }
}

void OtherBehaviour(Character& c) {
    const CharacterType& t = Type(c);
    if (c.animationEnded) {
        // When the animation ends, a host player below 1 health sends the character to Stand. The
        // retreat and timer steps below can still change the state in this frame.
        if (HostPlayerHealth() < 1.0f) c.aiState = kAiStand;
        // A queued slot change comes before everything else and ends this frame's choice.
        if (c.slotChangePending) {
            SetCharacterAnimation(c, c.pendingSlot);
            c.slotChangePending = 0;
            return;
        }
        // An ended hit animation returns to the slot it interrupted. An interrupted fire slot is
        // not resumed; slots 56 and 0 are chosen instead. While a hit plays, nothing else below
        // runs.
        if (IsHitSlot(c.slot) || IsDamagedHitSlot(c.slot)) {
            if (IsFireSlot(c.returnSlot)) ChooseAnimationSlot(c, 56, 0);
            else SetAnimationSlot(c, c.returnSlot);
            return;
        }
    }
    if (IsHitSlot(c.slot) || IsDamagedHitSlot(c.slot)) return;
    // Retreat starts below (1 - fury) x type health when the target is beyond attack range.
    // Example: health 100 and fury 0.25 give 75; at 60 with heal rate 30, the timer is (75 - 60) /
    // 30 x 60 + 0.5 = 30.5.
    const float threshold = (1.0f - t.fury) * t.health;
    if (c.aiState != kAiRetreat && c.health < threshold && c.targetDistance > t.attackRange) {
        c.aiState = kAiRetreat;
        c.stateTimer = t.healRate > 0.0f ? std::min((threshold - c.health) / t.healRate * 60.0f + 0.5f, 1.0e6f)
                                         : kRetreatCapSeconds;
    }
    // Retreat and both baffle states count their timer down and return to Attack at zero.
    if (c.aiState == kAiRetreat || c.aiState == kAiBaffle || c.aiState == kAiBaffle2) {
        c.stateTimer -= FrameTime.dt;
        if (c.stateTimer <= 0.0f) {
            c.aiState = kAiAttack;
            c.stateTimer = 0.0f;
        }
    }
    constexpr int32_t kSlotSwim = 13;
    // While surroundings bit 4 is set, the swim slot is forced directly, its time is reset only on
    // entry, and no other animation choice runs. Once the bit clears, slot 13 gives way to slot 6.
    if (c.surroundings & 4) {
        if (SeedCrossedStep(kSwimRingStepMs)) SpawnWaterCircles(c);
        if (c.slot != kSlotSwim) c.slotMs = 0;
        if (HasAnimationSlot(c, kSlotSwim)) c.slot = kSlotSwim;
        return;
    }
    if (c.slot == kSlotSwim) SetCharacterAnimation(c, 6);
    if (TypeFamily(c)) return;
    if (!EndedOrUserSlot(c)) return;
    if (c.aiState == kAiWalk) SetAnimationSlot(c, kSlotWalk);
    else if (c.aiState == kAiRetreat) ChooseAnimationSlot(c, 11, 6);
}

// Whether a cell window around (x, z) holds a decoration that blocks the point.
bool DecorationNear(const Vec3& p) {
    // Scans a 5 x 5 window of 256-unit cells around the point, clamped to the marker grid. A
    // decoration counts only with a collision radius of at least 10 and a top of at least 150. It
    // blocks when its cell centre lies within radius + 80 units of the point in xz.
    const int32_t cx = TruncToInt(p.x / 256.0f), cz = TruncToInt(p.z / 256.0f);
    for (int32_t z = std::max(cz - 2, 0); z <= std::min(cz + 2, kMarkerGridSide - 1); ++z) {
        for (int32_t x = std::max(cx - 2, 0); x <= std::min(cx + 2, kMarkerGridSide - 1); ++x) {
            const uint16_t m = SectorMarkers[size_t(z) * kMarkerGridSide + size_t(x)];
            // Only values below 256 name decoration records; sector-file markers never do.
            if (m == kMarkerEmpty || m >= 256) continue;
            DecorationModelInfo info;
            if (!GetDecorationModel(m, info)) continue;
            if (info.collisionRadius < 10 || info.top < 150) continue;
            const float dx = float(x) * 256.0f + 128.0f - p.x, dz = float(z) * 256.0f + 128.0f - p.z;
            if (std::sqrt(dx * dx + dz * dz) <= float(info.collisionRadius) + 80.0f) return true;
        }
    }
    return false;
}

bool FloorProbeFar(Character& c, const Vec3& p, float shift) {
    const float height = c.typeRecord ? c.typeRecord->boundHeight : 0.0f;
    // Probes the floor at a diagonal shift from the point. With surroundings bit 4 set, the
    // character's own height is used instead, so no drop is reported; a difference over 400 counts
    // as far.
    float floor = FindFloorBelow(ClipContextMain, p.x + shift, p.y, p.z + shift, 120.0f, height, 0.75f * height);
    if (c.surroundings & 4) floor = c.position.y;
    return std::fabs(floor - c.position.y) > 400.0f;
}

}  // namespace

// ---- decisions -----------------------------------------------------------------------------

bool FireChance(const Character& c) {
    // One draw per call. Example: fireRate 50 at 12800 units gives (1 - 0.25) x 50 = 37.5, so the
    // shot is taken when the draw is below 37.5.
    const int32_t r = RandomInt(99);
    const float rate = c.typeRecord ? c.typeRecord->fireRate : 0.0f;
    const float chance = (1.0f - c.targetDistance / 51200.0f) * rate;
    return chance > float(r);
}

bool IsInMeleeRange(const Character& c) {
    // Scripted characters always count as in melee range. Others need an attack state, no stroke
    // already playing, a distance within minDistance..attackRange and a facing within 0.4 rad
    // (about 23 degrees) of the target.
    if (Scripted(c)) return true;
    if (!c.typeRecord || !IsAttackState(c.aiState) || IsAttackStrokeSlot(c.slot)) return false;
    const float d = c.targetDistance;
    if (d < c.typeRecord->minDistance || d > c.typeRecord->attackRange) return false;
    return FacingAngleToTarget(c) <= 0.4f;
}

extern "C" int32_t IsTargetInAttackRange(Character* character) {
    if (!character) return 0;
    const Character& c = *character;
    // Either variant bit in 0x81 rules the attack out before anything else, even for scripted
    // characters.
    if (c.variantBits & 0x81) return 0;
    if (Scripted(c)) return 1;
    if (!c.typeRecord || !IsAttackState(c.aiState) || IsFireSlot(c.slot)) return 0;
    const CharacterType& t = *c.typeRecord;
    const float d = c.targetDistance;
    // The distance must lie within the view range and within minFireDistance..fireDistance. The
    // final fire-chance draw makes the answer random and uses up a draw on every call that gets
    // that far.
    if (d > ViewRangeUnits() || d < t.minFireDistance || d > t.fireDistance) return 0;
    if (FacingAngleToTarget(c) > 0.4f) return 0;
    return FireChance(c) ? 1 : 0;
}

extern "C" int32_t PickAnimationVariant(Character* character, int32_t slot) {
    if (!character) return slot;
    int32_t v = slot;
    // The highest of the four low variant bits picks slot + bit + 1. Example: bits 0101 and slot
    // 20 give 23; if slot 23 has no track, 20 is returned.
    for (int32_t bit = 3; bit >= 0; --bit)
        if (character->variantBits & (1u << bit)) {
            v = slot + bit + 1;
            break;
        }
    // A variant past the last slot has no track.
    if (v < 0 || v >= kAnimationSlots || !HasAnimationSlot(*character, v)) return slot;
    return v;
}

Vec3 SideStepGoal(const Character& c, bool right) {
    Vec3 u = Flat(Sub(c.attackTarget, c.position));
    const float length = Length(u);
    // A target at the character's own xz position leaves u at zero, so the goal is the position
    // itself.
    if (length > 0.0f) u = Scale(u, 1.0f / length);
    const Vec3 side = right ? Vec3{u.z, 0.0f, -u.x} : Vec3{-u.z, 0.0f, u.x};
    return Add(c.position, Scale(side, 128.0f));
}

extern "C" int32_t FindEvadePoint(Character* character, float* point) {
    if (!character || !point || !character->sectorRecord) return 0;
    const Character& c = *character;
    const PathNet* net = CharacterPathNet(c);
    if (!net || !net->nodes) return 0;
    // Only the first node within 512 units with a radius of at least 64 matters, and only as a
    // gate. The returned point is not the node: it lies 128 units sideways of the character,
    // across the line to the player, on a randomly drawn side.
    for (int32_t i = 0; i < net->nodeCount; ++i) {
        const WaypointNode& n = net->nodes[i];
        if (Length(Sub(n.position, c.position)) > 512.0f || n.radius < 64.0f) continue;
        Vec3 u = Flat(Sub(AiTargetPoint, c.position));
        u = Normalised(u);
        const bool left = RandomInt(16) < 9;
        const Vec3 side = left ? Vec3{-u.z, 0.0f, u.x} : Vec3{u.z, 0.0f, -u.x};
        const Vec3 p = Add(c.position, Scale(side, 128.0f));
        point[0] = p.x;
        point[1] = p.y;
        point[2] = p.z;
        return 1;
    }
    return 0;
}

void ChooseRandomWalkGoal(Character& c, float range) {
    float x = c.position.x, z = c.position.z;
    // Makes up to 128 tries, each clamped into 4096..256000. The first try with |dx| + |dz| of at
    // least range / 3 is kept, otherwise the last try. Near the clamp limits, every try can fall
    // short.
    for (int32_t i = 0; i < 128; ++i) {
        x = std::clamp(c.position.x + RandomFloatSigned(range), 4096.0f, 256000.0f);
        z = std::clamp(c.position.z + RandomFloatSigned(range), 4096.0f, 256000.0f);
        if (std::fabs(x - c.position.x) + std::fabs(z - c.position.z) >= range / 3.0f) break;
    }
    c.moveGoal = {x, GetLandHeight(x, z), z};
}

// ---- heading and steering ------------------------------------------------------------------

bool IsPointBlocked(const Character& c, Vec3 p) {
    const int32_t cx = TruncToInt(p.x / 256.0f), cz = TruncToInt(p.z / 256.0f);
    // Cells outside 4..1010 on either axis count as blocked.
    if (cx < 4 || cx > 1010 || cz < 4 || cz > 1010) return true;
    // Water is a flag of the 512-unit terrain cell, a coarser grid than the 256-unit cells above.
    const size_t waterRow = size_t(cz / 2), waterColumn = size_t(cx / 2);
    const bool water = (TerrainCellFlags[waterRow * kMarkerGridSide + waterColumn] & 0x80) != 0;
    // On a dry, uncovered cell, the point is blocked when the ground is more than 300 units from
    // its height. It is also blocked when any diagonal neighbour 256 units away differs from that
    // ground by more than 320.
    if (!c.coveredCell && !water) {
        const float ground = GetLandHeight(p.x, p.z);
        if (std::fabs(ground - p.y) > 300.0f) return true;
        p.y = ground;
        const float offsets[4][2] = {{256, 256}, {-256, 256}, {256, -256}, {-256, -256}};
        for (const auto& o : offsets)
            if (std::fabs(GetLandHeight(p.x + o[0], p.z + o[1]) - p.y) > 320.0f) return true;
    }
    return DecorationNear(p);
}

int32_t ScoreHeadingObstruction(Character& c, float heading) {
    const float step = c.sector >= 0 ? 96.0f : 128.0f;
    const float goal = std::sqrt(c.goalVector.x * c.goalVector.x + c.goalVector.z * c.goalVector.z);
    // Samples start 32 units out and step 96 inside a sector, 128 outside, up to 10 of them,
    // stopping 256 short of the goal. Example: a goal 1000 units away outside a sector gives 744 /
    // 128, truncated to 5 samples, at 32, 160, 288, 416 and 544.
    const int32_t steps = std::min(TruncToInt((goal - 256.0f) / step), 10);
    if (steps <= 0) return 0;
    const Vec3 along = {-std::sin(heading), 0.0f, -std::cos(heading)};
    const float radius = c.typeRecord ? c.typeRecord->boundWidth : 0.0f;
    const float height = c.typeRecord ? c.typeRecord->boundHeight : 0.0f;
    int32_t score = 0;
    float distance = 32.0f;
    for (int32_t k = 1; k <= steps; ++k, distance += step) {
        const Vec3 p = Add(c.position, Scale(along, distance));
        score += IsPointBlocked(c, p) ? 1 : 0;
        // On a covered cell, the volume tests at samples 1 and 3 and the floor probes at sample 2
        // return 100 outright. That outranks any count of blocked samples plus the turn penalty.
        if (!c.coveredCell) continue;
        if (k == 1 && IsVolumeBlocked(ClipContextMain, p.x, p.y, p.z, radius / 2.0f, height, height / 3.0f))
            return 100;
        if (k == 3 && IsVolumeBlocked(ClipContextMain, p.x, p.y, p.z, radius, height, height / 2.0f)) return 100;
        if (k == 2 && (FloorProbeFar(c, p, -200.0f) || FloorProbeFar(c, p, 260.0f) || FloorProbeFar(c, p, 400.0f)))
            return 100;
    }
    return score;
}

void SteerAroundObstaclesWith(Character& c, int32_t (*score)(Character&, float)) {
    // Characters whose type has no speed in slot 6, or that are in the middle of a stroke, are not
    // steered.
    if (!c.typeRecord || c.typeRecord->slotSpeeds[6] == 0.0f || IsAttackStrokeSlot(c.slot)) return;
    c.heading = std::fmod(c.heading, kTwoPi);
    if (c.heading < 0.0f) c.heading += kTwoPi;
    const int32_t n = c.coveredCell ? 6 : 12;
    if (score(c, c.heading) == 0) {
        c.obstructionMs = 0;
        return;
    }
    // After more than 2000 ms blocked, a wander time of 2000 plus RandomInt(6000) ms starts, an
    // eighth of that inside a sector, and the obstruction clock restarts.
    c.obstructionMs += FrameTime.ms;
    if (c.obstructionMs > 2000) {
        c.obstructionMs = 0;
        c.wanderMs = 2000 + RandomInt(6000);
        if (c.sector >= 0) c.wanderMs /= 8;
    }
    float best = c.heading;
    int32_t bestScore = -1;
    // Candidates alternate +k and -k steps of pi / n: 30 degrees on covered cells, 15 elsewhere.
    // Each adds an integer penalty of (k - 1) / 2, so k = 5 pays 2. The first clear candidate is
    // taken; otherwise the lowest score wins, and on a tie the earlier candidate.
    for (int32_t k = 1; k <= n; ++k) {
        for (const float sign : {1.0f, -1.0f}) {
            const float h = c.heading + sign * float(k) * kPi / float(n);
            const int32_t s = score(c, h) + (k - 1) / 2;
            if (s == 0) {
                c.heading = h;
                return;
            }
            if (bestScore < 0 || s < bestScore) {
                bestScore = s;
                best = h;
            }
        }
    }
    c.heading = best;
}

void SteerAroundObstacles(Character& c) { SteerAroundObstaclesWith(c, ScoreHeadingObstruction); }

void DodgePlayerAim(Character& c) {
    if (Scripted(c) || !c.typeRecord) return;
    if (c.aiState != kAiAttack && c.aiState != kAiAttack2 && c.aiState != kAiAttack4 && c.aiState != kAiAttack6)
        return;
    const CharacterType& t = *c.typeRecord;
    if ((c.surroundings & 4) || c.targetDistance < t.attackRange) return;
    if (IsSideMoveSlot(c.slot) || IsRunBackSlot(c.slot)) return;
    // Example: a target 2248 units away with attack range 200 and waveRun 1 gives 0.5, capped at
    // 0.3 rad; a fire slot quarters it. The nudge applies on every frame that the host view lies
    // within about 18 degrees of the line to the character, toward the side the cross product
    // gives.
    float weave = std::min((c.targetDistance - t.attackRange) * t.waveRun / 4096.0f, 0.3f);
    if (IsFireSlot(c.slot)) weave *= 0.25f;
    const Vec3 v = HostViewDirection();
    const Vec3 u = Normalised(Sub(c.position, AiTargetPoint));
    if (Dot(v, u) > 0.95f) c.heading += Cross(v, u).y <= 0.0f ? weave : -weave;
}

void HeadForGoal(Character& c) {
    const bool scripted = Scripted(c);
    // Order of precedence: a scripted hold-yaw keeps the heading. Side and run-back slots of
    // non-scripted characters, and scripted attack-only tasks, face the attack target. Everything
    // else heads along goalVector. DodgePlayerAim runs after every branch but returns at once for
    // scripted characters.
    if (scripted && (c.taskFlags & kTaskHoldYaw)) {
        // keeps its heading
    } else if (!scripted && (IsSideMoveSlot(c.slot) || IsRunBackSlot(c.slot))) {
        c.heading = WorldAngle(Sub(c.attackTarget, c.position));
    } else if (scripted && (c.taskFlags & kTaskAttackSet) && !(c.taskFlags & kTaskMoveSet)) {
        c.heading = WorldAngle(Sub(c.attackTarget, c.position));
    } else {
        c.heading = WorldAngle(c.goalVector);
    }
    DodgePlayerAim(c);
}

// ---- the animation and state choice --------------------------------------------------------

void SelectBehaviour(Character& c) {
    // Scripted characters only advance their task counters and phase. Non-scripted characters
    // without a type record choose nothing.
    if (Scripted(c)) {
        TaskBehaviour(c);
        return;
    }
    if (!c.typeRecord) return;
    OtherBehaviour(c);
}
