// What the emitters and the effect-object procedures ask of the simulation: the main
// effect-object list, dynamic lights, physics bodies, decals and damage.
//
// The simulation's effect-object system is not built yet. Each service here has the least
// behaviour its callers need: the list only records spawned objects, lights only record where
// they were asked for, and the physics, decal and damage calls do nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix_math.h"
#include "core/vector_math.h"

constexpr int kMaxGfxObjects = 8192;
constexpr int kMaxDynamicLights = 121;

// GfxObject flags.
constexpr uint32_t kGfxPostRender = 1;
constexpr uint32_t kGfxMergable = 2;
constexpr uint32_t kGfxSortDepend = 4;
constexpr uint32_t kGfxAlwaysRender = 8;

// One effect object. Times in milliseconds, positions in world units.
struct GfxObject {
    int32_t type;  // GfxObjectTypes index, 0 for a free record
    uint32_t flags;
    uint16_t id;
    uint16_t creationValue;
    Vec3 position;
    Vec3 speed;
    Vec3 angularSpeed;
    Vec3 size;
    Vec3 angle;
    int32_t age;
    int32_t lifetime;
    void* model;           // attached model, null for none
    int32_t body;          // physics body number + 1, 0 for none
    int32_t attachment;    // attachment index and the two words after it
    int32_t attachmentWords[2];
    int32_t pathSlot;      // 0 for none
    int32_t sector;        // both sector fields of the spawner
    int32_t sector2;
    int32_t collisionGroup;
};

struct GfxObjectListRecord {
    GfxObject objects[kMaxGfxObjects];
    int32_t count;
};
extern GfxObjectListRecord GfxObjects;

// The velocity that effect objects spawned next take ("addbasespeed"); emitters and actions
// set it before they spawn.
extern Vec3 GfxSpawnVelocity;

// Appends an object of `type` at `position` to the main list; its index, or -1 when the type
// is not a known type or the list is full.
int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position);
// Moves a spawned object into the frame of its path; nothing while paths are not followed.
void ToPathLocal(GfxObject& object);
// Empties the main list (tests, area release).
void ClearGfxObjects();

struct DynamicLight {
    Vec3 position;
    float radius;
    int32_t key;
    int32_t procedure;
    int32_t sector;         // sector piece, or -1
    int32_t precacheGroup;  // group listing the faces it may light, 0 for all
};
struct DynamicLightTable {
    DynamicLight lights[kMaxDynamicLights];
    int32_t count;
};
extern DynamicLightTable DynamicLights;
// The light record being built by a light procedure.
extern DynamicLight LightBeingBuilt;

// Clears `light` and runs light procedure `procedure` into it (0: only clears).
void EvalLightProcedure(int32_t procedure, DynamicLight& light);
// Adds the light of the procedure "<name>.init" at `position` under `key`; its index, or -1
// when no light was added ("Procedure '%s' not found." on the HUD for a missing procedure).
int32_t AddProcedureLight(const char* name, const Vec3& position, int32_t key);
void ClearDynamicLights();

// Physics, decals and damage of effect objects: nothing until the simulation exists.
// A body of the physical item type `typeName` at `position`; its number, or -1.
int32_t SpawnPhysicsItem(const char* typeName, const Vec3& position);
void ThrowPhysicsBody(int32_t body, const Vec3& direction, float amount);
// A decal model around `position`; null when none results.
void* BuildDecalModel(const Vec3& position, const Vec3& halfSize, float depth, float angle);
// The model of body part `part` of character `character`; null when none. `offset` gets the
// part's offset.
void* BodyPartModel(int32_t character, int32_t part, Vec3& offset);
void RadialDamage(const Vec3& position, float radius, float power, int32_t kind, int32_t flag);
// The direction vector of the host's own player record (record 0 of the server's players).
Vec3 HostPlayerDirection();
// A server-side object of `type`; its index, or -1.
int32_t SpawnGameObject(int32_t type, const Vec3& position, int32_t creationValue);

// What the effect-object procedures leave for the simulation's object update.
struct GfxEventRecord {
    uint32_t collisionMode;  // opcode of the last collision line
    Vec3 reflection;
    Vec3 direction;
};
extern GfxEventRecord GfxEvent;
