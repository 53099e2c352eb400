// Characters: the table the area load and the scripts fill, spawning and removal, lookups,
// the hit reaction, the debug text, the saved block, and what the scripts, the console and
// the game library read and change of a character. Main thread only; hits from the physics
// step are queued and applied by the character update.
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
    uint32_t flags;      // kCharacterMineCarrier: a mine carrier
};

constexpr int kMaxCharacters = 511;
constexpr int kCharacterHandlerNameSize = 32;
constexpr int kCharacterUserTracks = 3;
// Body parts a character can lose; bit p of its damage bits (the variant bits) marks part p
// as lost, and the drawing and the traces hide the part's faces then.
constexpr int kCharacterBodyParts = 8;

// AiState values.
constexpr int32_t kAiFreeze = 0, kAiStand = 1, kAiAmbush = 2, kAiWalk = 3, kAiAttack = 4, kAiRetreat = 5,
                  kAiDead = 6, kAiFire = 7, kAiAttack2 = 8, kAiAttack3 = 9, kAiAttack4 = 10, kAiAttack5 = 11,
                  kAiAttack6 = 12, kAiBaffle = 15, kAiBaffle2 = 16;
// AiTaskFlags bits the character code reads.
constexpr uint32_t kTaskScripted = 0x1, kTaskDone = 0x10, kTaskMoveSet = 0x100, kTaskAttackSet = 0x200,
                   kTaskPathMove = 0x4000, kTaskRoute = 0x8000, kTaskHoldYaw = 0x200000,
                   kTaskPathOrientation = 0x400000, kTaskSetAniDeath = 0x4000000, kTaskExternal = 0x10000000;
// The rest of the AiTaskFlags a game action's task and the AI use.
constexpr uint32_t kTaskAniLoopSet = 0x800, kTaskPlayerMove = 0x1000, kTaskCharacterMove = 0x2000,
                   kTaskPlayerAttack = 0x10000, kTaskCharacterAttack = 0x20000, kTaskGroupAttack = 0x40000,
                   kTaskPhaseChanged = 0x100000, kTaskTimer = 0x800000, kTaskWaitVariable = 0x400,
                   kTaskSetAniFire = 0x1000000, kTaskSetAniAttack = 0x2000000, kTaskAniScaleSet = 0x8000000,
                   kTaskExternalMove = 0x20000000, kTaskExternalAttack = 0x40000000;

// Animation slots the character code names.
constexpr int32_t kAnimationSlots = 64;
constexpr int32_t kSlotSleep = 0, kSlotWalk = 1, kSlotJump = 12, kSlotAttack = 14, kSlotFire = 23, kSlotUser = 25,
                  kSlotUser2 = 26, kSlotHitDm1 = 30, kSlotDeath1 = 38, kSlotHit1 = 46, kSlotFireKnee = 57,
                  kSlotKnee = 58, kSlotRunBack = 63;

// State bits of a character.
constexpr uint32_t kCharacterSeesPlayer = 0x80;
constexpr uint32_t kCharacterSecondCorpsePhase = 0x400;
constexpr uint32_t kCharacterPathOriented = 0x800;
constexpr uint32_t kCharacterMineCarrier = 0x1000;
constexpr uint32_t kCharacterMineArmed = 0x100000;
constexpr uint32_t kCharacterFirstUpdateDone = 0x10000000;
constexpr uint32_t kCharacterNotFiredYet = 0x20000000;
constexpr uint32_t kCharacterTypeSeventeen = 0x40000000;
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
    uint32_t variantBits;       // the damage bits: bit p hides body part p; bits 0..3 also pick animation variants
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
    int32_t partDamage[kCharacterBodyParts];  // explosion damage collected per body part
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
    uint8_t cutParts;           // bit p: part p's faces were cut out as a flying model
    uint8_t reserved727;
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
// little-endian, pointers written as 0. The writer appends to `out`. The reader (after the
// caller's ReleaseCharacterModels) takes the block at the front of `bytes` and returns the bytes it covers (0 for a block cut short: the table is then left empty); a
// count above 511 keeps 511 records and skips the others, a negative count reads none. A
// record the tables cannot take is dropped (ValidCharacterRecord). Read records get their
// type record, their type's model and their sector record back, and lose their private
// models, their user tracks and an "on_hit" task's line.
constexpr size_t kCharacterBytes = 1352;
void WriteCharacters(std::vector<uint8_t>& out);
size_t ReadCharacters(const uint8_t* bytes, size_t size);
// A record from outside (a saved block) fits the tables: a defined type, a sector or -1,
// every slot field 0..63, a procedure number of the table, a game action and section, a path and
// node numbers in range, finite position, yaw and health.
bool ValidCharacterRecord(const Character& c);

// Adds a character at the end of Characters; its index, or -1 when refused: a full table, a
// type that is not defined, a slot outside 0..63, a position or yaw that is not finite, no
// terrain under a character placed below height 1, or a place that TestSpawnPlace refuses.
int32_t SpawnCharacter(const CharacterSpawn& spawn);
// True when the place class refuses the terrain cell under `point`.
bool TestSpawnPlace(const Vec3& point, int32_t placeClass);
// Loads a type's model, tracks and sounds when its model set is still empty, measures its
// collision size, prepares the model for cutting (the type's cut-ready result) and looks up
// its "center" and "body" objects.
void LoadCharacterTypeModel(CharacterType& type);
// Releases every character's private models and every type's models and tracks; the count
// becomes 0.
void ReleaseCharacterModels();
// The game reset: ReleaseCharacterModels.
void ClearCharacters();
// The save writer and loader call these for every character; they keep nothing extra.
void SaveCharacterExtra(int32_t character);
void LoadCharacterExtra(int32_t character);

// The type's track of `slot` has a length.
bool HasAnimationSlot(const Character& c, int32_t slot);
inline bool IsDeathSlot(int32_t slot) { return slot >= 38 && slot <= 45; }
inline bool IsHitSlot(int32_t slot) { return slot >= 46 && slot <= 51; }
inline bool IsDamagedHitSlot(int32_t slot) { return slot >= 30 && slot <= 37; }
inline bool IsFireSlot(int32_t slot) { return slot == 23 || slot == 24 || slot == 57; }
inline bool IsKneelingSlot(int32_t slot) { return slot == 57 || slot == 58; }
inline bool IsSideMoveSlot(int32_t slot) { return slot == 54 || slot == 55 || slot == 59 || slot == 60; }
inline bool IsRunBackSlot(int32_t slot) { return slot == 63; }
inline bool IsAttackStrokeSlot(int32_t slot) { return slot == 14 || slot == 21 || slot == 22; }
inline bool IsUserSlot(int32_t slot) { return slot >= 25 && slot <= 27; }
inline bool IsAttackState(int32_t state) { return state == kAiAttack || (state >= kAiAttack2 && state <= kAiAttack6); }
// The printed names: "STAND" .., "Unknown: %d"; "ani_Walk" .., "Unknown ani:%d".
const char* AiStateName(int32_t state, char* buffer, size_t size);
const char* AnimationSlotName(int32_t slot, char* buffer, size_t size);

// Lookups over living characters (health above 0) in play (AI state not 0); -1 none. The
// nearest ones look no further than 100000 units; a tie keeps the lower index.
int32_t FindCharacterByGroup(int32_t groupId);
int32_t FindNearestCharacterById(const Vec3& point, int32_t id);
int32_t FindNearestCharacterByGroup(const Vec3& point, int32_t groupId);

// The hit reaction: counts the damage toward the type's hit damage and starts a hit
// animation when it is reached. Health is the caller's. Main thread only: the physics step
// queues its hits (QueueCharacterHit) and the character update applies them.
void ApplyCharacterHit(Character& c, float damage);
void QueueCharacterHit(int32_t character, float damage);
void ApplyQueuedCharacterHits();
// The character's three user tracks become slots 25..27 of its type.
void ApplyUserTracks(Character& c);
// The "d.showai" line of a character, posted as a HUD message.
void UpdateCharacterDebugText(const Character& c);
// The light colour at the character from the world's light.
void SampleCharacterLight(Character& c);

// ---- what the scripts and the console ask -----------------------------------------------
// Characters by index into the table; every call does nothing for an index outside it.

// Spawns a character ("addcharacter"); true when it was added.
bool AddScriptCharacter(const Vec3& position, int32_t type, int32_t aiState, int32_t value, float yaw,
                        int32_t id, int32_t groupId);
// Removes a character: the last record moves into its index. The new count; an index outside
// the table changes nothing.
int32_t RemoveCharacter(int32_t character);
// The id of a character; false when there is no such character.
bool GetCharacterId(int32_t character, int32_t& id);
// Index of the first character with that id, -1 when none.
int32_t FindCharacterById(int32_t id);
int32_t CountLivingCharactersById(int32_t id);
int32_t CountLivingCharactersByGroupId(int32_t groupId);
void SetCharacterState(int32_t character, int32_t state);
// Sets or clears damage bit `bit` (0..31) of the character's variant bits; false when there is
// no such character or no such bit.
bool SetCharacterDamageBit(int32_t character, int32_t bit, bool on);
// Body part `part` (0..7) is lost: its damage bit is set. False outside the tables.
bool CharacterPartLost(int32_t character, int32_t part);
// Marks a character as a mine carrier, unless its mine is already armed.
void MineCharacter(int32_t character);
// Arms a character's mine: a carrier explodes once its mine timer has run a second.
void DetonateCharacter(int32_t character);
// The extraction of body part `part` as a model: true the first time for a character and
// part, after which the part counts as cut; false after that and outside the tables.
bool TakeCharacterPartCut(int32_t character, int32_t part);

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
