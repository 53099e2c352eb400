// Effect objects ("gfx objects"): their types by name, the object record, the main list and
// the one way onto it, the server and client lists, the script views of an object, and the
// per-frame updates.
//
// The effect-object system is partly built: the type table holds only the names given to
// AddGfxObjectType (no hook procedures), the main list records what is spawned (in the full
// record) but nothing runs or moves it, and the server and client lists do not exist yet.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"

// ---- types ----------------------------------------------------------------------------------

constexpr int kMaxGfxObjectTypes = 511;
constexpr int kGfxObjectTypeNameSize = 64;

// Types are numbered from 1; the count is the next free number (1 when empty).
int32_t GfxObjectTypeCount();
// The lower-case name of type `type` (1..count - 1), null outside.
const char* GfxObjectTypeName(int32_t type);
// Appends a type by name (cut to 63 characters); its number, or 0 when the table is full.
int32_t AddGfxObjectType(const char* name);
// Empties the type table (tests, program start).
void ClearGfxObjectTypes();
// Builds the type table of the loaded area from its procedures ("Create_GFX_VTL();").
void Create_GFX_VTL();

// ---- objects and the main list ---------------------------------------------------------------

constexpr int kMaxGfxObjects = 8192;

// GfxObject flags.
constexpr uint16_t kGfxPostRender = 1;
constexpr uint16_t kGfxMergable = 2;
constexpr uint16_t kGfxSortDepend = 4;
constexpr uint16_t kGfxAlwaysRender = 8;
constexpr uint16_t kGfxAtRest = 0x8000;  // the object no longer steps

// One effect object. Times in milliseconds, positions in world units, speeds per second. The
// fields keep the order of the record's byte form (WriteGfxObject), which the server state
// and the saved game carry; in memory the model is a real pointer.
struct GfxObject {
    uint16_t type;  // GfxObjectTypes index, 0 for a free record
    uint16_t flags;
    uint16_t id;             // given by the scripts; carried in the object's game events
    uint16_t unused6;
    Vec3 startPosition;      // where it was made; an object following a path moves relative to it
    Vec3 position;
    Vec3 speed;              // velocity
    Vec3 angularSpeed;       // spin, angle units per second
    Vec3 size;               // scale, (1, 1, 1) at creation
    Vec3 angle;
    int32_t age;             // 0 until the first step
    int32_t lifetime;
    int32_t startDelay;      // the object waits while it is above 0
    uint16_t creationValue;  // set by the spawner or the scripts
    uint16_t unused94;
    void* model;             // attached model, null for none; meaningless off this machine
    int32_t runningTime;     // since the first step
    int32_t lightCounter;    // the renderer's light-refresh counter
    uint32_t lightColour;    // 0x00RRGGBB cached by the same query
    Mat3 rotation;           // identity at creation
    int32_t body;            // physics body number + 1, 0 for none; such an object no longer steps
    // The sector and global group number of the last sector face it hit (-1 / 0 none); the
    // renderer skips the object while that sector is not drawn. With the path, the three
    // fields an object made by "create_gfx" takes from its maker.
    int32_t hitSector;
    int32_t hitGroup;
    int32_t path;             // path number it follows from its start position, 0 none
    // With a sector of at least 0 and a group not 0 the object collides only with the faces
    // of that group of that sector.
    int32_t collisionSector;
    int32_t collisionGroup;
    int32_t hitMaterial;      // of the last face hit; the renderer's light query keeps its sector here
};

// The byte form: 176 bytes, little-endian, the fields above in order with the model as a
// 32-bit 0. The reader rebuilds the model as null and refuses (false, `object` untouched) a
// short buffer, a type outside the loaded area's table, a float that is not finite, a
// negative body or path, and a sector outside the sector table.
constexpr size_t kGfxObjectBytes = 176;
void WriteGfxObject(const GfxObject& object, uint8_t out[kGfxObjectBytes]);
bool ReadGfxObject(const uint8_t* bytes, size_t size, GfxObject& object);

struct GfxObjectListRecord {
    GfxObject objects[kMaxGfxObjects];
    int32_t count;
};
// The main list: the live objects are the first `count`.
extern GfxObjectListRecord GfxObjects;

// What the scripts leave for the effect-object code: the velocity the objects spawned next
// take, and what the effect-object procedures leave for the object update.
struct GfxScriptStateRecord {
    // GfxSpawnVelocity: the velocity that effect objects spawned next take ("addbasespeed");
    // emitters and actions set it before they spawn.
    Vec3 spawnVelocity;
    // GfxEvent's: the opcode of the last collision line, the reflection and the direction.
    uint32_t collisionMode;
    Vec3 reflection;
    Vec3 direction;
};
extern GfxScriptStateRecord GfxScriptState;

// Appends a copy of `object` to the main list; its index, or -1 when the list is full. Every
// object of the main list comes in here.
int32_t AddGfxObject(const GfxObject& object);
// An object of `type` at `position` (start position and position) moving at
// the spawn velocity, appended with AddGfxObject; its index, or -1 when the type is not a known
// type (0 included) or the list is full. Emitters, actions, procedure lines and built-ins
// spawn through it.
int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position);
// Empties the main list and the spawn velocity (tests, area release).
void ClearGfxObjects();

// The script data block of "addgfxobject" and "addgameobject" (obj_data0..): flags, position,
// speed, angular speeds, sizes, angles, lifetime in ms, the 16-bit creation value and the id.
constexpr int kGfxObjectDataSize = 19;
// The object of `type` those built-ins make from the block; every other field is 0.
GfxObject GfxObjectFromData(int32_t type, const float data[kGfxObjectDataSize]);

// ---- the server's list ---------------------------------------------------------------------

// Runs the type's init hook on `object` and appends it to the server's list; its index, or -1.
int32_t AddServerGfxObject(const GfxObject& object);
// A server-side object of `type` at `position` with the creation value (the effect-object
// line "create_game"); its index, or -1.
int32_t SpawnGameObject(int32_t type, const Vec3& position, int32_t creationValue);

// "physic_apply": when server object `object` lies in the server's list and has a physics
// body, its position becomes the body's current position and `rotation` gets the body's
// current orientation; false (nothing changed) otherwise.
bool TakeServerGfxObjectBodyPose(int32_t object, Mat3& rotation);

// A physics body was removed: server objects holding it lose it, those holding a later body
// follow it down one number.
void RenumberServerGfxObjectBodies(int32_t removedBody);

// True when `procedure` (above 0) is the clcollision or cldone hook of some effect type:
// the only procedures a received effect-object game event may run.
bool IsClientGfxHookProcedure(int32_t procedure);

// The server's list in a state: writes up to `limit` objects as 176-byte records and
// returns how many; and the client's list replaced by `count` such records (the caller has
// checked count <= 100). Nothing travels until the server and client lists exist.
int32_t WriteServerGfxObjectsForState(uint8_t* out, int32_t limit);
void ReplaceClientGfxObjectsFromState(const uint8_t* records, int32_t count);

// ---- script views ----------------------------------------------------------------------------

// Effect-object lists as the scripts name them: the main list, the client's copy of the
// server's objects, the server's objects. View: D0 flags, D1-D3 position, D4-D6 speed,
// D7-D9 angular speeds, D10-D12 sizes, D13-D15 angles, D16 lifetime ms, D17 creation value,
// D18 id, D19 age ms, D20 (read only) the record's last word. False (nothing read or
// written) for an object outside its list.
enum class GfxObjectList { Main, ClientCopy, Server };
constexpr int kGfxObjectViewSize = 21;
constexpr int kGfxObjectViewWritable = 20;
bool GetGfxObjectView(GfxObjectList list, int32_t object, float view[kGfxObjectViewSize]);
bool SetGfxObjectView(GfxObjectList list, int32_t object, const float view[kGfxObjectViewWritable]);

// ---- the frame and the game reset ------------------------------------------------------------

// The per-frame updates (world logic): the server's and the client's lists, then the main
// list.
void UpdateServerGfxObjects();
void UpdateClientGfxObjects();
void UpdateGfxObjects();
// The game reset: releases the models of the live effect objects and empties the main,
// server and client lists, the dynamic lights, the flares and the item respawn queue.
void ReleaseGfxObjectModels();
void ClearGameObjects();
