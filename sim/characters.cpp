/*
 * Keeps the fixed table of characters, packed so that only the first CharacterCount entries are
 * live. SpawnCharacter checks a spawn, fills the next entry and loads its type's models on first
 * use, and RemoveCharacter fills the gap with the last record. The lookups filter by health and AI
 * state, and hits can be queued under a mutex and applied later in one batch. Saving and loading
 * turn each record into a fixed byte form through tables of word runs, then rebuild the pointers
 * and check the record. The script views show fields as an array of floats, with a writable front
 * part.
 */
#include "sim/characters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "core/core.h"
#include "script/script.h"
#include "sim/bool_damage.h"
#include "sim/character_update.h"
#include "sim/poses.h"
#include "sim/record_bytes_local.h"
#include "sim/trace.h"
#include "world/world.h"

Character Characters[kMaxCharacters];
int32_t CharacterCount = 0;
int32_t AddCharacterHandlerProcedure = 0;
// Indexed by type number; DefinedType never accepts 0, so entry 0 is never used for a character.
CharacterType* CharacterTypes = CharacterTypeRecords;

namespace {

using namespace vec3;


// Null only past the table. Unlike DefinedType it accepts 0 and types at or above
// CharacterTypeCount.
CharacterType* TypeRecord(uint32_t type) { return type < kCharacterTypeSlots ? &CharacterTypes[type] : nullptr; }
bool DefinedType(int64_t type) { return type > 0 && type < CharacterTypeCount && type < kCharacterTypeSlots; }
bool SlotNumber(int32_t slot) { return slot >= 0 && slot < kAnimationSlots; }

int32_t FindObjectByName(const Model* model, const char* name) {
    if (!model) return -1;
    // The count is capped, so a model whose objectCount is larger than its object array cannot be
    // read past the end. The first name that matches, ignoring case, wins.
    const uint32_t count = std::min<uint32_t>(model->objectCount, kMaxModelObjects);
    for (uint32_t i = 0; i < count; ++i)
        if (EqualNoCase(model->restObjects[i].name, name)) return int32_t(i);
    return -1;
}

// The type's "center" and "body" objects; -1 when its model has none.
void LookUpBodyObjects(CharacterType& type) {
    // Only the first model of the set is searched, and an empty set gives -1 for both objects.
    const Model* model = type.modelSet.modelCount ? type.modelSet.models[0] : nullptr;
    type.centreObject = FindObjectByName(model, "center");
    type.bodyObject = FindObjectByName(model, "body");
}

// The set is always reset, so a second call releases nothing.
void ReleasePrivateModels(Character& c) {
    if (c.privateModels.modelCount) ReleaseModelSet(c.privateModels);
    c.privateModels = ModelSet{};
}

// std::fmod keeps the sign of its input, so a negative angle needs one kTwoPi added. For example,
// -1 becomes about 5.28, and 7 becomes about 0.72.
float WrapAngle(float a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    return a;
}

// A hit waiting for ApplyQueuedCharacterHits. Its index is checked only when it is applied.
struct QueuedHit {
    int32_t character;
    float damage;
};
std::mutex gHitLock;
std::vector<QueuedHit> gQueuedHits;

} // namespace

bool HasAnimationSlot(const Character& c, int32_t slot) {
    return c.typeRecord && SlotNumber(slot) && c.typeRecord->animTracks[slot].lengthMs > 0;
}

bool TestSpawnPlace(const Vec3& point, int32_t placeClass) {
    // The ground is read as 512-unit cells in a grid 1024 cells wide. For example, x 3000 and z
    // 2100 give column 5 and row 4. True means the place is refused, and every cell outside
    // columns and rows 4 to 500 is refused.
    const int32_t column = TruncToInt(point.x / 512.0f), row = TruncToInt(point.z / 512.0f);
    if (column < 4 || row < 4 || column > 500 || row > 500) return true;
    const uint16_t cell = TerrainCellFlags[size_t(row) * 1024 + size_t(column)];
    // Bit 0x20 refuses every class. After it, class 3 is always accepted, class 2 needs bit 0x80
    // set, and every other class needs bit 0x80 clear.
    if (cell & 0x20) return true;
    if (placeClass == 3) return false;
    if (placeClass == 2) return (cell & 0x80) == 0;
    return (cell & 0x80) != 0;
}

void LoadCharacterTypeModel(CharacterType& type) {
    // Loads only once, while the type's set is empty and it names a model. A failed load leaves
    // the set empty, so the next call tries again.
    if (type.modelSet.modelCount == 0 && type.model && *type.model) {
        char name[kCommandTextSize];
        std::snprintf(name, sizeof name, "characters\\%s", type.model);
        LoadModel(type.modelSet, name);
        float radius = 0.0f, height = 0.0f;
        if (type.modelSet.modelCount && ModelBoundSize(type.modelSet.models[0], radius, height)) {
            // The model's bounds fill the width and height only where the type gives no positive
            // value of its own.
            if (type.boundWidth <= 0.0f) type.boundWidth = radius;
            if (type.boundHeight <= 0.0f) type.boundHeight = height;
        }
        type.faceLinkResult = PrepareCharacterBoolModel(type, type.modelSet, type.secondModelSet);
        for (int32_t slot = 0; slot < kAnimationSlots; ++slot) {
            // Tracks need a loaded model; sounds load without one.
            if (type.tracks[slot] && type.modelSet.modelCount) LoadCharacterTrack(type, slot, type.tracks[slot]);
            if (type.sounds[slot]) LoadCharacterWav(type, slot, type.sounds[slot]);
        }
    }
    // Runs on every call, even when the model was already loaded.
    LookUpBodyObjects(type);
}

void SampleCharacterLight(Character& c) {
    const bool onPath = (c.taskFlags & kTaskScripted) && (c.taskFlags & kTaskPathMove);
    // On a scripted path move the light is taken at the position itself. Otherwise it is taken 1
    // unit over in x and z and 128 units up.
    const Vec3 at = onPath ? c.position : Vec3{c.position.x + 1.0f, c.position.y + 128.0f, c.position.z + 1.0f};
    const uint32_t colour = LightAtObject(at.x, at.y, at.z, nullptr);
    // The colour's red, green and blue bytes are taken as channels and each is capped at 240. For
    // example, 0xFFC080 gives 240, 192 and 128.
    const uint32_t channels[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    for (int k = 0; k < 3; ++k) c.lightColour[k] = std::min(float(channels[k]), 240.0f);
}

// Returns the new index, or -1 for a full table, an undefined type, a bad slot, a number that is
// not finite, or a refused place.
int32_t SpawnCharacter(const CharacterSpawn& spawn) {
    if (CharacterCount >= kMaxCharacters || !DefinedType(spawn.type) || !SlotNumber(spawn.animationSlot)) return -1;
    const float numbers[] = {spawn.position.x, spawn.position.y, spawn.position.z, spawn.yaw};
    if (!record_bytes::AllFinite(numbers, 4)) return -1;
    CharacterType& type = CharacterTypes[spawn.type];
    Vec3 position = spawn.position;
    // A y below 1 means "put it on the ground". Land below 1 at that spot refuses the spawn.
    if (position.y < 1.0f) {
        position.y = GetLandHeight(position.x, position.z);
        if (position.y < 1.0f) return -1;
    }
    // The terrain cell is tested only for spawns whose given y was not above 1. A spawn placed
    // above 1 skips that test.
    if (!(spawn.position.y > 1.0f) && TestSpawnPlace(position, type.characterClass)) return -1;

    Character& c = Characters[CharacterCount];
    // Every field not set below starts at 0.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.type = uint32_t(spawn.type);
    c.typeRecord = &type;
    LoadCharacterTypeModel(type);
    c.position = c.moveGoal = position;
    c.variantBits = spawn.variantBits;
    c.id = spawn.id;
    c.spawnValueA = uint32_t(spawn.mode);
    c.aiState = spawn.aiState;
    c.autorize = uint32_t(spawn.value);
    c.groupId = spawn.group;
    c.yaw = spawn.yaw;
    c.stateBits = spawn.flags & kCharacterMineCarrier;
    c.alpha = 255.0f;
    // -1 is the one negative value ValidCharacterRecord accepts for these nodes.
    c.targetNode = c.node452 = c.node456 = c.node464 = -1;
    c.slot = c.blendFromSlot = spawn.animationSlot;
    // The start time is RandomInt of the slot's track length, and a negative length counts as 0.
    c.slotMs = RandomInt(std::max(type.animTracks[c.slot].lengthMs, 0));
    c.health = type.health;
    c.scale = c.spawnScale = type.scale;
    c.yaw = WrapAngle(c.yaw);
    // The facing is taken from the wrapped yaw. Yaw 0 faces -z, and yaw π/2 faces -x.
    c.facing = {-std::sin(c.yaw), 0.0f, -std::cos(c.yaw)};
    // Both targets start 16384 units straight ahead of the character.
    c.scriptedTarget = c.attackTarget = Add(c.position, Scale(c.facing, 16384.0f));
    if (c.aiState == kAiDead) {
        c.health = 0.0f;
    } else if (c.aiState == kAiFire) {
        c.aiState = kAiAttack;
        c.slot = kSlotFire;
    }
    if (c.type == 17) c.stateBits |= kCharacterTypeSeventeen;
    // The count rises before the light and floor are sampled, so the record is live from here on.
    const int32_t index = CharacterCount++;
    SampleCharacterLight(c);
    TraceFloor(c.position, c.sector, c.floorGroup);
    // A sector outside the table leaves sectorRecord null.
    c.sectorRecord = c.sector >= 0 && c.sector < kMaxSectors ? &Sectors[c.sector] : nullptr;
    c.stateBits |= kCharacterNotFiredYet;
    return index;
}

bool AddScriptCharacter(const Vec3& position, int32_t type, int32_t aiState, int32_t value, float yaw, int32_t id,
                        int32_t groupId) {
    // `value` goes to the spawn's mode, which ends up in spawnValueA, not in autorize. With no
    // flags set, a script character is never a mine carrier.
    CharacterSpawn spawn{};
    spawn.position = position;
    spawn.type = type;
    spawn.aiState = aiState;
    spawn.mode = value;
    spawn.yaw = yaw;
    spawn.id = id;
    spawn.animationSlot = kSlotWalk;
    spawn.group = groupId;
    return SpawnCharacter(spawn) >= 0;
}

int32_t RemoveCharacter(int32_t character) {
    // An index that is out of range changes nothing and returns the count as it was.
    if (character < 0 || character >= CharacterCount) return CharacterCount;
    ReleasePrivateModels(Characters[character]);
    --CharacterCount;
    // The last record moves into the gap, so the moved character's index changes. Callers that
    // keep indices across a removal must take this into account.
    if (character != CharacterCount) Characters[character] = Characters[CharacterCount];
    // The freed last entry is zeroed. The moved copy keeps the pointers, so they now belong to the
    // copy.
    std::memset(static_cast<void*>(&Characters[CharacterCount]), 0, sizeof(Character));
    return CharacterCount;
}

void ReleaseCharacterModels() {
    // Each live character's private models go first, then each type's sets from type 1 upward.
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) ReleasePrivateModels(Characters[i]);
    for (int32_t t = 1; t < kCharacterTypeSlots; ++t) {
        CharacterType& type = CharacterTypes[t];
        if (type.secondModelSet.modelCount != 0) {
            ReleaseModelSet(type.secondModelSet);
            type.secondModelSet = ModelSet{};
        }
        // Every slot, of every type: the tracks the type loaded go, and a user slot holding a
        // copy of a task's track (keys another record owns) forgets it.
        for (AnimTrack& track : type.animTracks) {
            ReleaseTrack(track);
            track = AnimTrack{};
        }
        // A type whose model never loaded still has its second set and tracks released above.
        if (type.modelSet.modelCount == 0) continue;
        ReleaseModelSet(type.modelSet);
        type.modelSet = ModelSet{};
        type.faceLinkResult = 0;
    }
    // Only the count is reset. The records other than their private models are left as they were.
    CharacterCount = 0;
}

void ClearCharacters() { ReleaseCharacterModels(); }
void SaveCharacterExtra(int32_t) {}
void LoadCharacterExtra(int32_t) {}

// ---- lookups -----------------------------------------------------------------------------

namespace {

// Needs positive health, so a health that is not a number fails, and the freeze state is excluded.
bool InPlay(const Character& c) { return c.health > 0.0f && c.aiState != kAiFreeze; }

template <typename Match>
int32_t FindFirst(Match&& match) {
    for (int32_t i = 0; i < CharacterCount; ++i)
        if (InPlay(Characters[i]) && match(Characters[i])) return i;
    return -1;
}

template <typename Match>
int32_t FindNearest(const Vec3& point, Match&& match) {
    int32_t best = -1;
    // A character 100000 units or more away is never found. On equal distances the earlier index
    // is kept.
    float bestDistance = 100000.0f;
    for (int32_t i = 0; i < CharacterCount; ++i) {
        const Character& c = Characters[i];
        if (!InPlay(c) || !match(c)) continue;
        const float d = Length(Sub(c.position, point));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

template <typename Match>
int32_t CountLiving(Match&& match) {
    int32_t n = 0;
    for (int32_t i = 0; i < CharacterCount; ++i)
        if (Characters[i].health > 0.0f && match(Characters[i])) ++n;
    return n;
}

} // namespace

int32_t FindCharacterById(int32_t id) {
    return FindFirst([&](const Character& c) { return c.id == id; });
}
int32_t FindCharacterByGroup(int32_t groupId) {
    return FindFirst([&](const Character& c) { return c.groupId == groupId; });
}
int32_t FindNearestCharacterById(const Vec3& point, int32_t id) {
    return FindNearest(point, [&](const Character& c) { return c.id == id; });
}
int32_t FindNearestCharacterByGroup(const Vec3& point, int32_t groupId) {
    return FindNearest(point, [&](const Character& c) { return c.groupId == groupId; });
}
int32_t CountLivingCharactersById(int32_t id) {
    return CountLiving([&](const Character& c) { return c.id == id; });
}
int32_t CountLivingCharactersByGroupId(int32_t groupId) {
    return CountLiving([&](const Character& c) { return c.groupId == groupId; });
}

bool GetCharacterId(int32_t character, int32_t& id) {
    if (character < 0 || character >= CharacterCount) return false;
    id = Characters[character].id;
    return true;
}

void SetCharacterState(int32_t character, int32_t state) {
    if (character >= 0 && character < CharacterCount) Characters[character].aiState = state;
}

// ---- hits, user tracks, debug text -------------------------------------------------------

void ApplyUserTracks(Character& c) {
    if (!c.typeRecord) return;
    for (int k = 0; k < kCharacterUserTracks; ++k) {
        // The character's user tracks and speeds are written into its shared type record. The
        // character applied last therefore sets them for every character of that type.
        c.typeRecord->animTracks[kSlotUser + k] = c.userTracks[k];
        c.typeRecord->slotSpeeds[kSlotUser + k] = c.userTrackSpeeds[k];
    }
}

void ApplyCharacterHit(Character& c, float damage) {
    // A scripted character ignores hits completely, with no damage and no flag.
    if (c.taskFlags & kTaskScripted) return;
    c.hitThisFrame = 1;
    // The random number is drawn on every hit that gets past the scripted check, whether or not a
    // hit animation follows.
    const int32_t r = RandomInt(5);
    c.accumulatedDamage += damage;
    ApplyUserTracks(c);
    // A corpse (health exactly 0) that sits within 1 ms of its slot's end is set 200 ms back, so
    // the last stretch of its death animation plays again.
    if (c.health == 0.0f && c.typeRecord && SlotNumber(c.slot) &&
        c.slotMs >= c.typeRecord->animTracks[c.slot].lengthMs - 1)
        c.slotMs -= 200;
    if (!(c.health > 0.0f) || IsKneelingSlot(c.slot)) return;
    // Damage builds up until it reaches the type's hitDamage. For example, with hitDamage 30, hits
    // of 20 and then 15 reach 35, the total goes back to 0 and a hit animation is chosen.
    const bool counts = c.typeRecord && c.accumulatedDamage >= c.typeRecord->hitDamage;
    if (counts) c.accumulatedDamage = 0.0f;
    // A character already in a hit slot plays no new hit, but the damage total was reset above.
    if (IsHitSlot(c.slot) || IsDamagedHitSlot(c.slot)) return;
    // returnSlot is kept even when no hit slot exists for the drawn number.
    c.returnSlot = c.slot;
    if (counts && HasAnimationSlot(c, kSlotHit1 + r)) {
        c.slot = kSlotHit1 + r;
        c.slotMs = 0;
        StartHitBlend(c);
    }
}

void QueueCharacterHit(int32_t character, float damage) {
    std::lock_guard<std::mutex> lock(gHitLock);
    gQueuedHits.push_back({character, damage});
}

void ApplyQueuedCharacterHits() {
    std::vector<QueuedHit> hits;
    {
        std::lock_guard<std::mutex> lock(gHitLock);
        // The lock is held only for the swap. Hits queued while the batch is being applied wait
        // for the next call.
        hits.swap(gQueuedHits);
    }
    for (const QueuedHit& hit : hits)
        if (hit.character >= 0 && hit.character < CharacterCount) ApplyCharacterHit(Characters[hit.character], hit.damage);
}

namespace {

// Indexed by AI state. A null entry, or a state past the end, prints as unknown.
const char* const kStateNames[] = {"FREEZE", "STAND",   "AMBUSH",  "WALK",    "ATTACK",  "RETREAT",
                                   "DEAD",   "FIRE",    "ATTACK2", "ATTACK3", "ATTACK4", "ATTACK5",
                                   "ATTACK6", nullptr,  nullptr,   "BAFFLE",  "BAFFLE2"};

// Indexed by animation slot. Null entries print as unknown.
const char* const kSlotNames[kAnimationSlots] = {
    "Sleep",     "Walk",      "Walk_Dm",   "Gal_Dm",     "Run_Dm",     "Idle_Dm",     "Run",        "Attack_Dm",
    "Knee_Dm",   "Attack2",   "Reserved3", "Gal",        "Jump",       "Swim",        "Attack",     "Idle1",
    "Idle2",     "Idle3",     "Idle4",     "BIdle",      nullptr,      "AttackDm1",   "AttackDm2",  "Fire",
    "Fire2",     "User",      "User2",     "User3",      "User4",      "User5",       "HitDm1",     "HitDm2",
    "HitDm3",    "HitDm4",    "HitDm5",    "HitDm6",     "HitDm7",     "HitDm8",      "Death1",     "Death2",
    "Death3",    "Death4",    "Death5",    "Death6",     "Death7",     "Death8",      "Hit1",       "Hit2",
    "Hit3",      "Hit4",      "Hit5",      "Hit6",       nullptr,      nullptr,       "StrafeLeft", "StrafeRight",
    "FireIdle",  "FireKnee",  "Knee",      "EvadeLeft",  "EvadeRight", "JumpEvadeLeft", "JumpEvadeRight", "RunBack"};

struct TaskFlagName {
    uint32_t bit;
    const char* name;
};
const TaskFlagName kTaskFlagNames[] = {
    {0x1, "ai_Scripted"},          {0x10, "ai_TaskDone"},          {0x100, "ai_MoveSet"},
    {0x200, "ai_AttackSet"},       {0x800, "ai_AniLoopSet"},       {0x1000, "ai_PlayerMove"},
    {0x2000, "ai_CharacterMove"},  {0x4000, "ai_PathMove"},        {0x20000, "ai_CharacterAttack"},
    {0x40000, "ai_CharGroupAttack"}, {0x10000, "ai_PlayerAttack"}, {0x4000000, "ai_SetAniDeath"},
    {0x1000000, "ai_SetAniFire"},  {0x2000000, "ai_SetAniAttack"}, {0x8000000, "ai_AniScaleSet"},
    {0x100000, "ai_PhaseChanged"}};

} // namespace

const char* AiStateName(int32_t state, char* buffer, size_t size) {
    // A known state returns the static table string, and `buffer` is left untouched.
    if (state >= 0 && state < int32_t(std::size(kStateNames)) && kStateNames[state]) return kStateNames[state];
    std::snprintf(buffer, size, "Unknown: %d", state);
    return buffer;
}

const char* AnimationSlotName(int32_t slot, char* buffer, size_t size) {
    if (SlotNumber(slot) && kSlotNames[slot])
        std::snprintf(buffer, size, "ani_%s", kSlotNames[slot]);
    else
        std::snprintf(buffer, size, "Unknown ani:%d", slot);
    return buffer;
}

void UpdateCharacterDebugText(const Character& c) {
    // Nothing is shown unless the showai debug value is set, and never for a frozen character.
    if (!DebugVars.showai || c.aiState == kAiFreeze) return;
    std::string text;
    char buffer[48];
    // The AI state is shown only for characters that neither a script nor an external task drives.
    if (!(c.taskFlags & (kTaskScripted | kTaskExternal))) text = std::string("State:") + AiStateName(c.aiState, buffer, sizeof buffer);
    text += std::string(" (") + AnimationSlotName(c.slot, buffer, sizeof buffer) + ") ";
    if (c.taskFlags & kTaskScripted) {
        text += " aiState = ";
        for (const TaskFlagName& flag : kTaskFlagNames)
            if (c.taskFlags & flag.bit) text += std::string(flag.name) + " | ";
    }
    addmessage(text.c_str(), kGreyMessageColour);
}

// ---- the saved block ---------------------------------------------------------------------

namespace {

using namespace record_bytes;

// A run of 32-bit words of the record at `at`: the reserved words and the plain fields are
// carried bit for bit, whatever they hold.
struct WordRun {
    // The byte offset of the run in the saved record.
    size_t at;
    size_t offsetInRecord;
    int words;
};

// Used only to build kWordRuns, and undefined right after.
#define CHARACTER_FIELD(field) offsetof(Character, field)

// The record's 32-bit fields in byte-form order, as runs of consecutive words in memory.
// Pointer fields and the byte fields are handled apart.
const WordRun kWordRuns[] = {
    {0, CHARACTER_FIELD(type), 1},
    {8, CHARACTER_FIELD(surroundings), 26},      // surroundings .. reserved112 start
    {112, CHARACTER_FIELD(reserved112), 8},
    {144, CHARACTER_FIELD(forwardSpeed), 60},   // forwardSpeed .. mineTimer
    {388, CHARACTER_FIELD(coveredCell), 84},    // coveredCell .. taskAnimationScale
    {728, CHARACTER_FIELD(noisePoint), 4},      // noisePoint, floorGroup
    {748, CHARACTER_FIELD(pendingSlot), 3},     // pendingSlot, reserved752, corpseTime
    {784, CHARACTER_FIELD(userTrackSpeeds), 5}, // user speeds, reserved796
    {1116, CHARACTER_FIELD(reserved1116), 57},  // reserved1116 .. taskLoop
    {1348, CHARACTER_FIELD(onHitHealth), 1},
};

#undef CHARACTER_FIELD

// Each run is one stretch of memory without padding.
static_assert(offsetof(Character, turnSpeed) == offsetof(Character, surroundings) + 25 * 4);
static_assert(offsetof(Character, mineTimer) == offsetof(Character, forwardSpeed) + 59 * 4);
static_assert(offsetof(Character, taskAnimationScale) == offsetof(Character, coveredCell) + 83 * 4);
static_assert(offsetof(Character, floorGroup) == offsetof(Character, noisePoint) + 3 * 4);
static_assert(offsetof(Character, corpseTime) == offsetof(Character, pendingSlot) + 2 * 4);
static_assert(offsetof(Character, reserved796) == offsetof(Character, userTrackSpeeds) + 3 * 4);
static_assert(offsetof(Character, taskLoop) == offsetof(Character, reserved1116) + 56 * 4);

// Byte offsets in the saved record: four byte fields from 724, slotChangePending at 744 followed
// by reserved745, and the user tracks from 804, each taking kTrackBytes.
constexpr size_t kAtHitThisFrame = 724, kAtSlotChangePending = 744, kAtUserTracks = 804;
constexpr size_t kTrackBytes = 104;

// Each saved track has nine words, then the name at 36 and the state at 100. The key pointer word
// is always written as 0.
void WriteTrack(uint8_t* at, const AnimTrack& track) {
    PutI32(at, 0, track.fps);
    PutI32(at, 4, track.frameCount);
    PutI32(at, 8, track.lengthMs);
    PutI32(at, 12, track.objectCount);
    PutU32(at, 16, 0);  // the keys stay on this machine
    PutU32(at, 20, track.trailer1);
    PutU32(at, 24, track.serial);
    PutU32(at, 28, track.trailer2);
    PutU32(at, 32, track.procedure);
    std::memcpy(at + 36, track.name, kTrackNameSize);
    PutI32(at, 100, track.state);
}

void WriteRecord(uint8_t* out, const Character& c) {
    // The record is zeroed first, so the bytes between runs, such as 4 to 7 and 384 to 387, are
    // saved as 0.
    std::memset(out, 0, kCharacterBytes);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&c);
    for (const WordRun& run : kWordRuns)
        for (int k = 0; k < run.words; ++k) {
            uint32_t word;
            std::memcpy(&word, base + run.offsetInRecord + 4 * size_t(k), 4);
            PutU32(out, run.at + 4 * size_t(k), word);
        }
    out[kAtHitThisFrame] = c.hitThisFrame;
    out[kAtHitThisFrame + 1] = c.heardNoise;
    out[kAtHitThisFrame + 2] = c.cutParts;
    out[kAtHitThisFrame + 3] = c.reserved727;
    out[kAtSlotChangePending] = c.slotChangePending;
    std::memcpy(out + kAtSlotChangePending + 1, c.reserved745, sizeof c.reserved745);
    for (int t = 0; t < kCharacterUserTracks; ++t) WriteTrack(out + kAtUserTracks + kTrackBytes * size_t(t), c.userTracks[t]);
}

// False for a record the tables cannot take.
bool ReadRecord(const uint8_t* in, Character& c) {
    // The record is zeroed first, so every pointer and every field outside the runs and byte
    // fields starts null or 0.
    std::memset(&c, 0, sizeof c);
    uint8_t* base = reinterpret_cast<uint8_t*>(&c);
    for (const WordRun& run : kWordRuns)
        for (int k = 0; k < run.words; ++k) {
            const uint32_t word = GetU32(in, run.at + 4 * size_t(k));
            std::memcpy(base + run.offsetInRecord + 4 * size_t(k), &word, 4);
        }
    c.hitThisFrame = in[kAtHitThisFrame];
    c.heardNoise = in[kAtHitThisFrame + 1];
    c.cutParts = in[kAtHitThisFrame + 2];
    c.reserved727 = in[kAtHitThisFrame + 3];
    c.slotChangePending = in[kAtSlotChangePending];
    std::memcpy(c.reserved745, in + kAtSlotChangePending + 1, sizeof c.reserved745);
    // The check comes before the type or sector is used as an index, so after it typeRecord cannot
    // be null.
    if (!ValidCharacterRecord(c)) return false;
    // Pointers are rebuilt; a cut model, the user tracks and an "on_hit" line do not survive.
    c.typeRecord = TypeRecord(c.type);
    c.sectorRecord = c.sector >= 0 ? &Sectors[c.sector] : nullptr;
    LoadCharacterTypeModel(*c.typeRecord);
    c.taskFlags &= ~kTaskWaitsForHealthDrop;
    return true;
}

} // namespace

void WriteCharacters(std::vector<uint8_t>& out) {
    // The count is clamped to the table, and the 4-byte count is followed by that many fixed-size
    // records, all appended to `out`.
    const int32_t count = CharacterCount < 0 ? 0 : CharacterCount > kMaxCharacters ? kMaxCharacters : CharacterCount;
    const size_t start = out.size();
    out.resize(start + 4 + size_t(count) * kCharacterBytes);
    PutU32(out.data(), start, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) WriteRecord(out.data() + start + 4 + size_t(i) * kCharacterBytes, Characters[i]);
}

bool ValidCharacterRecord(const Character& c) {
    const float numbers[] = {c.position.x, c.position.y, c.position.z, c.health, c.yaw};
    const int32_t slots[] = {c.blendFromSlot, c.slot, c.frameStartSlot, c.returnSlot, c.pendingSlot};
    const int32_t nodes[] = {c.targetNode, c.node452, c.node456, c.pathNode, c.node464};
    const auto node = [](int32_t n) { return n >= -1 && n <= 0xFFFF; };
    // Checks the type, sector, finite numbers, five slots, node range, handler procedure, game
    // action and task path.
    return DefinedType(c.type) && c.sector >= -1 && c.sector < kMaxSectors && AllFinite(numbers, 5) &&
           std::all_of(std::begin(slots), std::end(slots), SlotNumber) &&
           std::all_of(std::begin(nodes), std::end(nodes), node) && c.handlerProcedure < uint32_t(kProcedureCapacity) &&
           c.gameAction >= -1 && c.gameAction < kActionCapacity && c.gameActionNext >= -1 &&
           (c.gameAction < 0 || c.gameAction >= GameActionDefs.count || c.gameActionNext <= GameActionDefs.records[c.gameAction].sectionCount) &&
           c.taskPath >= 0 && c.taskPath < kPathSlotCount;
}

size_t ReadCharacters(const uint8_t* bytes, size_t size) {
    // The table is emptied first, so a failed read leaves no characters.
    CharacterCount = 0;
    if (!bytes || size < 4) return 0;
    const int32_t stored = GetI32(bytes, 0);
    const size_t records = stored > 0 ? size_t(stored) : 0;
    // A count that claims more records than the bytes hold rejects the whole block and returns 0
    // consumed.
    if (records > (size - 4) / kCharacterBytes) return 0;
    const int32_t kept = stored > kMaxCharacters ? kMaxCharacters : stored > 0 ? stored : 0;
    // Records past kMaxCharacters are skipped, and a record that fails the check is dropped. Each
    // later record then fills the next free entry, so indices shift.
    for (int32_t i = 0; i < kept; ++i)
        if (ReadRecord(bytes + 4 + size_t(i) * kCharacterBytes, Characters[CharacterCount])) ++CharacterCount;
    // Returns the bytes the block takes, including skipped and dropped records. For example, a
    // stored count of 3 always consumes 4 + 3 × kCharacterBytes, and a negative count consumes 4.
    return 4 + records * kCharacterBytes;
}

// ---- the script views ----------------------------------------------------------------------

int32_t ScriptCharacterCount() { return CharacterCount; }
// Only the count is clamped; entries that become live this way are not initialised here.
void SetScriptCharacterCount(int32_t count) { CharacterCount = std::clamp(count, 0, int32_t(kMaxCharacters)); }

namespace {

float SlotLength(const Character& c) {
    // 0 when the type is missing or the slot is out of range.
    return c.typeRecord && SlotNumber(c.slot) ? float(c.typeRecord->animTracks[c.slot].lengthMs) : 0.0f;
}

} // namespace

bool GetCharacterView(int32_t character, float view[kCharacterViewSize]) {
    if (character < 0 || character >= CharacterCount) return false;
    const Character& c = Characters[character];
    static const CharacterType kNoType{};
    // A character without a type reads every type value as the default CharacterType's value.
    const CharacterType& t = c.typeRecord ? *c.typeRecord : kNoType;
    // The order of these values is the script's index order. SetCharacterView reads the same
    // positions, up to corpseTime.
    const float values[kCharacterViewSize] = {
        float(c.type), c.health, float(c.id), float(c.spawnValueA), float(c.slot), float(c.aiState),
        float(c.stateBits), c.forwardSpeed, c.verticalSpeed, c.position.x, c.position.y, c.position.z,
        c.heading, c.lean, c.yaw, float(c.slotMs), float(c.variantBits), t.attackRange, float(t.characterClass),
        c.scale, c.moveGoal.x, c.moveGoal.y, c.moveGoal.z, t.shadowX, t.shadowZ, t.shadowY, float(c.autorize),
        t.boundWidth, SlotLength(c), c.alpha, c.corpseTime,
        // read only
        float(c.groupId), float(c.taskFlags), c.taskTime, float(c.taskLoop), float(c.gameAction),
        float(c.gameActionNext), t.boundHeight, float(t.fireTime),
        (c.taskFlags & (kTaskExternal | kTaskScripted)) ? 1.0f : 0.0f, float(t.twoFoots), float(t.fireCount)};
    std::memcpy(view, values, sizeof values);
    return true;
}

bool SetCharacterView(int32_t character, const float view[kCharacterViewWritable]) {
    if (character < 0 || character >= CharacterCount) return false;
    Character& c = Characters[character];
    // The type changes only to a different defined type, and the new type's model is loaded. Any
    // other value leaves the type as it was.
    const int32_t type = TruncToInt(view[0]);
    if (DefinedType(type) && uint32_t(type) != c.type) {
        c.type = uint32_t(type);
        c.typeRecord = TypeRecord(c.type);
        LoadCharacterTypeModel(*c.typeRecord);
    }
    c.health = view[1];
    c.id = TruncToInt(view[2]);
    c.spawnValueA = uint32_t(TruncToInt(view[3]));
    // A slot out of range is ignored, and the old slot stays.
    if (SlotNumber(TruncToInt(view[4]))) c.slot = TruncToInt(view[4]);
    c.aiState = TruncToInt(view[5]);
    c.stateBits = uint32_t(TruncToInt(view[6]));
    c.forwardSpeed = view[7];
    c.verticalSpeed = view[8];
    // Position 17, 18, 23 to 25, 27 and 28 hold type values or derived values and are not written
    // back.
    c.position = {view[9], view[10], view[11]};
    c.heading = view[12];
    c.lean = view[13];
    // The yaw is stored as given; the facing is not worked out again here.
    c.yaw = view[14];
    c.slotMs = TruncToInt(view[15]);
    c.variantBits = uint32_t(TruncToInt(view[16]));
    c.scale = view[19];
    c.moveGoal = {view[20], view[21], view[22]};
    c.autorize = uint32_t(TruncToInt(view[26]));
    c.alpha = view[29];
    c.corpseTime = view[30];
    return true;
}
