// The item, entity, physics-item and character types that the set-up blocks of the start-up
// scripts define, as the area load looks them up by name.
//
// Only the names are kept until the set-up blocks themselves are built; the add functions
// are what those blocks will call. Types are numbered from 1 (0 means none); item type 1 is
// the birth place. Main thread only.
#pragma once

#include <cstdint>

constexpr int kSetupTypeNameSize = 64;
constexpr int kMaxItemTypes = 64;
constexpr int kMaxEntityTypes = 255;
constexpr int kMaxCharacterTypes = 126;
constexpr int kMaxPhysItemTypes = 64;

struct EntityType {
    char name[kSetupTypeNameSize];
    char physItemName[kSetupTypeNameSize];
    int32_t physItemType;  // FindPhysItemType of physItemName, set when an entity is placed
};
extern EntityType EntityTypes[kMaxEntityTypes + 1];
// The next free entity type number; releasing an area restores the start-up value.
extern int32_t EntityTypeCount;

// Empties every type table (program start).
void ResetSetupTypes();
// Append a type; return its number, or 0 when the table is full.
int32_t AddItemType(const char* name);
int32_t AddEntityType(const char* name, const char* physItemName);
int32_t AddCharacterType(const char* name);
int32_t AddPhysItemType(const char* name);

// Item and character names are compared lower-cased; entity and physics-item names exactly.
// 0 when none or for a null name.
int32_t FindItemType(const char* name);
int32_t FindEntityType(const char* name);
int32_t FindCharacterType(const char* name);
int32_t FindPhysItemType(const char* name);
