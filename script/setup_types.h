// The resource types that the set-up blocks of the configuration scripts define and that the
// area's resource list, its sectors and the scripts name: pick-up item types
// ("res.setupitem"), the player's own model, tracks and sounds ("res.setupplayer"), entity
// types ("entity"), rigid-body types ("res.setupphysitem") and character types
// ("res.setupcharacter", the record in core/character_type.h).
//
// Tables are fixed; entry 0 is never filled and each count is the first free index. Item,
// physics-item and character type counts only grow, so their blocks belong in the start-up
// scripts; the entity type count is restored when an area is released. Main thread only.
#pragma once

#include <cstdint>

#include "audio/driver.h"
#include "world/world.h"

constexpr int kEntityTypeSlots = 256;
constexpr int kEntityTypeNameSize = 64;
constexpr int kPhysItemNameSize = 32;
constexpr int kSetupFileNameSize = 64;

struct EntityType {
    char name[kEntityTypeNameSize];  // lower case
    char modelName[kSetupFileNameSize];
    int32_t modelSlot;               // cached GetModel slot, 0 until looked up
    uint32_t traceFlags;             // kEntityTraceShot, kEntityTraceWalk (_local.h)
    int32_t drawProcedure;           // "%s.draw", "%s.run", "%s.damage"; set by the effect objects
    int32_t runProcedure;
    int32_t damageProcedure;
    char physItemName[kPhysItemNameSize];
    int32_t physItemType;            // FindPhysItemType of physItemName, set when an entity is placed
};

extern EntityType EntityTypes[kEntityTypeSlots];
extern int32_t EntityTypeCount;
// CharacterTypes (sim/characters.h) points at these records.
extern CharacterType CharacterTypeRecords[kCharacterTypeSlots];
// Entries 1 .. CharacterTypeCount - 1 are defined.
extern int32_t CharacterTypeCount;

// Loads one animation slot of a type at its first spawn: the track from
// "data\tracks\characters\%s" for the type's first model (then the slot's number in the
// track's last word), the sound from "data\sounds\characters\%s". Slots outside 0..63 and
// null names do nothing.
void LoadCharacterTrack(CharacterType& type, int32_t slot, const char* name);
void LoadCharacterWav(CharacterType& type, int32_t slot, const char* name);

// Program start: every count back to 1 and every record cleared; frees nothing.
void ResetSetupTypes();

// New entries as the opening commands make them, named by the lower-cased `name` (null:
// empty name) cut to the field. 0 when the table is full. AddCharacterType halts with
// "Too many setup characters" instead.
int32_t AddItemType(const char* name);
int32_t AddEntityType(const char* name, const char* physItemName);
int32_t AddCharacterType(const char* name);

// Item and character type names are compared without case, entity and physics-item names
// exactly. 0 when not found, for a null name and for an empty one. The callers' texts are
// not changed: a caller that relied on the lookup lower-casing its text lower-cases its
// own copy.
int32_t FindItemType(const char* name);
// Seconds after which a taken item of type `type` comes back ("respawntime"), 0 for never and
// for a type outside the table.
int32_t ItemTypeRespawnTime(int32_t type);
// The id item type `type` hands to "player_getitem"; 0 for a type outside the table.
int32_t ItemTypeId(int32_t type);
// The models of item type `type` (its levels of detail); null for a type outside the table.
ModelSet* ItemTypeModels(int32_t type);
int32_t FindEntityType(const char* name);
int32_t FindPhysItemType(const char* name);
int32_t FindCharacterType(const char* name);
// The length in ms of track `animation` of the player's track list ("res.setupplayer"), 0
// for a track that is not loaded.
int32_t PlayerTrackLength(int32_t animation);
// Track `animation` of that list (null outside it) and the first model of the player's model
// set (null when none is loaded): the body that other players see.
const AnimTrack* PlayerTrack(int32_t animation);
Model* PlayerBodyModel();
// The model of entity type `type` for a placed entity whose model pointer is `*cache`: the
// entity's own when it has one, else the type's model by name, loaded into `*cache` on first
// use. Null for a null cache, a type outside the table or one that names no model.
Model* EntityTypeModel(int32_t type, void** cache);

// What the physics reads of a physical item type ("res.setupphysitem").
struct PhysItemInfo {
    const char* collisionMesh;  // the "coll_mesh" model name
    float inertia[3][3];
    float elasticity;
    float friction;
    float mass;
};
// False for a type outside the table (0 included).
bool GetPhysItemInfo(int32_t type, PhysItemInfo& out);
