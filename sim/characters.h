// Characters: the table the area load and the scripts fill, and what the scripts, the
// console and the game library read and change of a character.
//
// The character record holds what the area load fills; the simulation's character work adds
// the rest of it, and with it every call below that still does the least (no script-made
// character exists, nothing is found, nothing changes). Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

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

// The placed characters as far as the area load fills them.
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
// The character types (the records the "res.setupcharacter" blocks fill), as the game
// library receives them.
struct CharacterType;
extern CharacterType* CharacterTypes;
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

// ---- what the scripts and the console ask -----------------------------------------------
// Characters by index into the table; every call does nothing for an index outside it.

// Spawns a character ("addcharacter"); true when it was added.
bool AddScriptCharacter(const Vec3& position, int32_t type, int32_t aiState, int32_t value, float yaw,
                        int32_t id, int32_t groupId);
void RemoveCharacter(int32_t character);
// The id of a character; false when there is no such character.
bool GetCharacterId(int32_t character, int32_t& id);
// Index of the first character with that id, -1 when none.
int32_t FindCharacterById(int32_t id);
int32_t CountLivingCharactersById(int32_t id);
int32_t CountLivingCharactersByGroupId(int32_t groupId);
void SetCharacterState(int32_t character, int32_t state);
// Sets or clears damage bit `bit` of the character; false when there is no such character.
bool SetCharacterDamageBit(int32_t character, int32_t bit, bool on);
void MineCharacter(int32_t character);
void DetonateCharacter(int32_t character);

// The script objects "characters_count", "character" and "character_damages_info". Views are
// arrays of floats in the data block's order; integer fields travel as whole numbers. A call
// for a character outside the table reads and writes nothing and returns false.
int32_t ScriptCharacterCount();
void SetScriptCharacterCount(int32_t count);
// The character view: 42 values to read, the first 31 writable. D15 (animation time) and
// D28 (the current slot's length) travel in milliseconds here.
constexpr int kCharacterViewSize = 42;
constexpr int kCharacterViewWritable = 31;
bool GetCharacterView(int32_t character, float view[kCharacterViewSize]);
bool SetCharacterView(int32_t character, const float view[kCharacterViewWritable]);
// D0-D7 damage counters, D8-D15 floats and D16-D23 integers of the type (read only).
constexpr int kDamageInfoSize = 24;
constexpr int kDamageCounters = 8;
bool GetCharacterDamageInfo(int32_t character, float info[kDamageInfoSize]);
bool SetCharacterDamageCounters(int32_t character, const float counters[kDamageCounters]);
