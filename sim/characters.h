// Characters: the table the area load and the scripts fill, and what the scripts, the
// console and the game library read and change of a character.
//
// The character record and its saved block are complete; a spawn fills what the placement
// gives (health stays 100 until the types' models and values are used). The simulation's
// character work brings the calls below that still do the least (no script-made character
// exists, nothing is found, nothing changes). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "world/world.h"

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

constexpr int kMaxCharacters = 511;
constexpr int kCharacterHandlerNameSize = 32;
constexpr int kCharacterUserTracks = 3;

// State bits of a character.
constexpr uint32_t kCharacterSeesPlayer = 0x80;
constexpr uint32_t kCharacterMineCarrier = 0x1000;
constexpr uint32_t kCharacterMineArmed = 0x100000;
constexpr uint32_t kCharacterFirstUpdateDone = 0x10000000;
// AiTaskFlags bit of an "on_hit" task waiting for a health drop.
constexpr uint32_t kTaskWaitsForHealthDrop = 0x80000000;

struct CharacterType;
struct Sector;

// One character of the world. The fields keep the order of the saved block's record
// (WriteCharacters); words that nothing gives a meaning are kept as they stand (zero at
// spawn) so a save keeps them. In memory the pointer fields are real pointers, rebuilt when
// the block is read. The game library receives the table's address.
struct Character {
    uint32_t type;              // CharacterTypes index
    CharacterType* typeRecord;  // rebuilt from the index
    uint32_t surroundings;      // recomputed every frame; 0x20 is set only by scripts
    uint32_t stateBits;
    uint32_t variantBits;       // bits 0..3 select animation variants
    int32_t aiState;            // 0 out of play, 6 dead
    int32_t id;                 // 5000 and above are never faded as corpses
    uint32_t spawnValueA;
    int32_t sector;             // -1 on terrain
    uint32_t handlerProcedure;  // the per-character script procedure, run before the update; 0 none
    uint32_t lightCache;
    int32_t obstructionMs;
    int32_t stuckCounter;
    int32_t unstickMs;
    int32_t wanderMs;
    int32_t blendMs;
    int32_t blendFromSlot;
    int32_t blendFromMs;
    int32_t slot;               // current animation slot
    int32_t slotMs;
    uint32_t autorize;          // spawn value B: the trigger activator bits of its moves
    int32_t groupId;
    int32_t mineBandProcedure;  // last distance-band procedure of a mine carrier
    int32_t frameStartSlot;
    int32_t frameStartMs;
    uint32_t animationEnded;
    float slotSpeed;
    float turnSpeed;
    uint32_t reserved112[8];
    float forwardSpeed;
    float reserved148;
    float verticalSpeed;
    float lean;                 // radians while turning
    float scale;
    float spawnScale;
    Vec3 facing;                // (-sin yaw, 0, -cos yaw)
    float pushX;
    float spinRate;
    float pushZ;
    Vec3 lastFacing;
    Vec3 moveGoal;
    float lightColour[3];       // red, green, blue 0..240
    float alpha;
    Mat3 pathMatrix;
    Vec3 position;              // the feet
    Vec3 taskStart;
    float heading;              // desired, radians
    float yaw;                  // radians
    float pitchTilt;
    float torsoYaw;
    float headTurn;
    float reserved312;
    float rollTilt;
    float torsoPitch;
    float reserved324;
    float health;               // 0 or less is dead
    float reserved332;
    float stateTimer;           // seconds
    float accumulatedDamage;
    Vec3 rootOffset;
    Vec3 appliedRootOffset;
    float animationYaw;
    uint32_t reserved372[2];
    float mineTimer;            // seconds
    Sector* sectorRecord;       // of the sector field, null on terrain
    uint32_t coveredCell;
    uint32_t reserved392[8];
    int32_t taskPath;
    float taskPathTime;
    uint32_t reserved432;
    int32_t targetNode;         // of the waypoint graph, -1 none
    Vec3 lastSeenPlayer;
    int32_t node452;
    int32_t node456;
    int32_t pathNode;
    int32_t node464;
    uint32_t reserved468[2];
    Vec3 goalVector;
    float targetDistance;
    int32_t moveAlongGoal;
    uint32_t reserved496[10];
    uint32_t taskFlags;         // AiTaskFlags
    Vec3 scriptedTarget;
    Vec3 attackTarget;
    uint32_t reserved564[31];
    int32_t returnSlot;
    uint32_t reserved692[2];
    uint32_t eventMask;
    int32_t taskLoopCount;
    int32_t moveToCharacterId;
    int32_t attackCharacterId;
    int32_t attackGroupId;
    float taskAnimationScale;
    uint8_t hitThisFrame;
    uint8_t heardNoise;
    uint8_t reserved726[2];
    Vec3 noisePoint;
    int32_t floorGroup;         // global number of the sector group under the feet
    uint8_t slotChangePending;
    uint8_t reserved745[3];
    int32_t pendingSlot;
    uint32_t reserved752;
    float corpseTime;           // seconds
    ModelSet privateModels;     // a cut copy of the type's model; empty normally
    float userTrackSpeeds[kCharacterUserTracks];
    uint32_t reserved796[2];
    AnimTrack userTracks[kCharacterUserTracks];
    uint32_t reserved1116[52];
    int32_t gameAction;         // GameActionDefs index
    int32_t gameActionNext;
    float taskTime;             // seconds
    uint32_t reserved1336;
    int32_t taskLoop;
    const char* onHitLine;      // console line of an "on_hit" task
    float onHitHealth;
    // Kept beside the record, not in the saved block: the game library's handler taken by
    // name when the script procedure is missing, and the handler name as the area gave it.
    void* libraryHandler;
    char handlerName[kCharacterHandlerNameSize];
};
extern Character Characters[kMaxCharacters];
extern int32_t CharacterCount;
// The character types (the records the "res.setupcharacter" blocks fill), as the game
// library receives them.
extern CharacterType* CharacterTypes;
// The script procedure "addcharacterhandler" that the character update runs; 0 none. Looked
// up by the area load after the area's scripts.
extern int32_t AddCharacterHandlerProcedure;

// The saved game's character block: the count (32-bit) and count records of 1352 bytes,
// little-endian, pointers written as 0. The writer appends to `out`. The reader takes the
// block at the front of `bytes` and returns the bytes it covers (0 for a block cut short:
// the table is then left empty); a count above 511 keeps 511 records and skips the others, a
// negative count reads none. A record with a type outside the type table, a sector outside
// the sector table or a position or health that is not a finite number is dropped. Read
// records get their type record and sector record back, and lose their private models,
// their user tracks and an "on_hit" task's line.
constexpr size_t kCharacterBytes = 1352;
void WriteCharacters(std::vector<uint8_t>& out);
size_t ReadCharacters(const uint8_t* bytes, size_t size);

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
