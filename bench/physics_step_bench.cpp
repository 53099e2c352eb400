// The physics step against a reference rigid-body library (Bullet's discrete dynamics world,
// when it was found at configure time): 64, 256 and 1024 boxes dropped in a grid onto a flat
// floor, stepped at 60 frames a second for 5 simulated seconds, the same scene on both sides.
//
// The engine moves bodies in world units with gravity 10 velocity units (128 world units)
// per second squared; the reference runs in metres with 1 m = 128 units, so its gravity is
// 10 m/s² and every length is divided by 128. Boxes are 64 units (0.5 m) a side, mass 10,
// restitution 0.2, friction 0.5, a solid cube's inertia.
//
// Both sides simulate the whole 1/60 s of every step: the reference in one fixed step, the
// engine in as many passes as a body needs to cover it (a slow body's pass is shorter, and a
// pass ends at an impact). The solvers differ (the reference iterates over all contacts of an
// island, the engine resolves each body's contacts once per pass).
//
// `PhysicsBoxes` runs each side with its own sleeping rules, so the sides do different amounts
// of work: the engine puts a still body to sleep sooner than the reference does. `*_awake`
// says how many bodies each side stepped on an average step. `PhysicsBoxesAwake` keeps every
// body awake on both sides (the console's "d.phys_sleep 0" here, deactivation disabled there),
// so that both step the same bodies for the whole run: that is the like-for-like comparison.
//
// Counters (per simulated step, the benchmark thread's processor time, which a loaded machine
// disturbs less than the wall clock): `engine_ms`, `ref_ms` and `ratio` (engine over
// reference), `engine_us_per_body`/`ref_us_per_body` (per awake body and step), and `*_awake`.
// So that the comparison is fair, both sides report how many boxes ended at rest on the floor
// (`*_settled`: within 2 units of the resting height, slower than 1 unit a second) and how
// many were asleep (`*_asleep`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

#ifdef KESTRO_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

#include "core/core.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

constexpr float kFloor = 1000.0f;
constexpr float kOriginX = 100000.0f;
constexpr float kOriginZ = 100000.0f;
constexpr float kHalf = 32.0f;
constexpr float kSpacing = 96.0f;
constexpr float kDrop = 160.0f;  // bottom face above the floor at the start
constexpr float kMass = 10.0f;
constexpr float kElasticity = 0.2f;
constexpr float kFriction = 0.5f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 300;
constexpr float kUnitsPerMetre = 128.0f;
constexpr float kSettledHeight = 2.0f;
constexpr float kSettledSpeed = 1.0f;  // world units a second

// Seconds of processor time this thread has used.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Start position of box i of n, laid out in a square grid centred on the origin.
Vec3 GridPosition(int i, int n) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float offset = (static_cast<float>(side) - 1.0f) * kSpacing * 0.5f;
    return {kOriginX + static_cast<float>(i % side) * kSpacing - offset, kFloor + kHalf + kDrop,
            kOriginZ + static_cast<float>(i / side) * kSpacing - offset};
}

struct SideResult {
    double seconds = 0.0;
    double awake = 0.0;  // bodies stepped, summed over the steps
    int settled = 0;
    int asleep = 0;
};

// A closed box mesh of half size h, quads facing outward.
struct BoxMesh {
    Mesh mesh;
    explicit BoxMesh(float h) {
        MeshInit(mesh);
        mesh.vertexCount = 8;
        mesh.faceCount = 6;
        mesh.edgeCount = 24;
        MeshAlloc(mesh, EngineMemory, MeshAllocBasic);
        MeshClearCounts(mesh);
        for (int i = 0; i < 8; ++i) MeshAddVertex(mesh, {(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& q : quads) {
            // The winding that makes the stored normal point away from the centre.
            const Vec3 a = mesh.positions[q[0]], b = mesh.positions[q[1]], c = mesh.positions[q[2]];
            const Vec3 n = vec3::Cross(vec3::Sub(c, a), vec3::Sub(b, a));
            const uint32_t f = vec3::Dot(n, vec3::Add(a, c)) > 0.0f ? MeshAddFace(mesh, q[0], q[1], q[2], q[3])
                                                                    : MeshAddFace(mesh, q[3], q[2], q[1], q[0]);
            mesh.faceFlags[f] = MeshFaceQuad;
        }
        MeshCalcFaceNormals(mesh);
        MeshBuildEdges(mesh);
    }
    ~BoxMesh() { MeshFree(mesh); }
    BoxMesh(const BoxMesh&) = delete;
    BoxMesh& operator=(const BoxMesh&) = delete;
};

// The engine's world with a flat terrain floor and no sectors, characters or decorations.
void PrepareEngineWorld() {
    static const bool initialised = [] {
        InitPhysics(EngineMemory);
        return true;
    }();
    (void)initialised;
    ResetPhysicsBodies();
    std::fill(std::begin(TerrainHeights), std::end(TerrainHeights), static_cast<uint16_t>(kFloor));
    std::fill(std::begin(TerrainTextureIndex), std::end(TerrainTextureIndex), static_cast<uint16_t>(0));
    std::memset(SectorMarkers, 0xFF, sizeof SectorMarkers);  // no decorations anywhere
    SectorCount = 0;
    CharacterCount = 0;
    DebugVars.physics = 1;
}

SideResult RunEngine(int n, bool sleeping) {
    PrepareEngineWorld();
    SetPhysicsSleep(sleeping ? 1 : 0);
    static BoxMesh box(kHalf);
    const float inertia = kMass / 3.0f * 2.0f * (kHalf / kUnitsPerMetre) * (kHalf / kUnitsPerMetre);
    for (int i = 0; i < n; ++i) {
        BodyDescription d{};
        d.position = GridPosition(i, n);
        d.mass = kMass;
        d.elasticity = kElasticity;
        d.friction = kFriction;
        d.inertia = Mat3{{inertia, 0, 0, 0, inertia, 0, 0, 0, inertia}};
        d.mesh = &box.mesh;
        if (AddPhysicsBody(d) != i) return {};
    }
    SideResult r;
    for (int s = 0; s < kSteps; ++s) {
        const double before = ThreadSeconds();
        StepPhysicsWorld(kDt);
        r.seconds += ThreadSeconds() - before;
        r.awake += PhysicsWorldInstance.bodiesStepped;
    }
    for (int i = 0; i < PhysicsWorldInstance.bodyCount; ++i) {
        const PhysicsBody& b = PhysicsWorldInstance.bodies[i];
        const BodyState& s = b.states[b.currentSlot];
        const float speed = std::sqrt(s.velocity.x * s.velocity.x + s.velocity.y * s.velocity.y +
                                      s.velocity.z * s.velocity.z) * kUnitsPerMetre;
        if (std::fabs(s.position.y - (kFloor + kHalf)) < kSettledHeight && speed < kSettledSpeed) r.settled += 1;
        if (b.flags & kBodyAsleep) r.asleep += 1;
    }
    ResetPhysicsBodies();
    SetPhysicsSleep(1);
    return r;
}

#ifdef KESTRO_HAVE_BULLET
SideResult RunReference(int n, bool sleeping) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -10.0f, 0.0f));

    btBoxShape floorShape(btVector3(100.0f, 1.0f, 100.0f));
    btDefaultMotionState floorMotion(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -1.0f, 0.0f)));
    btRigidBody floorBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, &floorMotion, &floorShape));
    floorBody.setRestitution(1.0f);  // the engine's floor leaves the bounce to the box's own value
    floorBody.setFriction(1.0f);
    world.addRigidBody(&floorBody);

    const float h = kHalf / kUnitsPerMetre;
    btBoxShape boxShape(btVector3(h, h, h));
    btVector3 localInertia(0.0f, 0.0f, 0.0f);
    boxShape.calculateLocalInertia(kMass, localInertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < n; ++i) {
        const Vec3 p = GridPosition(i, n);
        const btVector3 origin((p.x - kOriginX) / kUnitsPerMetre, (p.y - kFloor) / kUnitsPerMetre,
                               (p.z - kOriginZ) / kUnitsPerMetre);
        motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), origin)));
        btRigidBody::btRigidBodyConstructionInfo info(kMass, motions.back().get(), &boxShape, localInertia);
        info.m_restitution = kElasticity;
        info.m_friction = kFriction;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        if (!sleeping) bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    }
    SideResult r;
    for (int s = 0; s < kSteps; ++s) {
        const double before = ThreadSeconds();
        world.stepSimulation(kDt, 0);
        r.seconds += ThreadSeconds() - before;
        for (const auto& body : bodies) r.awake += body->isActive() ? 1.0 : 0.0;
    }
    for (const auto& body : bodies) {
        const float y = body->getWorldTransform().getOrigin().y() * kUnitsPerMetre;
        const float speed = body->getLinearVelocity().length() * kUnitsPerMetre;
        if (std::fabs(y - kHalf) < kSettledHeight && speed < kSettledSpeed) r.settled += 1;
        if (body->getActivationState() == ISLAND_SLEEPING) r.asleep += 1;
    }
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(&floorBody);
    return r;
}
#endif

void RunBoxes(benchmark::State& state, bool sleeping) {
    const int n = static_cast<int>(state.range(0));
    SideResult engine, reference;
    for (auto _ : state) {
        const SideResult e = RunEngine(n, sleeping);
        engine.seconds += e.seconds;
        engine.awake += e.awake;
        engine.settled = e.settled;
        engine.asleep = e.asleep;
#ifdef KESTRO_HAVE_BULLET
        const SideResult b = RunReference(n, sleeping);
        reference.seconds += b.seconds;
        reference.awake += b.awake;
        reference.settled = b.settled;
        reference.asleep = b.asleep;
#endif
    }
    const double steps = static_cast<double>(state.iterations()) * kSteps;
    state.counters["engine_ms"] = engine.seconds * 1e3 / steps;
    state.counters["engine_awake"] = engine.awake / steps;
    state.counters["engine_us_per_body"] = engine.awake > 0.0 ? engine.seconds * 1e6 / engine.awake : 0.0;
    state.counters["engine_settled"] = engine.settled;
    state.counters["engine_asleep"] = engine.asleep;
#ifdef KESTRO_HAVE_BULLET
    state.counters["ref_ms"] = reference.seconds * 1e3 / steps;
    state.counters["ref_awake"] = reference.awake / steps;
    state.counters["ref_us_per_body"] = reference.awake > 0.0 ? reference.seconds * 1e6 / reference.awake : 0.0;
    state.counters["ref_settled"] = reference.settled;
    state.counters["ref_asleep"] = reference.asleep;
    state.counters["ratio"] = reference.seconds > 0.0 ? engine.seconds / reference.seconds : 0.0;
#endif
}

// Each side with its own sleeping rules.
void BM_PhysicsBoxes(benchmark::State& state) { RunBoxes(state, true); }
BENCHMARK(BM_PhysicsBoxes)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsBoxes)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every body awake on both sides for the whole run: the same work.
void BM_PhysicsBoxesAwake(benchmark::State& state) { RunBoxes(state, false); }
BENCHMARK(BM_PhysicsBoxesAwake)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsBoxesAwake)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
