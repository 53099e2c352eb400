// Characters as the frame and start-up reach them.
#pragma once

#include <cstdint>

// Updates every character; once per frame with a world loaded.
void UpdateCharacters();
// Binds the shared and sight trace records of the physics and AI code to their pose records.
void BindTraceRecords();
// The aim point along the view and the nearest character in the aim cone; once per frame.
void FindAimTarget();

#include <cstdint>

#include "core/vector_math.h"

// What a placement hands the character spawn.
struct CharacterSpawn {
    Vec3 position;
    int32_t type;        // character type, from 1
    int32_t aiState;
    int32_t mode;        // 1 for placed characters
    float yaw;           // radians
    int32_t id;
    uint32_t variantBits;
    int32_t animationSlot;
    int32_t value;
    int32_t group;
    uint32_t flags;
};

constexpr int kMaxCharacters = 256;
constexpr int kCharacterHandlerNameSize = 32;

// The placed characters as far as the area load fills them; the simulation work adds the
// rest of the record.
struct Character {
    CharacterSpawn spawn;
    float health;
    uint32_t autorize;           // trigger authorisation bits (a trigger's mask must meet one)
    uint32_t handlerProcedure;   // script procedure that drives it, 0 none
    void* libraryHandler;        // the game library's export that drives it, null none
    char handlerName[kCharacterHandlerNameSize];
};
extern Character Characters[kMaxCharacters];
extern int32_t CharacterCount;
// The character types and the AI waypoint graph: the character work gives them their fields
// and storage; until then both are null.
struct CharacterType;
struct WaypointGraphRecord;
extern CharacterType* CharacterTypes;
extern WaypointGraphRecord* WaypointGraph;
// The script procedure "addcharacterhandler" that the character update runs; 0 none. Looked
// up by the area load after the area's scripts.
extern int32_t AddCharacterHandlerProcedure;

// Adds a character at the end of Characters; its index, or -1 when it cannot be placed.
int32_t SpawnCharacter(const CharacterSpawn& spawn);
// The game reset: releases the characters' models and empties the table.
void ClearCharacters();
// The save writer and loader call these for every character; they keep nothing extra.
void SaveCharacterExtra(int32_t character);
void LoadCharacterExtra(int32_t character);
