// The per-frame stepping of the three effect-object lists and the collision of one step.
#include "sim/gfx_objects.h"

#include <cmath>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/clip_surfaces.h"
#include "sim/dynamic_lights.h"
#include "sim/gfx_objects_local.h"
#include "sim/trace.h"
#include "world/world.h"

namespace {

// Added under square roots and to lengths, so a zero speed or normal divides by a small number
// instead of zero.
constexpr float kTinySquare = 1.1920929e-7f;
// The trace extends this far past both ends of the frame's motion, and a hit moves the object this
// far off the surface.
constexpr float kHitOffset = 8.0f;
// The kinds an effect object traces: terrain, decorations, sectors and bodied entities, and
// with "check_collisionm" everything but use triggers (they would turn a near wall into a hit
// without a face).
constexpr uint32_t kObjectTraceMask = kTraceTerrain | kTraceDecorations | kTraceSectors | kTraceBodyEntities;
constexpr uint32_t kObjectFullTraceMask = 1023u & ~kTraceUseTriggers;
// A hook may keep an object's age negative for ever; past this many steps in one frame the
// object waits for the next frame.
constexpr int kMaxStepsPerFrame = 2;

using gfx_local::SetScriptVar;
using gfx_local::WorldFrozen;
// Index 0, negative indices and indices past the count read as 0.
float ScriptVar(int32_t index) {
    return index > 0 && index < ScriptFloatVars.count && index < kScriptFloatVarCapacity ? ScriptFloatVars.values[index] : 0.0f;
}

// An unknown type yields an empty static record instead of null.
const GfxObjectType& TypeOf(const GfxObject& object) {
    static const GfxObjectType kNone{};
    const GfxObjectType* type = FindGfxObjectTypeRecord(object.type);
    return type ? *type : kNone;
}

// Objects at rest or holding a physics body are not stepped by their hooks.
bool Still(const GfxObject& o) { return (o.flags & kGfxAtRest) != 0 || o.body != 0; }

// An explicit Euler step: with dt 0.02 and speed.x 100, x grows by 2.
void Move(GfxObject& o) {
    const float dt = FrameTime.dt;
    o.position = {o.position.x + dt * o.speed.x, o.position.y + dt * o.speed.y, o.position.z + dt * o.speed.z};
    o.angle = {o.angle.x + dt * o.angularSpeed.x, o.angle.y + dt * o.angularSpeed.y, o.angle.z + dt * o.angularSpeed.z};
}

// The hooks read the object's age as the animation clock.
void PrepareStep(const GfxObject& o) {
    // Cleared so that only a collision line run by this step's hook requests a collision.
    GfxScriptState.collisionMode = 0;
    WaveTime.lifetime = o.lifetime;
    WaveTime.clock = o.age;
    ShaderTime = o.age;
    ShaderLocalTime = o.age;
}

const PathRecord* FollowedPath(const GfxObject& o) {
    if (o.path <= 0 || o.path >= kPathSlotCount) return nullptr;
    const PathRecord* path = PathInSlot(o.path);
    // The path lasts until the age in seconds reaches totalTime. For example, age 2500 ms with
    // totalTime 2.5 means no path.
    if (!path || !(static_cast<float>(o.age) / 1000.0f < path->totalTime)) return nullptr;
    return path;
}

float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 Scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void QueueHookEvent(const Vec3& p, int32_t hook, int32_t id, int32_t value) {
    QueueGameEvent(kGameEventGfxHook, p.x, p.y, p.z, hook, id, value);
}

// One step of main-list object i (steps 3 to 5 of its frame).
void StepMainObject(int32_t i) {
    GfxObject& o = GfxObjects.objects[i];
    PrepareStep(o);
    const PathRecord* path = FollowedPath(o);
    // Moving first lets a followed path override the position: startPosition is turned by the
    // point's basis and added to the path point.
    Move(o);
    if (path) {
        PathPoint point;
        const float seconds = static_cast<float>(o.age) / 1000.0f;
        if (PathPointAtDistance(path->origin.x, path->origin.y, path->origin.z, *path, seconds, point, 1.0f)) {
            Vec3 turned;
            Mat3TransformTransposed(point.basis, turned, o.startPosition);
            o.position = {point.position.x + turned.x, point.position.y + turned.y, point.position.z + turned.z};
        }
    }
    RunGfxObjectProcedure(TypeOf(o).run, &o);
    const uint32_t mode = GfxScriptState.collisionMode;
    if (mode == kGfxCheckWaterHit) {
        GfxScriptState.collisionMode = 0;
        const float h = GetWaterLevel(o.position.x, o.position.z);
        const bool upper = (o.flags & kGfxPostRender) != 0;
        // A kGfxPostRender object hits when it goes below the water level, any other object when
        // it goes above. Either way it is snapped onto the surface and ended by setting age and
        // lifetime to -1.
        if ((upper && o.position.y < h) || (!upper && o.position.y > h)) {
            o.position.y = h;
            o.age = o.lifetime = -1;
        }
    } else if (mode != 0 && !path) {
        CollideGfxObject(o, false, 0);
    }
}

// The caller must not advance its index, because the last object now fills slot i.
void EndMainObject(int32_t i) {
    RunGfxObjectProcedure(TypeOf(GfxObjects.objects[i]).done, &GfxObjects.objects[i]);
    ReleaseGfxObjectModel(GfxObjects.objects[i]);
    GfxObjects.objects[i] = GfxObjects.objects[GfxObjects.count - 1];
    --GfxObjects.count;
}

void EndServerObject(int32_t i) {
    GfxObject& o = ServerGfxObjects.objects[i];
    const int32_t v = EngineVarIndexes.vector;
    // The end position goes into three consecutive script variables, starting at the vector index,
    // before svdone runs.
    SetScriptVar(v, o.position.x);
    SetScriptVar(v + 1, o.position.y);
    SetScriptVar(v + 2, o.position.z);
    RunGfxObjectProcedure(TypeOf(o).svdone, &o);
    // The client end hook is queued as a game event carrying the object's id.
    if (const int32_t cldone = TypeOf(o).cldone; cldone != 0) QueueHookEvent(o.position, cldone, o.id, 0);
    ReleaseGfxObjectBody(o);
    ReleaseGfxObjectModel(o);
    ServerGfxObjects.objects[i] = ServerGfxObjects.objects[ServerGfxObjects.count - 1];
    --ServerGfxObjects.count;
}

} // namespace

// Each main object waits out startDelay, takes up to kMaxStepsPerFrame steps, and ends once its
// age reaches its lifetime. Lights and flares are aged after all objects.
void UpdateGfxObjects() {
    if (WorldFrozen()) return;
    for (int32_t i = 0; i < GfxObjects.count;) {
        GfxObject& o = GfxObjects.objects[i];
        SetScriptVar(EngineVarIndexes.index, static_cast<float>(i));
        o.startDelay -= FrameTime.ms;
        if (o.startDelay > 0) {
            ++i;
            continue;
        }
        // On its first frame an object's age goes from 0 to 1 and it steps once without adding
        // frame time.
        bool step = o.age == 0;
        if (step) {
            o.age = 1;
        } else {
            o.age += FrameTime.ms;
            o.runningTime += FrameTime.ms;
        }
        int steps = 0;
        bool ended = false;
        for (;;) {
            if (step) {
                if (Still(o)) break;
                ++steps;
                StepMainObject(i);
                // A non-negative age ends this frame's stepping. A hook that sets the age negative
                // makes the object step again, up to two steps.
                if (o.age >= 0) break;
            }
            // An age at or past the lifetime ends the object. For example, age and lifetime both
            // -1 after a water hit give -1 < -1, which is false.
            if (o.age < o.lifetime) {
                if (steps >= kMaxStepsPerFrame) break;
                step = true;
                continue;
            }
            EndMainObject(i);
            ended = true;
            break;
        }
        if (!ended) ++i;
    }
    AgeDynamicLights();
    AgeFlares();
}

// Server objects run their hook before moving, the reverse of the main list. They end when their
// age reaches their lifetime, after the collision hook has run.
void UpdateServerGfxObjects() {
    if (WorldFrozen()) return;
    for (int32_t i = 0; i < ServerGfxObjects.count;) {
        GfxObject& o = ServerGfxObjects.objects[i];
        SetScriptVar(EngineVarIndexes.index, static_cast<float>(i));
        o.age += FrameTime.ms;
        for (int steps = 0; o.age < o.lifetime && !Still(o) && steps < kMaxStepsPerFrame; ++steps) {
            PrepareStep(o);
            RunGfxObjectProcedure(TypeOf(o).svrun, &o);
            Move(o);
            // The collision mode is passed through, so "check_collisionm" selects the wider trace
            // mask.
            if (const uint32_t mode = GfxScriptState.collisionMode; mode != 0) CollideGfxObject(o, true, mode);
            if (o.age >= 0) break;
        }
        if (o.age >= o.lifetime) EndServerObject(i);
        else ++i;
    }
}

// Client objects are never removed here. Their age is held just under the lifetime and is reset
// there when a hook makes it negative.
void UpdateClientGfxObjects() {
    if (WorldFrozen()) return;
    for (int32_t i = 0; i < ClientGfxObjects.count; ++i) {
        GfxObject& o = ClientGfxObjects.objects[i];
        SetScriptVar(EngineVarIndexes.index, static_cast<float>(i));
        o.age += FrameTime.ms;
        if (o.age >= o.lifetime) o.age = o.lifetime - 1;
        if (Still(o)) continue;
        PrepareStep(o);
        RunGfxObjectProcedure(TypeOf(o).clrun, &o);
        Move(o);
        if (GfxScriptState.collisionMode != 0) CollideGfxObject(o, false, 0);
        if (o.age < 0) o.age = o.lifetime - 1;
    }
}

void CollideGfxObject(GfxObject& o, bool server, uint32_t mode) {
    TraceRecord& trace = SharedTrace;
    trace.count = 1;
    TraceSegmentRecord& seg = trace.segments[0];
    const Vec3 v = o.speed;
    const float speed2 = Dot(v, v);
    const Vec3 d = Scaled(v, kHitOffset / std::sqrt(speed2 + kTinySquare));
    const float dt = FrameTime.dt;
    // The segment runs from one frame back, minus the offset, to the current position plus the
    // offset. For example, speed (0,-100,0) with dt 0.02 runs from y+10 down to y-8.
    seg.start = {o.position.x - dt * v.x - d.x, o.position.y - dt * v.y - d.y, o.position.z - dt * v.z - d.z};
    seg.end = {o.position.x + d.x, o.position.y + d.y, o.position.z + d.z};
    // An object with a collision sector and group traces only that group's clip surfaces. It fills
    // the segment the way a sector hit would.
    if (o.collisionSector >= 0 && o.collisionGroup != 0) {
        seg.hitKind = kTraceNothing;
        seg.hitA = 0;
        CollectGroupSurfaces(ClipContextMain, o.collisionSector, o.collisionGroup);
        Vec3 point, normal;
        if (TraceClipSurfaces(ClipContextMain, seg.start.x, seg.start.y, seg.start.z, seg.end.x, seg.end.y, seg.end.z,
                              point, normal)) {
            seg.hitPoint = point;
            seg.hitNormal = normal;
            seg.hitKind = static_cast<int32_t>(kTraceSectors);
            seg.hitA = o.collisionSector;
            seg.hitD = o.collisionGroup;
            seg.hitB = 0;
        }
    } else {
        TraceSegment(trace, mode == kGfxCheckCollisionM ? kObjectFullTraceMask : kObjectTraceMask);
    }
    const int32_t kind = seg.hitKind;
    if (kind == static_cast<int32_t>(kTraceSectors)) {
        o.hitMaterial = seg.hitB;
        o.hitSector = seg.hitA;
        o.hitGroup = 0;
        // hitGroup stays 0 unless both the sector and the group index are in range.
        if (seg.hitA >= 0 && seg.hitA < SectorCount && seg.hitD >= 0 && seg.hitD < kSectorGroupSlots)
            o.hitGroup = Sectors[seg.hitA].groups[seg.hitD].globalNumber;
    }
    if (kind == kTraceNothing) return;
    const GfxObjectType& type = TypeOf(o);
    // A server object that hits a character or player runs its collision hook, with param1 set to
    // hitB and index set to hitA, and is then ended.
    if (server && ((kind & static_cast<int32_t>(kTraceCharacters)) != 0 || kind == static_cast<int32_t>(kTracePlayers))) {
        SetScriptVar(EngineVarIndexes.param1, static_cast<float>(seg.hitB));
        SetScriptVar(EngineVarIndexes.index, static_cast<float>(seg.hitA));
        RunGfxObjectProcedure(type.collision, &o);
        o.age = o.lifetime = -1;
        return;
    }
    const Vec3 n = Scaled(seg.hitNormal, 1.0f / (Length(seg.hitNormal) + kTinySquare));
    // A liquid hit places the object on the far side of the surface along the normal.
    const float side = kind == static_cast<int32_t>(kTraceLiquid) ? -kHitOffset : kHitOffset;
    o.position = {seg.hitPoint.x + side * n.x, seg.hitPoint.y + side * n.y, seg.hitPoint.z + side * n.z};
    const float speed = Length(v);
    const Vec3 unit = Scaled(v, 1.0f / (speed + kTinySquare));
    // r = unit + 2|unit·n| n reflects a motion into the surface. For example, unit (0,-1,0) with n
    // (0,1,0) gives offset (0,2,0) and r (0,1,0).
    const Vec3 offset = Scaled(n, 2.0f * std::fabs(Dot(unit, n)));
    const Vec3 r = {unit.x + offset.x, unit.y + offset.y, unit.z + offset.z};

    // "reflect" in the hook may change the bounce and the rest speed for this bounce; the
    // maximum speed keeps its last value.
    GfxScriptState.reflection.x = kGfxDefaultBounce;
    GfxScriptState.reflection.y = kGfxDefaultRestSpeed;
    SetScriptVar(EngineVarIndexes.param1, static_cast<float>(seg.hitB));
    RunGfxObjectProcedure(type.collision, &o);
    if (server && type.clcollision != 0)
        QueueHookEvent(o.position, type.clcollision, o.id, TruncToInt(ScriptVar(EngineVarIndexes.param1)));
    // Liquid hits run the hooks but keep the object's speed.
    if (kind == static_cast<int32_t>(kTraceLiquid)) return;
    const float bounce = GfxScriptState.reflection.x, rest = GfxScriptState.reflection.y;
    const float maxSpeed = GfxScriptState.reflection.z;
    // The new speed is the old speed times bounce, along r.
    o.speed = Scaled(r, speed * bounce / (Length(r) + kTinySquare));
    // The rest and maximum-speed checks apply only when offset.y exceeds 0.5, that is, for bounces
    // off surfaces facing upward enough.
    if (offset.y > 0.5f) {
        const float now2 = Dot(o.speed, o.speed);
        if (now2 < rest * rest) {
            o.speed = {0.0f, 0.0f, 0.0f};
            o.angularSpeed = {0.0f, 0.0f, 0.0f};
            o.flags |= kGfxAtRest;
        }
        if (maxSpeed != 0.0f && Dot(o.speed, o.speed) > maxSpeed * maxSpeed)
            o.speed = Scaled(o.speed, maxSpeed / Length(o.speed));
    }
}
