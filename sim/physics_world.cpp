#include "sim/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/clip_surfaces_local.h"
#include "sim/physics_local.h"
#include "sim/sim.h"
#include "world/world.h"

PhysicsWorld PhysicsWorldInstance;
CharacterColliderTable CharacterColliders;
PhysicsBodyListRecord PhysicsBodies;
float PhysicsStepSeconds = 0.0f;

namespace phys {
Vec3* ShapeFrameBuffers[kFrameArrays][2] = {};
Mesh PhysicsScratchMesh = {};
uint32_t ScratchEdgeRoom = 0;
PhysicsBody** ScratchFaceOwners = nullptr;
PhysicsBody** ScratchVertexOwners = nullptr;
MemoryStats* PhysicsMemory = &EngineMemory;
ColliderInputTable StepColliderInputs;

Mat3 WorldInverseInertia(const Mat3& r, const Mat3& inverseInertia) {
    Mat3 rt = r;
    Mat3Transpose(rt);
    Mat3 a, out;
    Mat3Multiply(r, inverseInertia, a);
    Mat3Multiply(a, rt, out);
    return out;
}
}  // namespace phys

using namespace phys;

namespace {

constexpr float kMinRestDt = 0.01f;
constexpr int32_t kMaxBodyPasses = 6;
constexpr float kMinPassTime = 1e-4f;

// Main-thread changes waiting for the next step, applied in call order before its first body.
enum class ChangeKind : uint8_t { Push, ImpulseAt, SetFlags, ClearFlags, WakeAll, Ground, Stop, KeepAwake };
struct QueuedChange {
    ChangeKind kind;
    int32_t body;
    Vec3 impulse;
    float spin;
    float offset;
    uint32_t bits;
    Vec3 lever;     // ImpulseAt: the lever arm / 128
    int32_t group;  // Ground: the global group; bits holds the sector
};
constexpr int32_t kMaxQueuedChanges = 1024;
struct ChangeQueue {
    QueuedChange changes[kMaxQueuedChanges];
    int32_t count;
} Queue;

// Character hits the step recorded, applied by the main thread when the step is done.
struct HitList {
    int32_t characters[kMaxCharacterColliders * 4];
    int32_t count;
} PendingHits, StepHits;

// The characters as the frame's request saw them (main thread), and the copy handed to the next
// step under PhysicsWorldLock; the step alone reads StepColliderInputs.
ColliderInputTable RequestedColliders;
ColliderInputTable HandedColliders;

// The poses main-thread readers see, and what the last step published (to notice a reader
// that moved a body, such as a moving sector group carrying it).
PhysicsBodyState Published[kMaxBodies];
PhysicsBodyState LastPublished[kMaxBodies];

// Held for the whole of a step; adding and removing bodies wait on it.
std::mutex& StepLock() {
    static std::mutex lock;
    return lock;
}

int32_t GridLinkCursor = 0;

// The last finished step as the overlay and the debug view see it (under PhysicsWorldLock).
PhysicsStepStatistics PublishedStatistics;
PhysicsDebugView PublishedDebugView;

// Keeps the scratch mesh of the last stepped body for the debug view; the caller holds
// PhysicsWorldLock.
void PublishDebugView() {
    PhysicsDebugView& v = PublishedDebugView;
    v.faceCount = v.edgeCount = 0;
    if (!DebugVars.physics || !DebugVars.showclips) return;
    const Mesh& m = PhysicsScratchMesh;
    for (uint32_t f = 0; f < m.faceCount && v.faceCount < kPhysicsDebugFaces; ++f) {
        const int32_t n = (m.faceFlags && (m.faceFlags[f] & MeshFaceQuad)) ? 4 : 3;
        v.cornerCounts[v.faceCount] = static_cast<uint8_t>(n);
        for (int32_t k = 0; k < 4; ++k) v.corners[v.faceCount][k] = m.positions[m.faces[f].corner[k < n ? k : n - 1]];
        v.faceCount += 1;
    }
    for (uint32_t e = 0; e < m.edgeCount && v.edgeCount < kPhysicsDebugEdges; ++e) {
        const MeshEdge& edge = m.edges[e];
        v.edgeMiddles[v.edgeCount] = Scale(Add(m.positions[edge.a], m.positions[edge.b]), 0.5f);
        v.edgeNormals[v.edgeCount] = edge.normal;
        v.edgeCount += 1;
    }
}

int32_t SectorGlobalGroup(int32_t sector, int32_t group) {
    if (sector < 0 || sector >= SectorCount || group <= 0 || group >= kSectorGroupSlots) return 0;
    return Sectors[sector].groups[group].globalNumber;
}

bool ValidBody(int32_t index) { return index >= 0 && index < PhysicsWorldInstance.bodyCount; }

void PublishPoses() {
    for (int32_t b = 0; b < PhysicsWorldInstance.bodyCount; ++b) {
        const PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        const BodyState& s = body.states[body.currentSlot];
        PhysicsBodyState& p = Published[b];
        p.inactive = (body.flags & kBodyInactive) ? 1 : 0;
        p.sector = body.groundSector;
        p.floorGroup = body.groundGroup;
        p.position = s.position;
        p.orientation = s.orientation;
        p.flags = body.flags;
        p.radius = body.shape ? body.shape->root.radius : 0.0f;
        p.mass = body.shape ? body.shape->mass : 0.0f;
        p.velocity = s.velocity;
        p.entity = body.ownerEntity;
        LastPublished[b] = p;
    }
    PhysicsBodies.bodies = Published;
    PhysicsBodies.count = PhysicsWorldInstance.bodyCount;
}

// A published pose a main-thread reader changed becomes the body's pose.
void AdoptMovedPoses() {
    for (int32_t b = 0; b < PhysicsWorldInstance.bodyCount; ++b) {
        const PhysicsBodyState& p = Published[b];
        const PhysicsBodyState& last = LastPublished[b];
        if (std::memcmp(&p.position, &last.position, sizeof p.position) == 0 &&
            std::memcmp(&p.orientation, &last.orientation, sizeof p.orientation) == 0)
            continue;
        PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        BodyState& s = body.states[body.currentSlot];
        s.position = p.position;
        s.orientation = p.orientation;
        s.worldInverseInertia = WorldInverseInertia(s.orientation, body.shape->inverseInertia);
    }
}

void ApplyPush(PhysicsBody& body, const Vec3& impulse, float spin, float offset) {
    BodyState& s = body.states[body.currentSlot];
    const Vec3 third{s.orientation.m[6], s.orientation.m[7], s.orientation.m[8]};
    s.position = Sub(s.position, Scale(third, offset));
    Vec3 r{0.0f, 0.0f, 0.0f};
    if (spin > 0.0f) r = {RandomFloatSigned(spin), RandomFloatSigned(spin), RandomFloatSigned(spin)};
    ApplyImpulseAt(body, r, impulse);
}

void ApplyQueuedChanges() {
    for (int32_t i = 0; i < Queue.count; ++i) {
        const QueuedChange& c = Queue.changes[i];
        if (c.kind == ChangeKind::WakeAll) {
            for (int32_t b = 0; b < PhysicsWorldInstance.bodyCount; ++b) WakeBody(PhysicsWorldInstance.bodies[b]);
            continue;
        }
        if (!ValidBody(c.body)) continue;
        PhysicsBody& body = PhysicsWorldInstance.bodies[c.body];
        switch (c.kind) {
            case ChangeKind::Push: ApplyPush(body, c.impulse, c.spin, c.offset); break;
            case ChangeKind::ImpulseAt: ApplyImpulseAt(body, c.lever, c.impulse); break;
            case ChangeKind::SetFlags: body.flags |= c.bits; break;
            case ChangeKind::Ground:
                body.groundSector = static_cast<int32_t>(c.bits);
                body.groundGroup = c.group;
                body.flags |= kBodyGridLinked;
                break;
            case ChangeKind::ClearFlags: body.flags &= ~c.bits; break;
            case ChangeKind::Stop: {
                BodyState& s = body.states[body.currentSlot];
                s.velocity = s.angularVelocity = Vec3{0.0f, 0.0f, 0.0f};
                break;
            }
            case ChangeKind::KeepAwake:
                body.flags |= kBodyMoving;
                WakeBodyAndNeighbours(body);
                break;
            case ChangeKind::WakeAll: break;
        }
    }
    Queue.count = 0;
}

// Appends a change; the caller holds PhysicsWorldLock.
void EnqueueLocked(const QueuedChange& change) {
    if (Queue.count >= kMaxQueuedChanges) {
        printloge("Physics: too many body changes in one frame; the rest are dropped.");
        return;
    }
    Queue.changes[Queue.count++] = change;
}

void Enqueue(const QueuedChange& change) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    EnqueueLocked(change);
}

// Holders of a body index: a holder of the removed body loses it, a holder of a later one
// follows it down one slot. `plusOne` holders store index + 1 with 0 for none.
void Renumber(int32_t& holder, int32_t removed, bool plusOne) {
    const int32_t index = plusOne ? holder - 1 : holder;
    if (index < 0) return;
    if (index == removed) holder = plusOne ? 0 : -1;
    else if (index > removed) holder -= 1;
}

void RenumberHolders(int32_t removed) {
    RenumberEntityBodies(removed);
    RenumberGfxObjectBodies(removed);
    for (Player& p : ServerPlayers) Renumber(p.carriedBody, removed, true);
}

// Other bodies' lists forget the removed body and follow the moved ones.
void ForgetBody(PhysicsBody* gone, PhysicsBody* end) {
    auto fix = [&](PhysicsBody*& p) {
        if (p == gone) p = nullptr;
        else if (p && p > gone && p < end) p -= 1;
    };
    for (int32_t b = 0; b < PhysicsWorldInstance.bodyCount; ++b) {
        PhysicsBody& body = PhysicsWorldInstance.bodies[b];
        int32_t kept = 0, partners = 0;
        for (int32_t i = 0; i < body.contactCount; ++i) {
            BodyContact c = body.contacts[i];
            if (c.partner == gone) continue;
            fix(c.partner);
            c.body = &body;
            if (c.partner) partners += 1;
            body.contacts[kept++] = c;
        }
        body.contactCount = kept;
        body.partnerContactCount = partners;
        auto compact = [&](PhysicsBody** list, int32_t& count) {
            int32_t k = 0;
            for (int32_t i = 0; i < count; ++i) {
                PhysicsBody* p = list[i];
                fix(p);
                if (p) list[k++] = p;
            }
            count = k;
        };
        compact(body.resolvedWith, body.resolvedWithCount);
        compact(body.neighbours, body.neighbourCount);
    }
}

void InitBody(PhysicsBody& body, const BodyDescription& d) {
    BodyShape& shape = *body.shape;
    if (shape.mass == 0.0f) {
        MeshInit(shape.mesh);
        MeshCopy(shape.mesh, *PhysicsMemory, *d.mesh);
        shape.mass = d.mass;
        shape.inverseMass = 1.0f / d.mass;
        shape.elasticity = d.elasticity;
        shape.friction = d.friction;
        BuildShapeTree(body, shape.root, shape.mesh);
        shape.gatherBound = ShapeGatherBound(shape.mesh);
        if (d.flags & kDescribeInertiaFromMesh) {
            shape.inertia = Mat3{};
            ComputeMeshInertia(body, shape.mesh, d.cellSize);
        } else {
            shape.inertia = d.inertia;
        }
        shape.inverseInertia = shape.inertia;
        if (!Mat3Inverse(shape.inverseInertia)) Mat3SetIdentity(shape.inverseInertia);
    }
    body.flags = d.flags;
    body.currentSlot = 0;
    body.otherSlot = 1;
    BodyState& s = body.states[0];
    Mat3FromViewAngles(s.orientation, d.angles[0], d.angles[1], d.angles[2]);
    Mat3Transpose(s.orientation);
    s.worldInverseInertia = WorldInverseInertia(s.orientation, shape.inverseInertia);
    s.position = d.position;
    s.velocity = d.velocity;
    s.angularVelocity = d.angularVelocity;
    body.states[1] = body.states[0];
}

// When the body is moving: wake it and its sleeping neighbours, then take as neighbours the
// bodies that resolved against it and its contacts' partners.
void RefreshNeighbours(PhysicsBody& body) {
    if (!(body.flags & kBodyMoving)) return;
    WakeBodyAndNeighbours(body);
    int32_t count = 0;
    for (int32_t i = 0; i < body.resolvedWithCount && count < kBodyNeighbourSlots; ++i)
        body.neighbours[count++] = body.resolvedWith[i];
    // Only the contacts with a partner count: once all of them are taken the rest are left.
    int32_t partners = body.partnerContactCount;
    for (int32_t i = 0; i < body.contactCount && partners > 0 && count < kBodyNeighbourSlots; ++i)
        if (body.contacts[i].partner) {
            body.neighbours[count++] = body.contacts[i].partner;
            partners -= 1;
        }
    body.neighbourCount = count;
}

// The rotation by the angular velocity over h (the transpose of the world's rotation, since
// the orientation maps the world into the body).
Mat3 RotateByAngularVelocity(const BodyState& s, float h) {
    Mat3 out = s.orientation;
    const float length = Length(s.angularVelocity);
    const float a = length * h;
    if (a == 0.0f || length == 0.0f) return out;
    const float x = s.angularVelocity.x / length, y = s.angularVelocity.y / length,
                z = s.angularVelocity.z / length;
    const float sn = std::sin(a), c = std::cos(a), k = 1.0f - c;
    const Mat3 m{{x * x + (1 - x * x) * c, x * y * k + z * sn, x * z * k - y * sn,
                  x * y * k - z * sn, y * y + (1 - y * y) * c, y * z * k + x * sn,
                  x * z * k + y * sn, y * z * k - x * sn, z * z + (1 - z * z) * c}};
    Mat3Multiply(s.orientation, m, out);
    return out;
}

void Orthonormalize(Mat3& r) {
    Vec3 a{r.m[0], r.m[1], r.m[2]}, b{r.m[3], r.m[4], r.m[5]};
    const Vec3 c = Cross(a, b);
    b = Cross(c, a);
    const Vec3 rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const float s = 1.0f / (Length(rows[i]) + 1.1920929e-7f);
        r.m[i * 3 + 0] = rows[i].x * s;
        r.m[i * 3 + 1] = rows[i].y * s;
        r.m[i * 3 + 2] = rows[i].z * s;
    }
}

// The shape in the current pose for the sub-step's passes. Only the current slot's frame is
// read before the integration turns the body (which sets the other slot's pose itself), so
// the other slot is left alone.
void PredictBodyFrame(PhysicsBody& body, float h) {
    body.subStep = h;
    TransformShape(body, body.currentSlot, 1 | 4 | 8);
}

void DampBody(PhysicsBody& body, float h) {
    BodyState& s = body.states[body.currentSlot];
    const float step = body.resting ? h * 10.0f : h / 10.0f;
    Vec3ApproachZero(s.velocity, step);
    Vec3ApproachZero(s.angularVelocity, step);
}

void IntegrateBody(PhysicsBody& body, float h) {
    const BodyState& s = body.states[body.currentSlot];
    BodyState& n = body.states[body.otherSlot];
    n.position = Add(s.position, Scale(s.velocity, 128.0f * h));
    n.orientation = RotateByAngularVelocity(s, h);
    n.velocity = Add(s.velocity, Scale(s.force, h * body.shape->inverseMass));
    n.angularVelocity = Add(s.angularVelocity, Scale(Mul(s.worldInverseInertia, s.torque), h));
    // A body that did not turn keeps its orientation as it is: orthonormalising a rotation
    // again only rounds it anew, so a body at rest would never keep exactly still.
    const float turn = Length(s.angularVelocity);
    const bool turned = turn * h != 0.0f && turn != 0.0f;
    if (turned) Orthonormalize(n.orientation);
    // Unturned, the world inverse inertia is the one already worked out for this orientation.
    n.worldInverseInertia = turned ? WorldInverseInertia(n.orientation, body.shape->inverseInertia)
                                   : s.worldInverseInertia;
    std::swap(body.currentSlot, body.otherSlot);
}

void EndSubStep(PhysicsBody& body) {
    BodyState& s = body.states[body.currentSlot];
    s.force = s.torque = s.impulse = s.angularImpulse = Vec3{0.0f, 0.0f, 0.0f};
    body.resolvedWithCount = 0;
}

void SubStep(PhysicsBody& body, float h) {
    PredictBodyFrame(body, h);
    PushOutPenetrations(body);
    GenerateContacts(body);
    ResolveContacts(body);
    if (!body.resting)
        body.states[body.currentSlot].force.y += -10.0f * body.shape->mass;
    DampBody(body, h);
    IntegrateBody(body, h);
    EndSubStep(body);
}

// Whether a pass left a body exactly as it found it, at rest on the static world: it started
// without motion and ends in the same place, turn and motion, resting, with no contact on
// another body. Such a pass does the same for any length: without motion there is no impact
// to clamp to, no impulse or friction (they act on the speed at the contact), no gravity (it
// rests), no damping and no displacement; and the push-out, which moves it whatever its
// speed, did not move it. So the passes that would follow it are left out.
bool PassLeftBodyStill(const PhysicsBody& body, const BodyState& before) {
    const BodyState& after = body.states[body.currentSlot];
    auto still = [](const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
    if (!body.resting || !still(before.velocity) || !still(before.angularVelocity)) return false;
    if (std::memcmp(&after.position, &before.position, sizeof after.position) != 0 ||
        std::memcmp(&after.orientation, &before.orientation, sizeof after.orientation) != 0 ||
        std::memcmp(&after.velocity, &before.velocity, sizeof after.velocity) != 0 ||
        std::memcmp(&after.angularVelocity, &before.angularVelocity, sizeof after.angularVelocity) != 0)
        return false;
    return body.partnerContactCount == 0;
}

// One pass of a body over at most `dt` seconds: slow bodies take shorter steps, down to 0.01 s
// at rest, and the step ends at the first impact. Returns the time the pass covered.
float StepBodyOnce(PhysicsBody& body, float dt) {
    const BodyState& s = body.states[body.currentSlot];
    const float speedSq = LengthSq(s.velocity);
    if (dt > kMinRestDt && speedSq <= 25.0f) {
        const float k = std::sqrt(speedSq) / 5.0f;
        dt = k * dt + (1.0f - k) * kMinRestDt;
    }
    RefreshNeighbours(body);
    TransformShape(body, body.currentSlot, 1);
    ClampStepToGroupImpact(body, dt);
    float first = dt;
    ClampStepToVertexImpact(body, first);
    SubStep(body, first);
    if (dt - first != 0.0f) SubStep(body, dt - first);
    return dt;
}

// The body covers the frame's time in passes. A single pass used to drop whatever its short
// step or its impact left of the frame, so a body starting from rest fell in slow motion (at
// low frame rates by far less than a unit a frame) and every landing lost time; the passes
// are limited so that a frame's cost stays bounded.
void StepBody(PhysicsBody& body, float dt) {
    float remaining = dt;
    for (int32_t pass = 0; pass < kMaxBodyPasses && remaining > kMinPassTime; ++pass) {
        const BodyState before = body.states[body.currentSlot];
        remaining -= StepBodyOnce(body, remaining);
        if (remaining > kMinPassTime && pass + 1 < kMaxBodyPasses && PassLeftBodyStill(body, before)) {
            // Every further pass would start where this one did and end there again; of them
            // only the refresh of the neighbours at the start of the next pass leaves a trace.
            RefreshNeighbours(body);
            break;
        }
    }
}

// Asks for what the steps of the next bodies read first, while body `b` is stepped: with many
// bodies the records (12 KB each) and shapes have left the cache since the last step. Each
// pointer is followed only once the part holding it was asked for a body earlier: the record
// three bodies ahead, the shape block two ahead, the shape's arrays one ahead.
void PrefetchRange(const void* start, size_t bytes) {
    const char* p = static_cast<const char*>(start);
    if (!p) return;
    for (size_t offset = 0; offset < std::min<size_t>(bytes, 512); offset += 64) __builtin_prefetch(p + offset);
}

void PrefetchBodySteps(const PhysicsWorld& world, int32_t b) {
    if (b + 3 < world.bodyCount) {
        const PhysicsBody& body = world.bodies[b + 3];
        PrefetchRange(&body.states, sizeof body.states + sizeof body.shape);
        PrefetchRange(&body.contacts, 8 * sizeof(BodyContact));
        __builtin_prefetch(&body.contactCount);
        __builtin_prefetch(&body.flags);
        __builtin_prefetch(&body.restTime);
    }
    if (b + 2 < world.bodyCount) PrefetchRange(world.bodies[b + 2].shape, sizeof(BodyShape));
    if (b + 1 < world.bodyCount && world.bodies[b + 1].shape) {
        const Mesh& m = world.bodies[b + 1].shape->mesh;
        PrefetchRange(m.positions, sizeof(Vec3) * m.vertexCount);
        PrefetchRange(m.faces, sizeof(MeshFace) * m.faceCount);
        PrefetchRange(m.faceNormals, sizeof(Vec3) * m.faceCount);
        PrefetchRange(m.faceFlags, sizeof(uint32_t) * m.faceCount);
        PrefetchRange(m.edges, sizeof(MeshEdge) * m.edgeCount);
    }
}

void RecordContactDamage() {
    for (int32_t c = 0; c < CharacterColliders.count; ++c) {
        const CharacterCollider& col = CharacterColliders.colliders[c];
        if (col.hit && StepHits.count < static_cast<int32_t>(std::size(StepHits.characters)))
            StepHits.characters[StepHits.count++] = col.character;
    }
}

}  // namespace

std::mutex& PhysicsWorldLock() {
    static std::mutex lock;
    return lock;
}

BodyState& GetBodyState(PhysicsBody& body, int32_t which) {
    return body.states[which == 1 ? body.otherSlot : body.currentSlot];
}

void InitPhysics(MemoryStats& stats) {
    ResetGlobalMatrices();
    PhysicsMemory = &stats;
    HandedColliders.count = 0;
    ResetPhysicsWorld();
    for (auto& pair : ShapeFrameBuffers)
        for (Vec3*& array : pair)
            if (!array) array = static_cast<Vec3*>(AllocOrHalt(stats, sizeof(Vec3) * kShapeFrameElements));
    Mesh& m = PhysicsScratchMesh;
    MeshInit(m);
    m.vertexCount = m.faceCount = kShapeFrameElements;
    m.edgeCount = kShapeFrameElements;
    MeshAlloc(m, stats, MeshAllocBasic);
    MeshClearCounts(m);
    ScratchEdgeRoom = m.edges ? MeshEdgeRoom(m) : 0;
    ScratchFaceOwners = static_cast<PhysicsBody**>(AllocOrHalt(stats, sizeof(PhysicsBody*) * kShapeFrameElements));
    ScratchVertexOwners = static_cast<PhysicsBody**>(AllocOrHalt(stats, sizeof(PhysicsBody*) * kShapeFrameElements));
    PublishPoses();
}

void FreePhysics() {
    for (auto& pair : ShapeFrameBuffers)
        for (Vec3*& array : pair) {
            if (array) MemFree(*PhysicsMemory, array);
            array = nullptr;
        }
    MeshFree(PhysicsScratchMesh);
    ScratchEdgeRoom = 0;
    if (ScratchFaceOwners) MemFree(*PhysicsMemory, ScratchFaceOwners);
    if (ScratchVertexOwners) MemFree(*PhysicsMemory, ScratchVertexOwners);
    ScratchFaceOwners = ScratchVertexOwners = nullptr;
}

void ResetPhysicsWorld() {
    PhysicsWorldInstance.bodyCount = 0;
    BodySetGeneration += 1;
    PhysicsWorldInstance.worldTime = 0.0f;
    PhysicsWorldInstance.sleepingDisabled = 0;
}

void RemoveAllBodies() {
    for (int32_t b = 0; b < PhysicsWorldInstance.bodyCount; ++b) FreeBodyShape(PhysicsWorldInstance.bodies[b]);
    PhysicsWorldInstance.bodyCount = 0;
    BodySetGeneration += 1;
}

void ResetPhysicsBodies() {
    std::lock_guard<std::mutex> step(StepLock());
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    RemoveAllBodies();
    ResetPhysicsWorld();
    Queue.count = 0;
    StepHits.count = PendingHits.count = 0;
    // The characters handed to the step are the released area's: the next area's first step
    // must not collide with them, nor hurt its own characters under their indexes.
    RequestedColliders.count = HandedColliders.count = StepColliderInputs.count = 0;
    CharacterColliders.count = 0;
    GridLinkCursor = 0;
    ClearGroupFaceSnapshot();
    PublishedStatistics = PhysicsStepStatistics{};
    PublishedDebugView.faceCount = PublishedDebugView.edgeCount = 0;
    PublishPoses();
}

int32_t AddPhysicsBody(const BodyDescription& d) {
    std::lock_guard<std::mutex> step(StepLock());
    PhysicsWorld& world = PhysicsWorldInstance;
    if (world.bodyCount >= kMaxBodies) return -1;
    if (!(d.mass > 0.0f) || !std::isfinite(d.mass)) {
        printlogef("Physics body refused: mass %g is not a positive number.", static_cast<double>(d.mass));
        return -1;
    }
    const Mesh* mesh = d.mesh;
    if (!mesh || !mesh->positions || !mesh->faces || !mesh->faceNormals || mesh->vertexCount == 0 ||
        mesh->vertexCount > static_cast<uint32_t>(kShapeFrameElements) ||
        mesh->faceCount > static_cast<uint32_t>(kShapeFrameElements) ||
        mesh->edgeCount > static_cast<uint32_t>(kShapeFrameElements) || !ShapeFrameBuffers[0][0]) {
        printloge("Physics body refused: its collision mesh is missing or too large.");
        return -1;
    }
    PhysicsBody& body = world.bodies[world.bodyCount];
    std::memset(static_cast<void*>(&body), 0, sizeof body);
    body.shape = static_cast<BodyShape*>(MemAlloc(*PhysicsMemory, sizeof(BodyShape)));
    if (!body.shape) {
        printloge("Physics body refused: no memory for its shape.");
        return -1;
    }
    for (BodyState& s : body.states) Mat3SetIdentity(s.orientation);
    body.groundSector = -1;
    body.ownerEntity = -1;
    InitBody(body, d);
    WakeBody(body);
    const int32_t index = world.bodyCount++;
    BodySetGeneration += 1;
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    PublishPoses();
    return index;
}

void RemoveBody(int32_t index) {
    {
        std::lock_guard<std::mutex> step(StepLock());
        PhysicsWorld& world = PhysicsWorldInstance;
        if (index < 0 || index >= world.bodyCount) return;
        FreeBodyShape(world.bodies[index]);
        PhysicsBody* gone = &world.bodies[index];
        for (int32_t b = index; b + 1 < world.bodyCount; ++b) {
            std::memcpy(static_cast<void*>(&world.bodies[b]), &world.bodies[b + 1], sizeof(PhysicsBody));
            for (int32_t i = 0; i < world.bodies[b].contactCount; ++i) world.bodies[b].contacts[i].body = &world.bodies[b];
        }
        PhysicsBody* end = &world.bodies[world.bodyCount];
        world.bodyCount -= 1;
        BodySetGeneration += 1;
        ForgetBody(gone, end);
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        for (int32_t i = 0; i < Queue.count; ++i) Renumber(Queue.changes[i].body, index, false);
        PublishPoses();
    }
    RenumberHolders(index);
}

void SetPhysicsObjectEntity(int32_t body, int32_t entity) {
    std::lock_guard<std::mutex> step(StepLock());
    if (!ValidBody(body)) return;
    PhysicsWorldInstance.bodies[body].ownerEntity = entity;
    Published[body].entity = entity;  // traces read the binding before the next step publishes
}

int32_t PhysicsObjectEntity(int32_t body) {
    std::lock_guard<std::mutex> step(StepLock());
    return ValidBody(body) ? PhysicsWorldInstance.bodies[body].ownerEntity : -1;
}

int32_t SpawnPhysicsObject(int32_t physItemType, const Vec3& position, float yaw, float angle2,
                           float angle3) {
    if (!DebugVars.physics) return -1;
    PhysItemInfo info;
    if (!GetPhysItemInfo(physItemType, info) || !info.collisionMesh || !info.collisionMesh[0]) return -1;
    char name[kResourceNameSize];
    std::snprintf(name, sizeof name, "%s", info.collisionMesh);
    int32_t slot = 0;
    GetModel(name, &slot);
    const Model* model = ResourceLookup.currentModel;
    if (!model) return -1;
    Mesh mesh;
    MeshInit(mesh);
    MeshFromModelWithGroups(mesh, EngineMemory, *model);
    MeshRebuildEdges(mesh);
    MeshMergeCoplanarTriangles(mesh);
    BodyDescription d{};
    d.position = position;
    d.angles[0] = yaw;
    d.angles[1] = angle2;
    d.angles[2] = angle3;
    d.mass = info.mass;
    d.elasticity = info.elasticity;
    d.friction = info.friction;
    std::memcpy(d.inertia.m, info.inertia, sizeof d.inertia.m);
    d.mesh = &mesh;
    const int32_t body = AddPhysicsBody(d);
    MeshFree(mesh);
    return body;
}

int32_t SpawnPhysicsItem(const char* typeName, const Vec3& position) {
    const int32_t body = SpawnPhysicsObject(FindPhysItemType(typeName), position, 0.0f, 0.0f, 0.0f);
    if (body >= 0) {
        std::lock_guard<std::mutex> step(StepLock());
        PhysicsWorldInstance.bodies[body].flags |= kBodyFromEffect;
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        PublishPoses();
    }
    return body;
}

void PushBody(int32_t body, const Vec3& impulse, float spin, float offset) {
    Enqueue({ChangeKind::Push, body, impulse, spin, offset, 0, {}, 0});
}

void ThrowPhysicsBody(int32_t body, const Vec3& impulse, float spin) { PushBody(body, impulse, spin, 0.0f); }

void StopBody(int32_t body) { Enqueue({ChangeKind::Stop, body, {}, 0, 0, 0, {}, 0}); }
void KeepBodyAwake(int32_t body) { Enqueue({ChangeKind::KeepAwake, body, {}, 0, 0, 0, {}, 0}); }

void SetBodyFlags(int32_t body, uint32_t bits) { Enqueue({ChangeKind::SetFlags, body, {}, 0, 0, bits, {}, 0}); }
void ClearBodyFlags(int32_t body, uint32_t bits) { Enqueue({ChangeKind::ClearFlags, body, {}, 0, 0, bits, {}, 0}); }

int32_t IsBodyInactive(int32_t index) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    if (index < 0 || index >= PhysicsBodies.count || !PhysicsBodies.bodies) return 1;
    return (PhysicsBodies.bodies[index].flags & kBodyInactive) ? 1 : 0;
}

void SetPhysicsSleep(int allowed) {
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        PhysicsWorldInstance.sleepingDisabled = allowed ? 0 : 1;
    }
    if (!allowed) Enqueue({ChangeKind::WakeAll, -1, {}, 0, 0, 0, {}, 0});
}

void RequestPhysicsStep() {
    ColliderInputTable& in = RequestedColliders;
    in.count = 0;
    if (GameVars.characters) {
        const int32_t count = std::min(CharacterCount, static_cast<int32_t>(kMaxCharacters));
        for (int32_t i = 0; i < count && in.count < static_cast<int32_t>(std::size(in.inputs)); ++i) {
            const Character& c = Characters[i];
            if (c.aiState == 0 || c.aiState == 6 || !c.typeRecord) continue;
            in.inputs[in.count++] = {i, c.position, c.typeRecord->boundWidth, c.typeRecord->boundHeight};
        }
    }
    {
        // No step runs between the last one the frame waited for and this request; the lock
        // makes sure of it.
        std::lock_guard<std::mutex> step(StepLock());
        SnapshotGroupFaces();
    }
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    HandedColliders = in;
}

void StepPhysicsWorld(float dt) {
    std::lock_guard<std::mutex> step(StepLock());
    PhysicsWorld& world = PhysicsWorldInstance;
    bool sleepDisabled;
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        // A pose the main thread set came before the changes it queued since (the thrown body
        // leaves the hand where the hand put it), so it is taken first.
        AdoptMovedPoses();
        ApplyQueuedChanges();
        StepColliderInputs = HandedColliders;
        sleepDisabled = world.sleepingDisabled != 0;
    }
    if (!ShapeFrameBuffers[0][0]) return;
    MeshClearCounts(PhysicsScratchMesh);
    const bool testSleep = world.worldTime >= 1.0f && !sleepDisabled;
    world.worldTime += dt;
    world.bodiesStepped = 0;
    StepHits.count = 0;
    PrepareBodyReach(world.bodyCount);
    for (int32_t b = 0; b < world.bodyCount; ++b) {
        PhysicsBody& body = world.bodies[b];
        PrefetchBodySteps(world, b);
        if (body.flags & (kBodyAsleep | kBodyInactive)) continue;
        GatherBodyWorldSurfaces(body, dt);
        StepBody(body, dt);
        RefreshBodyReach(b);
        if (testSleep) TestBodySleep(body, dt);
        world.bodiesStepped += 1;
        RecordContactDamage();
    }
    ReleaseBodyReach();
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    PublishPoses();
    PublishDebugView();
    PublishedStatistics.bodiesStepped = world.bodiesStepped;
    PublishedStatistics.bodies = world.bodyCount;
    for (int32_t i = 0; i < StepHits.count && PendingHits.count < static_cast<int32_t>(std::size(PendingHits.characters)); ++i)
        PendingHits.characters[PendingHits.count++] = StepHits.characters[i];
}

void StepPhysics() {
    if (DebugVars.theMatrixHasYou || !DebugVars.physics) return;
    Stopwatch& watch = PhysicsWorldInstance.stepTimer;
    StopwatchLap(watch);
    StepPhysicsWorld(FrameTime.dt);
    PhysicsStepSeconds = static_cast<float>(StopwatchLap(watch));
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    PublishedStatistics.seconds = PhysicsStepSeconds;
}

PhysicsStepStatistics GetPhysicsStepStatistics() {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    return PublishedStatistics;
}

void GetPhysicsDebugView(PhysicsDebugView& out) {
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    const PhysicsDebugView& v = PublishedDebugView;
    out.faceCount = v.faceCount;
    out.edgeCount = v.edgeCount;
    std::copy_n(v.cornerCounts, v.faceCount, out.cornerCounts);
    std::memcpy(out.corners, v.corners, sizeof(v.corners[0]) * static_cast<size_t>(v.faceCount));
    std::copy_n(v.edgeMiddles, v.edgeCount, out.edgeMiddles);
    std::copy_n(v.edgeNormals, v.edgeCount, out.edgeNormals);
}

void FinishPhysicsStep() {
    HitList hits;
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        hits = PendingHits;
        PendingHits.count = 0;
    }
    for (int32_t i = 0; i < hits.count; ++i) {
        const int32_t c = hits.characters[i];
        if (c < 0 || c >= CharacterCount) continue;
        Characters[c].health -= 5.0f;
        ApplyCharacterHit(Characters[c], 100.0f);
    }
}

void CollectBodySurfaces(ClipContext& context, int32_t excluded, float x, float y, float z) {
    if (!DebugVars.physics) return;
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    const Vec3 point{x, y, z};
    const PhysicsBodyState* ex = (excluded >= 0 && excluded < PhysicsBodies.count) ? &Published[excluded] : nullptr;
    for (int32_t b = 0; b < PhysicsBodies.count; ++b) {
        const PhysicsBodyState& p = Published[b];
        if (p.inactive || b == excluded) continue;
        if (LengthSq(Sub(p.position, point)) > 512.0f * 512.0f) continue;
        if (ex && !(ex->flags & kBodyFromEffect) &&
            ((p.flags & kBodyFromEffect) || (!(p.flags & kBodyAsleep) && p.position.y > ex->position.y)))
            continue;
        const Mesh* mesh = BodyShapeMesh(b);
        if (!mesh) continue;
        for (uint32_t f = 0; f < mesh->faceCount; ++f) {
            const bool quad = mesh->faceFlags && (mesh->faceFlags[f] & MeshFaceQuad);
            Vec3 corners[4];
            for (int k = 0; k < 4; ++k) corners[k] = Add(p.position, MulT(p.orientation, mesh->positions[mesh->faces[f].corner[k]]));
            if (!quad) corners[3] = corners[2];
            const Vec3 n = MulT(p.orientation, mesh->faceNormals[f]);
            if (Dot(Sub(point, corners[0]), n) < 0.0f) continue;
            if (!AddBodyClipSurface(context, corners, n, !quad, b)) return;
        }
    }
}

bool GetBodyCarryShape(int32_t body, float& mass, float& radius, float& halfDepth) {
    if (!ValidBody(body) || !PhysicsWorldInstance.bodies[body].shape) return false;
    const PhysicsBody& b = PhysicsWorldInstance.bodies[body];
    mass = b.shape->mass;
    radius = b.shape->root.radius;
    halfDepth = b.shape->root.halfExtents.z;
    return true;
}

const Mesh* BodyShapeMesh(int32_t index) {
    if (!ValidBody(index) || !PhysicsWorldInstance.bodies[index].shape) return nullptr;
    return &PhysicsWorldInstance.bodies[index].shape->mesh;
}

void PushTracedBodies() {
    if (!DebugVars.physics) return;
    const int32_t count = std::clamp(SharedTrace.count, 0, kTraceSegments);
    for (int32_t i = 0; i < count; ++i) {
        const TraceSegmentRecord& seg = SharedTrace.segments[i];
        if (seg.hitKind != static_cast<int32_t>(kTraceBodyEntities)) continue;
        Vec3 position;
        {
            std::lock_guard<std::mutex> lock(PhysicsWorldLock());
            if (seg.hitA < 0 || seg.hitA >= PhysicsBodies.count) continue;
            position = Published[seg.hitA].position;
        }
        // The lever arm is relative to the pose the trace saw; the step applies it in order.
        QueuedChange c{ChangeKind::ImpulseAt, seg.hitA, Scale(seg.direction, 7.0f), 0.0f, 0.0f, 0,
                       Scale(Sub(seg.hitPoint, position), 1.0f / 128.0f), 0};
        Enqueue(c);
    }
}

void LinkNextBodyToGrid() {
    if (!(FrameTime.frameCounter % 2 == 0 || FrameTime.frameCounter < 5)) return;
    int32_t index;
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        if (PhysicsBodies.count <= 0) return;
        if (GridLinkCursor >= PhysicsBodies.count) GridLinkCursor = 0;
        index = GridLinkCursor++;
        const PhysicsBodyState& p = Published[index];
        if ((p.flags & kBodyAsleep) && (p.flags & kBodyGridLinked)) return;
    }
    LinkBodyToGrid(index);
}

void LinkBodyToGrid(int32_t index) {
    Vec3 position;
    {
        std::lock_guard<std::mutex> lock(PhysicsWorldLock());
        if (!ValidBody(index) || index >= PhysicsBodies.count) return;
        position = Published[index].position;
    }
    TraceRecord& t = SharedTrace;
    t.segments[0].start = position;
    t.segments[0].end = {position.x, position.y - 4096.0f, position.z};
    TraceSegment(t, kTraceSectors);
    // Sectors alone are traced, so a liquid hit is a sector's own water face (a pool in a room):
    // a body above it is in that sector as much as one above its floor. Taken for outside every
    // sector, it would be drawn only while the outdoors can be seen.
    const int32_t kind = t.segments[0].hitKind;
    const bool inSector = kind == static_cast<int32_t>(kTraceSectors) || kind == static_cast<int32_t>(kTraceLiquid);
    const int32_t sector = inSector ? t.segments[0].hitA : -1;
    const int32_t group = sector >= 0 ? SectorGlobalGroup(sector, t.segments[0].hitD) : 0;
    // The entity bound to the body follows it: its floor and, once the body has crossed into
    // another map-sector cell, its place in the cells' entity lists (an entity whose new cell is
    // full or off the grid stays listed where it was and is tried again on the next pass).
    int32_t listedCell = -1;
    const int32_t entity = FindBodyEntity(index, Camera.position.x, Camera.position.z, listedCell);
    if (entity >= 0) RelinkBodyEntity(entity, listedCell, position, sector, group);
    std::lock_guard<std::mutex> lock(PhysicsWorldLock());
    if (index >= PhysicsBodies.count) return;
    Published[index].sector = LastPublished[index].sector = sector;
    Published[index].floorGroup = LastPublished[index].floorGroup = group;
    Published[index].flags |= kBodyGridLinked;
    LastPublished[index].flags = Published[index].flags;
    EnqueueLocked({ChangeKind::Ground, index, {}, 0.0f, 0.0f, static_cast<uint32_t>(sector), {}, group});
}

