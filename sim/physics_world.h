// The physics world: rigid bodies made from collision meshes that fall, collide with the world,
// with each other and with characters, and fall asleep when still.
//
// Threads: the step runs on the worker thread when it takes it, else in the frame. Everything
// else here is main-thread. Main-thread changes to bodies go through the functions below; while
// a step runs they wait on PhysicsWorldLock() (adding and removing bodies) or are queued and
// applied by the next step before its first body (pushes, flags, waking). Main-thread readers
// read the poses the last step published (PhysicsBodies), never the state the step writes.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/core.h"

constexpr int32_t kMaxBodies = 1024;
constexpr int32_t kBodyContactSlots = 128;  // 127 usable
constexpr int32_t kBodyResolvedWithSlots = 128;
constexpr int32_t kBodyNeighbourSlots = 255;
constexpr int32_t kMaxCharacterColliders = 128;
constexpr int32_t kShapeFrameElements = 20240;

// Body flags.
constexpr uint32_t kBodyFromEffect = 0x1;  // collides with every body; others do not collide with it
constexpr uint32_t kBodyAsleep = 0x2;
constexpr uint32_t kBodyMoving = 0x4;
constexpr uint32_t kBodyInactive = 0x40000;
constexpr uint32_t kBodyGridLinked = 0x80000;

// One state slot of a body. v is in units of 128 world units a second, w in radians a second.
struct BodyState {
    Vec3 position;
    Vec3 velocity;
    Vec3 angularVelocity;
    Mat3 worldInverseInertia;  // R * I^-1 * R^T
    Mat3 orientation;          // R; a body-frame vector v is R^T v in the world
    Vec3 force;
    Vec3 torque;
    Vec3 impulse;
    Vec3 angularImpulse;
};

// A bounding node of a shape: the root covers the mesh, one child per vertex group.
struct ShapeNode {
    ShapeNode* children;
    int32_t childCapacity;
    int32_t childCount;
    int32_t firstVertex;
    int32_t vertexCount;
    float radius;
    float radiusSq;
    Vec3 halfExtents;
    Vec3 centre;       // body frame
    Vec3 worldCentre;  // refreshed when the tree is walked during a step
    int32_t group;
};

struct BodyShape {
    Mesh mesh;  // body frame
    ShapeNode root;
    Mat3 inertia;
    Mat3 inverseInertia;
    float mass;  // 0: not built yet
    float inverseMass;
    float elasticity;
    float friction;
    // The radius around the body's position that holds every vertex in any pose, for ruling
    // the body out of another body's gathering at once; infinite when the faces are not flat
    // with unit normals, as the ruling needs.
    float gatherBound;
};

struct PhysicsBody;

struct BodyContact {
    Vec3 leverArm;         // contact point - body position
    Vec3 partnerLeverArm;  // contact point - partner position; zero without a partner
    Vec3 normal;           // unit, from the surface hit toward the body
    Vec3 worldPoint;
    PhysicsBody* body;
    PhysicsBody* partner;  // null for the static world
    float elasticity;
    float friction;
};

struct PhysicsBody {
    BodyState states[2];
    BodyShape* shape;
    BodyContact contacts[kBodyContactSlots];
    uint32_t resting;
    int32_t contactCount;
    // How many of the contacts have a partner body (the rest touch the static world), so that
    // passes that look only for partners skip a body resting on the world alone.
    int32_t partnerContactCount;
    float subStep;
    PhysicsBody* resolvedWith[kBodyResolvedWithSlots];
    PhysicsBody* neighbours[kBodyNeighbourSlots];
    int32_t resolvedWithCount;
    int32_t neighbourCount;
    uint32_t flags;
    int32_t currentSlot;
    int32_t otherSlot;
    int32_t groundSector;
    int32_t groundGroup;
    int32_t ownerEntity;
    float restTime;
};

struct PhysicsWorld {
    Stopwatch stepTimer;
    int32_t bodiesStepped;
    int32_t bodyCount;
    PhysicsBody bodies[kMaxBodies];
    float worldTime;
    uint8_t sleepingDisabled;
};
extern PhysicsWorld PhysicsWorldInstance;

// The input of AddPhysicsBody; every field not set is zero.
struct BodyDescription {
    Vec3 position;
    Vec3 velocity;
    Vec3 angularVelocity;
    float angles[3];  // radians, in the order of Mat3FromViewAngles
    float mass;
    float elasticity;
    float friction;
    float cellSize;   // inertia sampling cell; 0: 1/32 of the mesh's size
    Mat3 inertia;
    uint32_t flags;   // bit 0: inertia from the mesh; the word becomes the body's flags
    const Mesh* mesh;
};
constexpr uint32_t kDescribeInertiaFromMesh = 0x1;

// A living character near the stepped body, as a vertical cylinder.
struct CharacterCollider {
    Vec3 base;  // position with y lowered by 8
    Vec3 axis;  // (0, height + 8, 0)
    float radius;
    float radiusSq;
    uint8_t hit;
    int32_t character;
    PhysicsBody* hitBy;
};
struct CharacterColliderTable {
    CharacterCollider colliders[kMaxCharacterColliders];
    int32_t count;
};
extern CharacterColliderTable CharacterColliders;

// ---- life cycle ----------------------------------------------------------------------------

// Start-up: the world, its work buffers and the scratch mesh; shapes are counted in `stats`.
void InitPhysics(MemoryStats& stats);
void FreePhysics();
// Body count 0, world time 0, sleeping allowed.
void ResetPhysicsWorld();
// Frees every body's shape; count 0.
void RemoveAllBodies();
// Area release: RemoveAllBodies, ResetPhysicsWorld, the published poses cleared and the
// characters handed to the step forgotten.
void ResetPhysicsBodies();

// ---- bodies --------------------------------------------------------------------------------

// Spawns a body of physical item type `physItemType` at `position` with three angles
// (radians); its index, or -1 ("d.physics" off, no collision model, full world, bad mass).
int32_t SpawnPhysicsObject(int32_t physItemType, const Vec3& position, float yaw,
                           float angle2, float angle3);
// The new body's index, or -1 when the world is full, the mass is not a positive finite
// number, the mesh is missing or too large for the work buffers (the last three with one
// "errors.log" line).
int32_t AddPhysicsBody(const BodyDescription& description);
// Removes body `index` (nothing when out of range): later bodies move down one slot, and every
// holder of a body index (entities, players' carried bodies, effect objects) is renumbered
// (the removed body's holders get none); contact, neighbour and resolved-with lists of the
// other bodies forget it.
void RemoveBody(int32_t index);
// The binding of a body to the placed entity it belongs to.
void SetPhysicsObjectEntity(int32_t body, int32_t entity);
// The placed entity body `body` belongs to; -1 for none and for no such body.
int32_t PhysicsObjectEntity(int32_t body);
// A body of the physical item type named `typeName` at `position` ("physic_create"); flag 0x1
// is set on it. Its number, or -1.
int32_t SpawnPhysicsItem(const char* typeName, const Vec3& position);
// Pushes body `body` with impulse `impulse`, at a random lever arm within +-spin when spin > 0
// ("physic_throw" and the player's push).
void ThrowPhysicsBody(int32_t body, const Vec3& impulse, float spin);
// Moves the body by -offset along its orientation's third row, then the impulse as above.
void PushBody(int32_t body, const Vec3& impulse, float spin, float offset);
void SetBodyFlags(int32_t body, uint32_t bits);
// Before the next step: the body's velocity and spin become 0 (a body held in hand).
void StopBody(int32_t body);
// Before the next step: the body is moving, awake with the sleeping bodies it touches, and its
// rest time starts again (a carried body never falls asleep in hand).
void KeepBodyAwake(int32_t body);
void ClearBodyFlags(int32_t body, uint32_t bits);
// 1 when body `index` is inactive (or does not exist).
int32_t IsBodyInactive(int32_t index);
// Tells the physics world whether bodies may sleep; with 0 every sleeping body is woken.
void SetPhysicsSleep(int allowed);

// ---- the step --------------------------------------------------------------------------------

// The frame's request: takes the inputs the step reads of the rest of the game (characters)
// while no step runs. Main thread, before the step is handed to the worker or run.
void RequestPhysicsStep();
// One step with the frame time; on the worker thread when it takes the step, else in the frame.
void StepPhysics();
// After the frame has seen the step done: applies contact damage to characters, in order.
void FinishPhysicsStep();
// The step itself with an explicit time (tests, benchmarks): the queued changes, every awake
// body, the published poses.
void StepPhysicsWorld(float dt);
// Seconds the last StepPhysics took.
extern float PhysicsStepSeconds;
// What the statistics overlay shows of the last finished step (main thread; read under
// PhysicsWorldLock, so never torn by a step on the worker).
struct PhysicsStepStatistics {
    float seconds;
    int32_t bodiesStepped;
    int32_t bodies;
};
PhysicsStepStatistics GetPhysicsStepStatistics();

// The bodies' debug view inside the scene (with "d.physics" and "d.showclips"): the world
// surfaces gathered for the last stepped body, then every awake active body's edges. The lines
// are drawn by the renderer; the data comes from GetPhysicsDebugView.
void DrawPhysicsDebug();
// The world surfaces of the last stepped body as the step left them, kept only while
// "d.physics" and "d.showclips" are on: face outlines (3 or 4 corners) and each edge's middle
// and unit normal. What does not fit is left out.
constexpr int32_t kPhysicsDebugFaces = 2048;
constexpr int32_t kPhysicsDebugEdges = 4096;
struct PhysicsDebugView {
    int32_t faceCount;
    int32_t edgeCount;
    uint8_t cornerCounts[kPhysicsDebugFaces];
    Vec3 corners[kPhysicsDebugFaces][4];
    Vec3 edgeMiddles[kPhysicsDebugEdges];
    Vec3 edgeNormals[kPhysicsDebugEdges];
};
// Copies the last step's view (main thread, under PhysicsWorldLock).
void GetPhysicsDebugView(PhysicsDebugView& out);
// Links the next physics body into the object grid; once per frame before the step.
void LinkNextBodyToGrid();
// Links body `index` into the object grid now: its ground sector and floor group from a trace
// straight down (nothing for a body the world does not hold).
void LinkBodyToGrid(int32_t index);

// ---- services ----------------------------------------------------------------------------

struct ClipContext;
// Adds the faces of nearby bodies that face (x, y, z) to the context; `excluded` (-1 none)
// is the body being moved. Main thread: reads the published poses.
void CollectBodySurfaces(ClipContext& context, int32_t excluded, float x, float y, float z);
// Pushes every body the last multi-segment trace of SharedTrace hit (kind 256).
void PushTracedBodies();
// The impulse primitive: r is the lever arm already divided by 128. The step's own thread.
void ApplyImpulseAt(PhysicsBody& body, const Vec3& r, const Vec3& impulse);
void WakeBody(PhysicsBody& body);
void WakeBodyAndNeighbours(PhysicsBody& body);
// True while the body is moving; counts rest time and puts a still body to sleep.
bool TestBodySleep(PhysicsBody& body, float dt);
// The current slot (which 0 or 2) or the other slot (1).
BodyState& GetBodyState(PhysicsBody& body, int32_t which);

// ---- shapes and contacts (the step's own thread) ------------------------------------------

void BuildShapeTree(PhysicsBody& body, ShapeNode& root, const Mesh& mesh);
// Inertia of the shape's mass spread over the mesh surface, sampled in cells of `cellSize`.
void ComputeMeshInertia(PhysicsBody& body, const Mesh& mesh, float cellSize);
void GatherBodyWorldSurfaces(PhysicsBody& body, float dt);
void PushOutPenetrations(PhysicsBody& body);
void GenerateContacts(PhysicsBody& body);
void ResolveContacts(PhysicsBody& body);
// 1 always; refuses silently a contact with itself, near an existing one or past 127.
int32_t AddContact(PhysicsBody& body, PhysicsBody* partner, const Vec3& leverArm,
                   const Vec3& normal);

// ---- published poses ------------------------------------------------------------------------

// A body as main-thread readers see it: its pose after the last step. Group motion may move a
// body here (position and orientation, under PhysicsWorldLock); the next step takes the change.
struct PhysicsBodyState {
    int32_t inactive;  // 1: not stepped, traced or pushed
    int32_t sector;
    int32_t floorGroup;
    Vec3 position;
    Mat3 orientation;
    uint32_t flags;
    float radius;  // the shape's root radius
    float mass;
    Vec3 velocity;  // units of 128 world units a second
    int32_t entity;  // the placed entity bound to the body, -1 none
};
struct PhysicsBodyListRecord {
    PhysicsBodyState* bodies = nullptr;  // PhysicsBodies
    int32_t count = 0;                   // PhysicsBodyCount
};
extern PhysicsBodyListRecord PhysicsBodies;
// Held by whoever changes bodies or reads the published poses while the worker may step.
std::mutex& PhysicsWorldLock();

// The carrying data of body `body`: its shape's mass, its root node's radius and the root
// node's third (z) half extent. False when there is no such body.
bool GetBodyCarryShape(int32_t body, float& mass, float& radius, float& halfDepth);
// The shape mesh of body `index` (body frame), or null. The shape does not change while the
// body exists.
const Mesh* BodyShapeMesh(int32_t index);
