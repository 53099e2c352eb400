// What only the script folder uses of the setup types: the item, physics-item and player
// records, the block parsers that fill them and the character resources loaded at a type's
// first spawn. Main thread only.
#pragma once

#include <cstdint>

#include "script/setup_types.h"

constexpr int kItemTypeSlots = 64;
constexpr int kPhysItemTypeSlots = 256;

// The highest usable type numbers.
constexpr int kMaxItemTypes = kItemTypeSlots - 1;
constexpr int kMaxEntityTypes = kEntityTypeSlots - 1;
constexpr int kMaxPhysItemTypes = kPhysItemTypeSlots - 1;
constexpr int kMaxCharacterTypes = kCharacterTypeSlots - 1;

constexpr int kItemTypeNameSize = 48;
constexpr int kPlayerTrackSlots = 64;
constexpr int kPlayerSoundSlots = 74;

constexpr uint32_t kEntityTraceShot = 1;
constexpr uint32_t kEntityTraceWalk = 2;  // kept; nothing reads the trace flags

struct ItemType {
    char name[kItemTypeNameSize];  // lower case
    int32_t id;                    // handed to "player_getitem"
    int32_t respawnTime;
    ModelSet modelSet;
};

struct PlayerResourceSet {
    ModelSet modelSet;
    AnimTrack tracks[kPlayerTrackSlots];
    int32_t trackCount;
    Sample sounds[kPlayerSoundSlots];  // filled and kept; nothing plays them
    int32_t soundCount;
};

struct PhysItemType {
    char name[kPhysItemNameSize];  // lower case
    char collisionMesh[kSetupFileNameSize];
    float inertia[3][3];           // rows i, j, k of the inertia tensor
    float elasticity;
    float friction;
    float mass;
};

extern ItemType ItemTypes[kItemTypeSlots];
extern int32_t ItemTypeCount;
extern PlayerResourceSet PlayerResources;
extern PhysItemType PhysItemTypes[kPhysItemTypeSlots];
extern int32_t PhysItemTypeCount;

// Registers the opening commands and the line parsers of block kinds 2, 3, 5, 6 and 7.
void RegisterSetupBlocks();
// A new physics-item type, as AddItemType makes item types.
int32_t AddPhysItemType(const char* name);

// The line parsers; `key` is lower case, `value` keeps its case and may be null.
void ParseSetupItemLine(const char* key, const char* value);
void ParseSetupPlayerLine(const char* key, const char* value);
void ParseEntityLine(const char* key, const char* value);
void ParseSetupPhysItemLine(const char* key, const char* value);
void ParseSetupCharacterLine(const char* key, const char* value);

// Up to three blank-separated numbers; each one not present is 0.0.
void ParseVec3Text(float out[3], const char* text);

