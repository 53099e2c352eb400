// The contact solver and sleeping: impulses with restitution per contact and per pair of
// bodies, the friction correction, and the rest test. The step's own thread.
#include "sim/physics_local.h"

#include <cmath>

#include "core/core.h"
#include "sim/physics_world.h"

using namespace phys;

namespace {

// A contact gets an impulse only while the point's speed along the normal is at most 0.1 and its
// squared speed reaches a floor: 0.0001 (speed 0.01) against the static world, 0.01 (speed 0.1)
// between bodies.
constexpr float kApproachLimit = 0.1f;
constexpr float kStaticMinSpeedSq = 0.0001f;
constexpr float kPairMinSpeedSq = 0.01f;
constexpr float kRestThreshold = 1e-5f;
// A body sleeps once its rest time reaches 35 steps of the current dt, e.g. 0.35 s at dt 0.01.
constexpr float kSleepSteps = 35.0f;

// IntegrateBody writes the other slot and swaps, so this is always the pose the sub-step works on.
BodyState& Current(PhysicsBody& body) { return body.states[body.currentSlot]; }

Vec3 PointVelocity(const BodyState& s, const Vec3& r) { return Add(s.velocity, Cross(s.angularVelocity, r)); }

// n . ((I^-1 (r x n)) x r): what the lever arm adds to the impulse denominator.
float AngularTerm(const BodyState& s, const Vec3& r, const Vec3& n) {
    return Dot(n, Cross(Mul(s.worldInverseInertia, Cross(r, n)), r));
}

// A non-finite or zero denominator gives no impulse rather than a poisoned state.
bool UsableDenominator(float d) { return std::isfinite(d) && d > 0.0f; }

// j = -(1+e)·approach / (1/m + angular term). Example: inverse mass 0.5, no lever, approach -2, e
// 0.5 gives j = 6, a velocity change of 3 along n, leaving +1 = -e·approach.
void ResolveStatic(PhysicsBody& body, const Vec3& r, const Vec3& n, float e) {
    const BodyState& s = Current(body);
    const Vec3 vp = PointVelocity(s, r);
    const float approach = Dot(vp, n);
    if (!(approach <= kApproachLimit && LengthSq(vp) >= kStaticMinSpeedSq)) return;
    const float denominator = body.shape->inverseMass + AngularTerm(s, r, n);
    if (!UsableDenominator(denominator)) return;
    const float j = -(1.0f + e) * approach / denominator;
    ApplyImpulseAt(body, r, Scale(n, j));
}

// vrel is taken before either impulse, so applying the partner's share first does not change the
// body's; both bodies are woken by ApplyImpulseAt.
void ResolvePair(PhysicsBody& body, PhysicsBody& partner, const Vec3& r1, const Vec3& r2, const Vec3& n,
                 float e) {
    const BodyState& a = Current(body);
    const BodyState& b = Current(partner);
    const Vec3 vrel = Sub(PointVelocity(a, r1), PointVelocity(b, r2));
    const float approach = Dot(vrel, n);
    if (!(approach <= kApproachLimit && LengthSq(vrel) >= kPairMinSpeedSq)) return;
    const float denominator = body.shape->inverseMass + partner.shape->inverseMass + AngularTerm(a, r1, n) +
                              AngularTerm(b, r2, n);
    if (!UsableDenominator(denominator)) return;
    const Vec3 impulse = Scale(n, -(1.0f + e) * approach / denominator);
    ApplyImpulseAt(partner, r2, Scale(impulse, -1.0f));
    ApplyImpulseAt(body, r1, impulse);
}

bool InList(PhysicsBody* const* list, int32_t count, const PhysicsBody* body) {
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == body) return true;
    return false;
}

void ResolveContact(PhysicsBody& body, const BodyContact& c) {
    // Dividing by 128 puts the lever arm in the velocity scale, matching IntegrateBody moving
    // positions by 128·velocity·h.
    const Vec3 r = Scale(c.leverArm, 1.0f / 128.0f);
    if (!c.partner) {
        ResolveStatic(body, r, c.normal, c.elasticity);
        return;
    }
    PhysicsBody& partner = *c.partner;
    // The pair is skipped when the partner already resolved it; otherwise this body is entered in
    // the partner's list, cleared by EndSubStep, so the partner skips it. With the partner's list
    // full the pair can be resolved twice.
    if (InList(body.resolvedWith, body.resolvedWithCount, &partner)) return;
    const Vec3 r2 = Scale(c.partnerLeverArm, 1.0f / 128.0f);
    ResolvePair(body, partner, r, r2, c.normal, body.shape->elasticity * partner.shape->elasticity);
    if (partner.resolvedWithCount < kBodyResolvedWithSlots)
        partner.resolvedWith[partner.resolvedWithCount++] = &body;
}

// mu is the largest sliding speed taken away per contact and sub-step.
void ApplyFriction(BodyState& s, const Vec3& r, const Vec3& n, float mu) {
    const Vec3 vp = Add(s.velocity, Cross(s.angularVelocity, r));
    const float along = Dot(vp, n);
    if (along > 0.0f) return;
    Vec3 vt = Sub(vp, Scale(n, along));
    float length = Length(vt);
    if (length > mu) {
        vt = Scale(vt, mu / length);
        length = mu;
    }
    s.angularVelocity = Add(s.angularVelocity, Cross(r, Scale(vt, -1.0f)));
    if (Length(s.velocity) < length) s.velocity = {0.0f, 0.0f, 0.0f};
    else s.velocity = Sub(s.velocity, Scale(vt, 0.5f));
}

}  // namespace

// Velocities change at once, so later contacts in the same pass see them; the accumulated impulses
// stay until EndSubStep.
void ApplyImpulseAt(PhysicsBody& body, const Vec3& r, const Vec3& impulse) {
    BodyState& s = Current(body);
    const Vec3 angular = Cross(r, impulse);
    s.impulse = Add(s.impulse, impulse);
    s.angularImpulse = Add(s.angularImpulse, angular);
    s.angularVelocity = Add(s.angularVelocity, Mul(s.worldInverseInertia, angular));
    s.velocity = Add(s.velocity, Scale(impulse, body.shape->inverseMass));
    WakeBody(body);
}

void WakeBody(PhysicsBody& body) {
    body.restTime = 0.0f;
    body.flags &= ~kBodyAsleep;
    body.flags |= kBodyMoving;
}

// The asleep bit is cleared before recursing, so a cycle of neighbours ends; unlike WakeBody it
// leaves kBodyMoving as it is.
void WakeBodyAndNeighbours(PhysicsBody& body) {
    body.flags &= ~kBodyAsleep;
    body.restTime = 0.0f;
    for (int32_t i = 0; i < body.neighbourCount; ++i) {
        PhysicsBody* n = body.neighbours[i];
        if (n && (n->flags & kBodyAsleep)) WakeBodyAndNeighbours(*n);
    }
}

bool TestBodySleep(PhysicsBody& body, float dt) {
    const BodyState& s = Current(body);
    // Tests displacement per step: at dt 0.01 the limit is a speed of about 0.316.
    if (LengthSq(Scale(s.velocity, dt)) < kRestThreshold && LengthSq(Scale(s.angularVelocity, dt)) < kRestThreshold) {
        body.restTime += dt;
        body.flags &= ~kBodyMoving;
    } else {
        body.restTime = 0.0f;
        body.flags |= kBodyMoving;
    }
    // Nothing here clears kBodyAsleep; only waking does.
    if (body.restTime >= kSleepSteps * dt) body.flags |= kBodyAsleep;
    return (body.flags & kBodyMoving) != 0;
}

void ResolveContacts(PhysicsBody& body) {
    if (body.contactCount == 0) return;
    // Static contacts come first, then pairs, then friction, which sees the speeds every impulse
    // left.
    for (int32_t i = 0; i < body.contactCount; ++i)
        if (!body.contacts[i].partner) ResolveContact(body, body.contacts[i]);
    for (int32_t i = 0; i < body.contactCount; ++i)
        if (body.contacts[i].partner) ResolveContact(body, body.contacts[i]);
    for (int32_t i = 0; i < body.contactCount; ++i) {
        const BodyContact& c = body.contacts[i];
        const float mu = c.partner ? c.friction * c.partner->shape->friction : c.friction;
        ApplyFriction(Current(body), Scale(c.leverArm, 1.0f / 128.0f), c.normal, mu);
    }
}
