/*
 * Moves one player for one tick and keeps the state around the movement in step. MovePlayer builds
 * the view and forward vectors, handles the carried body and the use key, and steers the velocity
 * toward a wished velocity under an acceleration limit. It then moves the position through
 * surfaces gathered into ClipContextMain in sub-steps of at most 24 units. Last it derives the
 * state flags, slope, eye height and fall damage. The helpers share ClipContextMain and
 * TriggerActivatorAuth, which MovePlayer sets before collision moves and clears afterwards. Only
 * an authoritative call moves physics bodies, derives flags or applies fall damage.
 */
#include "sim/player_movement.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/ai_queries.h"
#include "sim/camera.h"
#include "sim/clip_surfaces.h"
#include "sim/physics_world.h"
#include "sim/player_avatars.h"
#include "sim/trace.h"
#include "world/world.h"

// A smoothed rise-over-run from past moves: positive while climbing, negative while descending. It
// is one global carried across calls and scales the speed in the slope step.
float SlopeState = 0.0f;

namespace {

using namespace vec3;

// The eye height the view eases back to, and the height above the feet where the use probe starts.
constexpr float kEyeRest = 220.0f;
constexpr float kSubStepLength = 24.0f;
constexpr int32_t kMaxSubSteps = 256;
// From the 17th sub-step on, surfaces are gathered again. By then the player has moved up to 16 ×
// 24 = 384 units, past the 256-unit gather radius.
constexpr int32_t kRegatherFromStep = 17;
constexpr float kGatherRadius = 256.0f;
constexpr uint32_t kGatherFaceFlags = 0x40000004u;
constexpr float kHeight = 240.0f;
constexpr float kStepHeight = 74.0f;
constexpr float kSettleRadius = 32.0f;
constexpr float kMoveRadius = 60.0f;
constexpr float kUseReach = 512.0f;
constexpr float kCarryAhead = 80.0f;
constexpr float kFlightSpeed = 96.0f;
// Velocities are in units of 128 world units a second, so a displacement is v × dt × 128.
constexpr float kUnitsPerSecond = 128.0f;
// A body is offered for carrying only below this mass and root radius.
constexpr float kLiftableMass = 30.0f;
constexpr float kLiftableRadius = 180.0f;
constexpr float kThrowImpulse = 120.0f;
constexpr float kThrowSpin = 0.05f;
constexpr float kThrowAhead = 48.0f;

constexpr int32_t kMovementKeys = kKeyForward | kKeyBack | kKeyStrafeLeft | kKeyStrafeRight;

Vec3 Position(const Player& p) { return {p.position[0], p.position[1], p.position[2]}; }
void SetPosition(Player& p, const Vec3& v) {
    p.position[0] = v.x;
    p.position[1] = v.y;
    p.position[2] = v.z;
}
Vec3 Velocity(const Player& p) { return {p.velocity[0], p.velocity[1], p.velocity[2]}; }
void SetVelocity(Player& p, const Vec3& v) {
    p.velocity[0] = v.x;
    p.velocity[1] = v.y;
    p.velocity[2] = v.z;
}
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Keeps a bad velocity from reaching positions, states and saves.
void ResetNonFiniteVelocity(Player& p) {
    if (!Finite(Velocity(p))) SetVelocity(p, {0.0f, 0.0f, 0.0f});
}

// The carried body's index (0-based) when the record's carriedBody names an active body of
// the physics world, else -1. A stale or hostile number is dropped from the record.
int32_t CarriedBody(Player& p) {
    // carriedBody is 1-based, with 0 meaning empty hands. Example: 3 names body 2.
    if (p.carriedBody == 0) return -1;
    const int32_t body = p.carriedBody - 1;
    if (body < 0 || body >= PhysicsBodies.count || !PhysicsBodies.bodies ||
        PhysicsBodies.bodies[body].inactive) {
        // The throw charge is cleared too, so no throw fires for a body that is gone.
        p.carriedBody = 0;
        p.throwCharge = 0.0f;
        return -1;
    }
    return body;
}

void GatherAround(const Vec3& position, int32_t carried) {
    // The carried body is left out of the gathered surfaces, so the player never collides with
    // what is in hand.
    ClipContextMain.excludedCharacter = -1;
    ClipContextMain.ownBody = carried;
    CollectClipSurfaces(ClipContextMain, position.x, position.y, position.z, 0, kGatherRadius,
                        kGatherFaceFlags);
}

// The body held in front of the player, turned with its yaw.
void PlaceCarriedBody(int32_t body, const Player& p) {
    // t is the transpose of the yaw matrix. The body sits 100 units above the feet, offset 80
    // units along the negated third row of t. Both are written to the published pose under the
    // lock, and StopBody then zeroes its motion before the next step.
    Mat3 m;
    EulerToMatrix(m, 0.0f, -p.yaw, 0.0f);
    Mat3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r * 3 + c] = m.m[c * 3 + r];
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        PhysicsBodyState& state = PhysicsBodies.bodies[body];
        state.orientation = t;
        state.position = Sub(Add(Position(p), {0.0f, 100.0f, 0.0f}), Scale(Row(t, 2), kCarryAhead));
    }
    StopBody(body);
}

// A body in hand never sleeps or rests, and follows the player through the object grid.
void KeepCarriedBodyAwake(int32_t body) {
    KeepBodyAwake(body);
    // The body is relinked into the grid on odd frame counts only.
    if (FrameTime.frameCounter % 2 != 0) LinkBodyToGrid(body);
}

// While use is held, a positive allowUse fires that trigger with the player's authorisation.
// Otherwise, once the cooldown has run out, a carried body charges a throw at 2 a second up to 1
// (full after 0.5 s), or empty hands take the body that allowKeepObj names. Releasing with a
// charge plays the throw sound and throws. Only an authoritative call pushes the body. Nothing
// happens during playback.
void UseStep(Player& p, int32_t keys, int32_t& carried, const Vec3& view, float dt,
             bool authoritative) {
    if (RecordState.playback != 0) return;
    const EngineVarIndexTable& v = EngineVarIndexes;
    if (keys & kKeyUse) {
        const float allowUse = EngineFloat(v.allowUse);
        if (allowUse > 0.0f) {
            TriggerActivatorAuth = p.autorize;
            UseTrigger(static_cast<int32_t>(allowUse));
        } else if (p.useCooldown == 0.0f) {
            if (carried >= 0) {
                p.throwCharge = std::fmin(p.throwCharge + 2.0f * dt, 1.0f);
            } else if (EngineFloat(v.allowKeepObj) > 0.0f) {
                // allowKeepObj holds body + 1, as UseProbe writes it, which matches carriedBody's
                // 1-based form. CarriedBody then checks it and sets carried to the 0-based index
                // or -1.
                p.carriedBody = static_cast<int32_t>(EngineFloat(v.allowKeepObj));
                p.useCooldown = 0.3f;
                carried = CarriedBody(p);
            }
        }
        return;
    }
    if (p.throwCharge == 0.0f) return;
    SetEngineFloat(v.param1, p.throwCharge);
    RunProcedure(HookProcedures.playerThrowObjectSound);
    // The body leaves the hand a little farther ahead, with a small random lever for a tumble.
    if (authoritative && carried >= 0)
        PushBody(carried, Scale(view, p.throwCharge * kThrowImpulse), kThrowSpin, kThrowAhead);
    p.throwCharge = 0.0f;
    p.carriedBody = 0;
    carried = -1;
}

// The use probe along the view: what the use key would reach next.
void UseProbe(const Player& p, int32_t carried, const Vec3& view) {
    // A 512-unit trace from the eye along the view. Bodies are traced only while the hands are
    // free and the cooldown is done. The results land in allowKeepObj (body + 1, or 0) and
    // allowUse (hitD when positive). Both are cleared first, so a miss leaves nothing stale.
    const EngineVarIndexTable& v = EngineVarIndexes;
    TraceSegmentRecord& s = SharedTrace.segments[0];
    SharedTrace.count = 1;
    s.start = Add(Position(p), {0.0f, kEyeRest, 0.0f});
    s.end = Add(s.start, Scale(view, kUseReach));
    const bool mayLift = carried < 0 && p.useCooldown == 0.0f;
    TraceSegment(SharedTrace, mayLift ? (kTraceUseTriggers | kTraceEntities | kTraceBodyEntities)
                                      : kTraceUseTriggers);
    SetEngineFloat(v.allowKeepObj, 0.0f);
    SetEngineFloat(v.allowUse, 0.0f);
    if (s.hitKind == static_cast<int32_t>(kTraceBodyEntities)) {
        const int32_t body = s.hitA;
        float mass = 0.0f, radius = 0.0f, halfDepth = 0.0f;
        // Only bodies under both carry limits are offered.
        if (body >= 0 && body < PhysicsBodies.count && GetBodyCarryShape(body, mass, radius, halfDepth) &&
            mass < kLiftableMass && radius < kLiftableRadius)
            SetEngineFloat(v.allowKeepObj, static_cast<float>(body + 1));
    }
    if (s.hitD > 0) SetEngineFloat(v.allowUse, static_cast<float>(s.hitD));
}

bool StairGroup(uint32_t group) {
    if (group == 0 || group >= static_cast<uint32_t>(kGGroupSlots)) return false;
    const GGroup& g = GGroups.groups[group];
    // memchr makes sure the name ends inside its array before strstr reads it.
    return std::memchr(g.name, 0, sizeof g.name) && std::strstr(g.name, "stair") != nullptr;
}

uint16_t DeriveStateFlags(const Player& p, const Vec3& position) {
    uint16_t flags = 0;
    if (!DebugVars.fly) {
        // The probe starts 2 units below the position. If the collision move lifts it back to
        // within 0.5 of the position, a floor is there. In noclip the probe is never moved, so the
        // player is not on ground; fly skips the test entirely.
        Vec3 probe = Sub(position, {0.0f, 2.0f, 0.0f});
        if (!DebugVars.noclip) {
            // The probe's move must not overwrite what the real move reported, and a trigger
            // it touches sees the player's own authorisation (never a refusal for lack of it).
            const uint32_t floor = ClipContextMain.floorGroup, contact = ClipContextMain.contactGroup;
            const Vec3 normal = ClipContextMain.contactNormal;
            TriggerActivatorAuth = p.autorize;
            MoveWithCollision(ClipContextMain, probe, kMoveRadius, kHeight, kStepHeight);
            TriggerActivatorAuth = 0;
            ClipContextMain.floorGroup = floor;
            ClipContextMain.contactGroup = contact;
            ClipContextMain.contactNormal = normal;
        }
        if (probe.y >= position.y - 0.5f) flags |= kStateOnGround;
    }
    if (StairGroup(ClipContextMain.contactGroup)) {
        const Vec3 h = Normalised({p.viewDirection[0], 0.0f, p.viewDirection[2]});
        const float facing = Dot(h, ClipContextMain.contactNormal);
        // On a stair group, the player counts as on stairs when facing into the contact normal
        // (dot ≤ -0.7) or when the dot is exactly 0.
        if (facing <= -0.7f || facing == 0.0f) flags |= kStateOnStairs;
    }
    const float water = GetWaterLevelAtPoint(position.x, position.y, position.z);
    // Eyes count as under water within 16 units above the surface. Feet are wet from 4 units of
    // depth. Swimming needs water above y - 128 with land more than 48 below the feet.
    if (position.y + p.eyeHeight <= water + 16.0f) flags |= kStateEyesUnderWater;
    else if (water >= position.y + 4.0f) flags |= kStateFeetInWater;
    if (water > position.y - 128.0f && GetLandHeight(position.x, position.z) < position.y - 48.0f)
        flags |= kStateSwimming;
    if (TestObstacleNear(position.x, position.y, position.z)) flags |= kStateObstacleNear;
    return flags;
}

void UpdateEyeHeight(Player& p, float dt) {
    // The target speed is 1/8 of the gap to rest, plus one unit in its direction when that is 0.5
    // or more. Example: eye height 180 gives v 5 and t 6.
    const float v = (kEyeRest - p.eyeHeight) / 8.0f;
    const float t = std::fabs(v) >= 0.5f ? v + Sign(v) : v;
    // The speed first decays toward 0, then is pulled toward the target: toward half of it while
    // moving up, all of it otherwise.
    deltafunc(&p.eyeHeightSpeed, 0.0f, (std::fabs(p.eyeHeightSpeed) + 3.0f) * dt);
    if (p.eyeHeightSpeed > 0.0f)
        deltafunc(&p.eyeHeightSpeed, t / 2.0f, dt * 20.0f);
    else
        deltafunc(&p.eyeHeightSpeed, t, dt * 16.0f);
    const float before = p.eyeHeight;
    p.eyeHeight += p.eyeHeightSpeed * dt * 100.0f;
    // Crossing the rest height cuts the speed to a quarter.
    if ((before < kEyeRest) != (p.eyeHeight < kEyeRest)) p.eyeHeightSpeed *= 0.25f;
}

} // namespace

void MovePlayer(Player& p, float dt, int32_t authoritative) {
    const bool auth = authoritative != 0;
    // A non-finite dt or position leaves the player untouched.
    if (!std::isfinite(dt) || !Finite(Position(p))) return;
    ResetNonFiniteVelocity(p);
    const GameVarsRecord& g = GameVars;
    const int32_t keys = p.keys;
    const bool fly = DebugVars.fly != 0;

    // 1. View and forward directions.
    const float sy = std::sin(p.yaw), cy = std::cos(p.yaw);
    const float sp = std::sin(p.pitch), cp = std::cos(p.pitch);
    // Yaw 0 and pitch 0 look along (0, 0, -1). Forward is the horizontal part of the view.
    const Vec3 view = {cp * sy, -sp, -cy * cp};
    Vec3 forward = {sy, 0.0f, -cy};
    p.viewDirection[0] = view.x;
    p.viewDirection[1] = view.y;
    p.viewDirection[2] = view.z;

    // 2-4. The carried body, use, throw and keeping it awake. A prediction never touches the physics world.
    int32_t carried = CarriedBody(p);
    // The body is placed before UseStep, so a throw this tick leaves from in front of the player.
    // It is kept awake after, so only a body still in hand is kept.
    if (auth && carried >= 0) PlaceCarriedBody(carried, p);
    UseStep(p, keys, carried, view, dt, auth);
    if (auth && carried >= 0) KeepCarriedBodyAwake(carried);

    // 5-7.
    const bool steerByView = fly || (p.stateFlags & (kStateEyesUnderWater | kStateOnStairs));
    // Flying, eyes under water or on stairs, the player steers along the view and gravity is
    // skipped.
    if (steerByView) forward = view;
    const Vec3 old = Velocity(p);
    Vec3 velocity = old;
    if (!steerByView) velocity.y -= g.gforce * dt;

    // 8.
    if ((keys & kKeyRun) && (keys & kMovementKeys)) MakeNoiseAt({p.position[0], p.position[1], p.position[2]}, 1.0f);

    // 9. The wished direction.
    Vec3 wish = {0.0f, 0.0f, 0.0f};
    if (keys & kKeyDebugFlight) wish = Scale(Add(wish, forward), 0.5f);
    if (keys & kKeyForward) wish = Add(wish, forward);
    if (keys & kKeyBack) wish = Sub(wish, forward);
    if (keys & kKeyJump) {
        if (p.stateFlags & kStateEyesUnderWater) {
            wish.y += 0.5f;
        } else if (p.stateFlags & kStateSwimming) {
            const float water = GetWaterLevelAtPoint(p.position[0], p.position[1], p.position[2]);
            // The target pulls the feet toward 148 units below the surface. Example: y 0 and water
            // 200 give 2.6 upwards. Only a velocity below it is raised.
            const float target = (p.position[1] + 148.0f - water) * -0.05f;
            if (velocity.y < target) deltafunc(&velocity.y, target, dt * 50.0f);
            wish.y = target;
        }
    }
    // Forward turned a quarter turn on the horizontal plane. Example: (0, 0, -1) gives (1, 0, 0).
    const Vec3 side = {-forward.z, 0.0f, forward.x};
    if (keys & kKeyStrafeRight) wish = Add(wish, side);
    if (keys & kKeyStrafeLeft) wish = Sub(wish, side);

    // 10.
    const bool onGround = (p.stateFlags & kStateOnGround) != 0;
    const bool wishes = Length(wish) > 0.1f;
    if (wishes) {
        const float speed = (keys & kKeyRun) ? g.runspeed : g.walkspeed;
        // The wish is scaled to walk or run speed. It is cut to 60% when moving against forward
        // and scaled by pspeedJumpAccel in the air.
        wish = Scale(wish, speed / std::sqrt(Dot(wish, wish) + kLengthEpsilon));
        if (Dot(wish, forward) < -0.2f) wish = Scale(wish, 0.6f);
        if (!onGround) wish = Scale(wish, g.pspeedJumpAccel);
    }

    // 11. The acceleration limit.
    float limit;
    // With no wish, braking grows with speed: 2|v| plus the loss term on the ground, |v| plus it
    // in the air.
    if (onGround)
        limit = wishes ? g.pspeedfactorDefault : 2.0f * Length(velocity) + g.pspeedfactorLoss;
    else
        limit = wishes ? g.pspeedfactorAirDefault : Length(velocity) + g.pspeedfactorAirLoss;
    if (fly || (p.stateFlags & kStateEyesUnderWater)) limit = g.pspeedfactorDefault;
    // Stairs quadruple the limit and hide the weapon. Every other call runs the show-weapon hook.
    if (p.stateFlags & kStateOnStairs) {
        limit = g.pspeedfactorDefault * 4.0f;
        RunProcedure(HookProcedures.hideWeapon);
    } else {
        RunProcedure(HookProcedures.showWeapon);
    }

    // 12-13.
    const float slope = std::fmin(std::fmax((6.0f - SlopeState) / 6.0f, g.pspeedupAccelLimit),
                                  g.pspeeddnAccelLimit);
    const Vec3 target = {wish.x * slope, wish.y, wish.z * slope};
    Vec3 change = Sub(target, old);
    // While gravity applies, the limited change steers only the horizontal part.
    if (!steerByView) change.y = 0.0f;
    const float reach = limit * dt;
    // The change is capped at limit × dt. Example: limit 10 and dt 0.1 allow at most 1.
    if (Length(change) > reach) change = Scale(change, reach / std::sqrt(Dot(change, change) + kLengthEpsilon));
    velocity = Add(velocity, change);

    // 14. The jump.
    uint16_t flags = p.stateFlags;
    // A falling velocity is zeroed first. The boost grows with speed relative to runspeed and is
    // capped by the pspeedOverJump term. Below 1.1 × runspeed, the horizontal velocity is scaled
    // by pspeedJumpAccel.
    if ((keys & kKeyJump) && onGround) {
        if (velocity.y < 0.0f) velocity.y = 0.0f;
        const float ratio = g.runspeed > 0.0f ? Length(velocity) / g.runspeed : 0.0f;
        const float boost = std::sqrt(std::fmax(0.0f, (ratio * g.jumprunforce + g.jumpforce) * g.gforce));
        const float most = std::sqrt(std::fmax(0.0f, g.pspeedOverJump * g.jumpforce * g.gforce));
        velocity.y += std::fmin(boost, most);
        if (std::hypot(velocity.x, velocity.z) < 1.1f * g.runspeed) {
            velocity.x *= g.pspeedJumpAccel;
            velocity.z *= g.pspeedJumpAccel;
        }
        flags &= static_cast<uint16_t>(~kStateOnGround);
    }
    if (!Finite(velocity)) velocity = {0.0f, 0.0f, 0.0f};

    // 15-16. The displacement and its sub-steps.
    const bool flight = (keys & kKeyDebugFlight) != 0;
    Vec3 moveVelocity = velocity;
    if (flight) {
        // Debug flight takes the target itself and moves at a fixed speed of 96, whatever its
        // length.
        velocity = target;
        moveVelocity = Scale(velocity, kFlightSpeed / (Length(velocity) + kLengthEpsilon));
    }
    const Vec3 d = Scale(moveVelocity, dt * kUnitsPerSecond);
    const float distance = Length(d);
    // Example: 100 units give 1 + 4 = 5 sub-steps of 20. A non-finite distance, or 255 × 24 units
    // and more, gives 256.
    int32_t n = kMaxSubSteps;
    if (std::isfinite(distance) && distance / kSubStepLength < kMaxSubSteps - 1)
        n = 1 + static_cast<int32_t>(std::floor(distance / kSubStepLength));
    SetVelocity(p, velocity);

    // 17. Gather and settle.
    const Vec3 start = Position(p);
    Vec3 position = start;
    GatherAround(position, carried);
    // The groups are cleared, so only this tick's moves report a floor or contact.
    ClipContextMain.floorGroup = 0;
    ClipContextMain.contactGroup = 0;
    TriggerActivatorAuth = p.autorize;
    // start keeps the position from before this settling push, so the achieved movement below
    // includes it.
    if (!DebugVars.noclip) MoveWithCollision(ClipContextMain, position, kSettleRadius, kHeight, kStepHeight);

    // 18-19.
    p.useCooldown = std::fmax(0.0f, p.useCooldown - dt);
    if (FrameTime.tick200 != 0.0f) UseProbe(p, carried, view);

    // 20. The sub-steps.
    float carryRadius = 0.0f;
    if (carried >= 0) {
        float mass = 0.0f, radius = 0.0f, halfDepth = 0.0f;
        // The carried body's probe radius is twice its z half extent.
        if (GetBodyCarryShape(carried, mass, radius, halfDepth)) carryRadius = 2.0f * std::fabs(halfDepth);
    }
    const Vec3 stepMove = Scale(d, 1.0f / static_cast<float>(n));
    for (int32_t k = 0; k < n; ++k) {
        position = Add(position, stepMove);
        if (!DebugVars.noclip) {
            // A point 80 units ahead stands for the body in hand. Whatever the collision pushes it
            // by is applied to the player, so the player is held back when the body meets a
            // surface.
            if (carried >= 0 && carryRadius > 0.0f) {
                const Vec3 ahead = Add(position, Scale(view, kCarryAhead));
                Vec3 probe = ahead;
                MoveWithCollision(ClipContextMain, probe, carryRadius, kHeight, kStepHeight);
                position = Add(position, Sub(probe, ahead));
            }
            MoveWithCollision(ClipContextMain, position, kMoveRadius, kHeight, kStepHeight);
        }
        if (k + 1 >= kRegatherFromStep && k + 1 < n) GatherAround(position, carried);
    }

    // 21.
    p.ground = static_cast<int32_t>(ClipContextMain.floorGroup);
    TriggerActivatorAuth = 0;

    // 22. The state flags.
    if (auth) {
        // A non-authoritative call keeps the previous flags, with on-ground cleared by a jump.
        const uint16_t derived = DeriveStateFlags(p, position);
        flags = derived;
    }
    p.stateFlags = flags;

    // 23-24. The achieved movement and the slope.
    if (!flight && dt > 0.0f) {
        // The achieved velocity is displacement / (dt × 128). When falling, a non-positive
        // vertical part is kept and an upward one becomes 0, so landing ends the fall. A blocked
        // move takes the achieved velocity, or its average with the intended one when they point
        // apart.
        Vec3 achieved = Scale(Sub(position, start), 1.0f / (dt * kUnitsPerSecond));
        if (velocity.y < 0.0f) {
            velocity.y = achieved.y <= 0.0f ? achieved.y : 0.0f;
            achieved.y = velocity.y;
        }
        if (Length(achieved) < 1.1f * Length(velocity))
            velocity = Dot(achieved, velocity) < 0.0f ? Scale(Add(velocity, achieved), 0.5f) : achieved;

        // Climbing while not moving up pulls SlopeState toward rise × factor / (h + 1), after
        // zeroing a value of the other sign. Example: rise 10, h 9 and factor 2 give 2.
        const float rise = std::fmin(position.y - start.y, dt * 4096.0f);
        const float h = std::hypot(position.x - start.x, position.z - start.z);
        if (rise > 0.0f && velocity.y <= 0.0f) {
            if (SlopeState < 0.0f) SlopeState = 0.0f;
            deltafunc(&SlopeState, rise * g.pspeedupAccelFactor / (h + 1.0f),
                      (g.pspeedupAccelFactor + 40.0f) * dt);
        } else if (rise < 0.0f) {
            if (SlopeState > 0.0f) SlopeState = 0.0f;
            deltafunc(&SlopeState, rise * g.pspeeddnAccelFactor / (h + 1.0f),
                      (g.pspeeddnAccelFactor + 40.0f) * dt);
        } else {
            deltafunc(&SlopeState, 0.0f, dt * 16.0f);
        }
        if (!std::isfinite(SlopeState)) SlopeState = 0.0f;
    }
    if (!Finite(velocity)) velocity = {0.0f, 0.0f, 0.0f};

    // 25. The fall apex.
    if (old.y >= 0.0f && velocity.y < 0.0f) p.fallApex = std::fmax(start.y, position.y);

    // 26-27. The eye height.
    UpdateEyeHeight(p, dt);
    // Landing from a fall dips the eye by the drop / 48. Example: a 240-unit drop gives -5,
    // clamped to -4.
    if (old.y < -2.0f && velocity.y > old.y / 2.0f) p.eyeHeightSpeed -= (p.fallApex - position.y) / 48.0f;
    p.eyeHeightSpeed = std::fmin(std::fmax(p.eyeHeightSpeed, -4.0f), 4.0f);
    if (!std::isfinite(p.eyeHeight) || !std::isfinite(p.eyeHeightSpeed)) {
        p.eyeHeight = kEyeRest;
        p.eyeHeightSpeed = 0.0f;
    }

    // 28. Steps are climbed smoothly.
    if (d.y <= 0.0f && position.y > start.y) {
        const float goal = position.y;
        // A climbed step starts at most 16 units (more than 4 sub-steps) or 80 units below the
        // goal, never below start, then eases up. Example: start 0, goal 40, n 2 starts at 0.
        position.y = std::fmax(start.y, goal - (n > 4 ? 16.0f : 80.0f));
        deltafunc(&position.y, goal, (goal + 3.0f - position.y) * dt * 14.0f);
    }
    SetPosition(p, position);
    SetVelocity(p, velocity);

    // 29. Fall damage.
    if (auth) {
        // Damage needs the player on ground after falling faster than 10, below the fall
        // reference. param1 is the drop.
        if ((flags & kStateOnGround) && old.y < -10.0f && p.fallReference > position.y) {
            SetEngineFloat(EngineVarIndexes.param1, p.fallReference - position.y);
            RunProcedure(HookProcedures.playerFallDamage);
            p.fallReference = position.y;
        }
        // Wet feet, or a vertical velocity above -5, reset the reference, so only drops during a
        // real fall count.
        if ((flags & kStateFeetInWater) || velocity.y > -5.0f) p.fallReference = position.y;
    }
}

void RunPlayerControls() { RunProcedure(HookProcedures.clientWorkControls); }

// The carried body of a server record, 0-based. Returns -1 for no body or an index out of range.
int32_t PlayerBodyIndex(int32_t playerRecord) {
    if (playerRecord < 0 || playerRecord >= kMaxPlayers) return -1;
    const int32_t body = ServerPlayers[playerRecord].carriedBody - 1;
    if (body < 0 || body >= PhysicsBodies.count) return -1;
    return body;
}

Vec3 HostPlayerDirection() {
    const Player& p = ServerPlayers[0];
    return {p.viewDirection[0], p.viewDirection[1], p.viewDirection[2]};
}
