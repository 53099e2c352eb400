// Effect objects ("gfx objects"): their types by name, the object record, the main list and
// the one way onto it, the server and client lists, the script views of an object, and the
// per-frame updates. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"

// ---- types ----------------------------------------------------------------------------------

// A type is made for every procedure "<name>.draw" of the loaded area; its behaviour is the
// hook procedures found by name ("<name>.init", "<name>.run", ...), 0 where it has none.
constexpr int kMaxGfxObjectTypes = 511;
constexpr int kGfxObjectTypeNameSize = 68;

struct GfxObjectType {
    char name[kGfxObjectTypeNameSize];
    int32_t init;         // once at creation; its result decides whether the object stays
    int32_t draw;         // when drawn
    int32_t run;          // each step on the main list
    int32_t svrun;        // each step on the server list
    int32_t clrun;        // each step on the client list
    int32_t collision;    // when a step's collision test hits something
    int32_t clcollision;  // on the clients, by a game event, when a server object hits
    int32_t done;         // a main-list object ends
    int32_t svdone;       // a server-list object ends
    int32_t cldone;       // on the clients, by a game event, when a server object ends
};
struct GfxObjectTypeTable {
    GfxObjectType types[kMaxGfxObjectTypes];  // record 0 is never used
    int32_t count;                            // the next free number, 1 when empty
};
extern GfxObjectTypeTable GfxObjectTypes;

// Types are numbered from 1; the count is the next free number (1 when empty).
int32_t GfxObjectTypeCount();
// The name of type `type` (1..count - 1), null outside.
const char* GfxObjectTypeName(int32_t type);
// The record of type `type` (1..count - 1), null outside.
const GfxObjectType* FindGfxObjectTypeRecord(int32_t type);
// Appends a type by name (cut to 67 characters) with its hooks looked up among the loaded
// procedures; its number, or 0 when the table is full.
int32_t AddGfxObjectType(const char* name);
// Fills the ten hooks of type `type` from its name, missing procedures giving 0 silently.
void CreateGfxObjectType(int32_t type);
// Entity type `entityType` gets "<name>.draw", "<name>.run" and "<name>.damage" as hooks.
void SetEntityTypeHooks(int32_t entityType, const char* name);
// Empties the type table (tests, program start).
void ClearGfxObjectTypes();
// Builds the type table of the loaded area from its procedures ("Create_GFX_VTL();"): every
// procedure whose name holds ".draw" names a type by what stands before it, unless that is an
// entity type, which gets its hooks instead. Logs "GFX objects allocated: %d"; a table that
// fills halts with "Too many gfx objects".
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
// negative body or path, and a sector outside the sector table. Both readers (this one and
// ReadClientGfxObject) hold the age, lifetime, start delay and running time within
// ±kGfxClockBound ms, so that the frame's stepping of them cannot overflow.
constexpr size_t kGfxObjectBytes = 176;
constexpr int32_t kGfxClockBound = 1 << 30;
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

// Appends a copy of `object` to the main list; its index, or -1 while the world is frozen
// ("d.the_matrix_has_you") or the list is full. No hook runs.
int32_t AddGfxObject(const GfxObject& object);
// A main-list object of type `type` at `position` (start position and position): the script
// variable "index" gets the index it will take, the record is appended and the type's init
// hook runs on it there; when the init refuses (0, or no init procedure) it is taken out
// again. Its index, or -1 (type 0 or unknown, frozen world, full list, refused). Emitters,
// actions, procedure lines and built-ins spawn through it.
int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position);
// As SpawnGfxObjectByType, but the init hook runs on the record before it is appended, and a
// type name that is not found shows "Object %s not found." on the HUD.
int32_t SpawnGfxObject(const char* typeName, const Vec3& position);
// Empties the main list and the spawn velocity (tests, area release).
void ClearGfxObjects();

// The script data block of "addgfxobject" and "addgameobject" (obj_data0..): flags, position,
// speed, angular speeds, sizes, angles, lifetime in ms, the 16-bit creation value and the id.
constexpr int kGfxObjectDataSize = 19;
// The object of `type` those built-ins make from the block; every other field is 0.
GfxObject GfxObjectFromData(int32_t type, const float data[kGfxObjectDataSize]);

// ---- the server's list and the client's copy ---------------------------------------------------

constexpr int kMaxServerGfxObjects = 100;
struct ServerGfxObjectListRecord {
    GfxObject objects[kMaxServerGfxObjects];
    int32_t count;
};
// Stepped only where this machine serves; their collisions and ends reach the clients as game
// events.
extern ServerGfxObjectListRecord ServerGfxObjects;
// The client's copy of the server's list, replaced by every server state; only animated.
extern ServerGfxObjectListRecord ClientGfxObjects;

// Appends `object` to the server's list with the identity rotation and no body, after the
// type's init hook ran on it (its result is not used); its index, or -1 while the world is
// frozen or the list is full (then no hook runs).
int32_t AddServerGfxObject(const GfxObject& object);
// A server-side object of `type` at `position` (start position zero) with the creation value
// (the effect-object line "create_game"): the init hook runs once, on the way into the list;
// its index, or -1.
int32_t SpawnGameObject(int32_t type, const Vec3& position, int32_t creationValue);
// The effect-object line "create_game": as SpawnGameObject with the creation value of the
// object `maker` that runs the line, which also hands the new object its hit sector, hit group
// and path (the words "create_gfx" hands over) before the init hook sees it. Its two angles
// are 0.
int32_t SpawnGameObjectFrom(const GfxObject& maker, int32_t type, const Vec3& position);
// The same by type name; nothing is shown for an unknown name.
int32_t SpawnServerGfxObject(const char* typeName, const Vec3& position, int32_t creationValue);

// "physic_apply": when server object `object` lies in the server's list and has a physics
// body, its position becomes the body's current position and `rotation` gets the body's
// current orientation; false (nothing changed) otherwise.
bool TakeServerGfxObjectBodyPose(int32_t object, Mat3& rotation);

// True when `procedure` (above 0) is the clcollision or cldone hook of some effect type:
// the only procedures a received effect-object game event may run.
bool IsClientGfxHookProcedure(int32_t procedure);

// The server's list in a state: writes up to `limit` objects as 176-byte records and
// returns how many; and the client's list replaced by `count` such records (at most 100 are
// taken). A received record is checked before it is kept (ReadClientGfxObject).
int32_t WriteServerGfxObjectsForState(uint8_t* out, int32_t limit);
void ReplaceClientGfxObjectsFromState(const uint8_t* records, int32_t count);
// A record from another machine (state, save, recording) made safe to keep: refused (false)
// for a short buffer, a type outside the loaded table or a float that is not finite; the model
// becomes null, the body only says "has a body" (1), and a path, collision sector and group
// or hit sector that names nothing here becomes none.
bool ReadClientGfxObject(const uint8_t* bytes, size_t size, GfxObject& object);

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

// What the running hook asks of the step: the collision test (0 none, or the opcode of the
// check line, kGfxCheckCollision..kGfxCheckWaterHit) is GfxScriptState.collisionMode; the
// line "reflect" leaves the share of speed a bounce keeps, the rest speed and the maximum
// speed in GfxScriptState.reflection (x, y, z).
constexpr uint32_t kGfxCheckCollision = 1023;
constexpr uint32_t kGfxCheckCollisionM = 1024;
constexpr uint32_t kGfxCheckWaterHit = 1025;
constexpr float kGfxDefaultBounce = 0.5f;
constexpr float kGfxDefaultRestSpeed = 800.0f;

// The per-frame updates (world logic): the server's and the client's lists, then the main
// list and the dynamic lights. Nothing changes while the world is frozen. A hook that keeps
// an object's age negative gets at most one further step per frame.
void UpdateServerGfxObjects();
void UpdateClientGfxObjects();
void UpdateGfxObjects();
// The flares after the lights: their visibility by "r.flares" (1 an occlusion trace against the
// sectors, at most one a frame while "r.flaredelay" is set; 2 never; 3 on the screen), their
// brightness moved toward the target or 0 by 200 a second, and those unlisted for 500 ms and
// faded out removed.
void AgeFlares();
// The collision of one step of `object`: a trace from where the step began to a little past
// the position (use triggers never count); a hit runs the collision hook, bounces the object
// (at rest on a floor-like face below the rest speed) or, on the server, ends it when it hit
// a character or player. `server` marks a server-list object; `mode` kGfxCheckCollisionM
// traces characters and players too.
void CollideGfxObject(GfxObject& object, bool server, uint32_t mode);

// Body `removedBody` (a physics body number) is gone and the later ones moved down: the
// objects of the main and server lists holding it lose it, those holding a later body
// follow. The physics world's RemoveBody calls it.
void RenumberGfxObjectBodies(int32_t removedBody);
// Removes the object's physics body, if any, and clears the field.
void ReleaseGfxObjectBody(GfxObject& object);
// Releases the object's model, if any, and clears the field.
void ReleaseGfxObjectModel(GfxObject& object);
// Both: what an object that leaves no list behind it must not keep.
void ReleaseGfxObjectHoldings(GfxObject& object);
// The game reset: releases the models of the live effect objects and empties the main,
// server and client lists, the dynamic lights and the item respawn queue.
void ReleaseGfxObjectModels();
void ClearGameObjects();
