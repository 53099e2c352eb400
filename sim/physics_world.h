// The physics world: its bodies, the step, and the bodies that placed props and effect
// objects make. Main thread, except the step (on the worker thread when it takes it).
//
// The bodies arrive with the physics work; until then there are none, a step moves nothing
// and spawning a body gives none (-1).
#pragma once

#include <cstdint>
#include <mutex>

#include "core/core.h"

// Tells the physics world whether bodies may sleep; with 0 every sleeping body is woken.
// Called after "d.phys_sleep" is set or shown.
void SetPhysicsSleep(int allowed);

// The physics world and its work buffers, for the whole run.
void InitPhysicsWorld();
void FreePhysicsBuffers();
// One physics step; on the worker thread when it takes the step, else in the frame.
void StepPhysics();
// The bodies' debug view inside the scene (with the physics debug switch).
void DrawPhysicsDebug();
// Links the next physics body into the object grid; once per frame before the step.
void LinkNextBodyToGrid();
// Removes every physics body and resets the physics world.
void ResetPhysicsBodies();

// A physics body as the group motion carries it: the current state's position (world) and
// orientation, the sector it lies in (-1 none) and the global group number of the floor
// under it. Until the physics world exists there are no bodies (null, count 0).
struct PhysicsBodyState {
    int32_t inactive;  // 1: not stepped, traced or pushed
    int32_t sector;
    int32_t floorGroup;
    Vec3 position;
    Mat3 orientation;
};
struct PhysicsBodyListRecord {
    PhysicsBodyState* bodies = nullptr;  // PhysicsBodies
    int32_t count = 0;                   // PhysicsBodyCount
};
extern PhysicsBodyListRecord PhysicsBodies;
// Held by whoever changes bodies while the worker may be stepping them.
std::mutex& PhysicsWorldLock();

// Spawns a physics object of `physItemType` at `position` with three angles (radians); its
// index, or -1 when none was made.
int32_t SpawnPhysicsObject(int32_t physItemType, const Vec3& position, float yaw,
                           float angle2, float angle3);
// Tells physics object `object` which entity it belongs to.
void SetPhysicsObjectEntity(int32_t object, int32_t entity);
// A body of the physical item type `typeName` at `position` (the effect-object line
// "physic_create"); its number, or -1.
int32_t SpawnPhysicsItem(const char* typeName, const Vec3& position);
// Pushes body `body` along `direction` by `amount` ("physic_throw").
void ThrowPhysicsBody(int32_t body, const Vec3& direction, float amount);
// The carrying data of body `body`: its shape's mass, its root node's radius and the root
// node's third (z) half extent. False when there is no such body.
bool GetBodyCarryShape(int32_t body, float& mass, float& radius, float& halfDepth);
// Removes body `body` from the world; the later bodies move down by one, and every holder of
// a body number follows (the effect-object lists through RenumberGfxObjectBodies).
void RemovePhysicsBody(int32_t body);
