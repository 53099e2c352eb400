#include "sim/characters.h"

#include <cstring>

#include "script/script.h"
#include "sim/record_bytes_local.h"

Character Characters[kMaxCharacters];
int32_t CharacterCount = 0;
int32_t AddCharacterHandlerProcedure = 0;
CharacterType* CharacterTypes = CharacterTypeRecords;

namespace {
CharacterType* TypeRecord(uint32_t type) { return type < kCharacterTypeSlots ? &CharacterTypes[type] : nullptr; }
} // namespace

int32_t SpawnCharacter(const CharacterSpawn& spawn) {
    if (spawn.type <= 0 || spawn.type >= kCharacterTypeSlots || CharacterCount >= kMaxCharacters) return -1;
    Character& c = Characters[CharacterCount];
    std::memset(&c, 0, sizeof c);
    c.type = static_cast<uint32_t>(spawn.type);
    c.typeRecord = TypeRecord(c.type);
    c.position = spawn.position;
    c.moveGoal = spawn.position;
    c.variantBits = spawn.variantBits;
    c.id = spawn.id;
    c.spawnValueA = static_cast<uint32_t>(spawn.mode);
    c.aiState = spawn.aiState;
    c.autorize = static_cast<uint32_t>(spawn.value);
    c.groupId = spawn.group;
    c.yaw = spawn.yaw;
    c.stateBits = spawn.flags & kCharacterMineCarrier;
    c.alpha = 255.0f;
    c.targetNode = c.node452 = c.node456 = c.node464 = -1;
    c.slot = c.blendFromSlot = spawn.animationSlot;
    c.sector = -1;
    c.health = 100.0f;
    return CharacterCount++;
}

void ClearCharacters() { CharacterCount = 0; }
void SaveCharacterExtra(int32_t) {}
void LoadCharacterExtra(int32_t) {}

// ---- the saved block ---------------------------------------------------------------------

namespace {

using namespace record_bytes;

// A run of 32-bit words of the record at `at`: the reserved words and the plain fields are
// carried bit for bit, whatever they hold.
struct WordRun {
    size_t at;
    size_t offsetInRecord;
    int words;
};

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

constexpr size_t kAtHitThisFrame = 724, kAtSlotChangePending = 744, kAtUserTracks = 804;
constexpr size_t kTrackBytes = 104;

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
    std::memcpy(out + kAtHitThisFrame + 2, c.reserved726, sizeof c.reserved726);
    out[kAtSlotChangePending] = c.slotChangePending;
    std::memcpy(out + kAtSlotChangePending + 1, c.reserved745, sizeof c.reserved745);
    for (int t = 0; t < kCharacterUserTracks; ++t) WriteTrack(out + kAtUserTracks + kTrackBytes * size_t(t), c.userTracks[t]);
}

// False for a record the tables cannot take.
bool ReadRecord(const uint8_t* in, Character& c) {
    std::memset(&c, 0, sizeof c);
    uint8_t* base = reinterpret_cast<uint8_t*>(&c);
    for (const WordRun& run : kWordRuns)
        for (int k = 0; k < run.words; ++k) {
            const uint32_t word = GetU32(in, run.at + 4 * size_t(k));
            std::memcpy(base + run.offsetInRecord + 4 * size_t(k), &word, 4);
        }
    c.hitThisFrame = in[kAtHitThisFrame];
    c.heardNoise = in[kAtHitThisFrame + 1];
    std::memcpy(c.reserved726, in + kAtHitThisFrame + 2, sizeof c.reserved726);
    c.slotChangePending = in[kAtSlotChangePending];
    std::memcpy(c.reserved745, in + kAtSlotChangePending + 1, sizeof c.reserved745);
    const float numbers[] = {c.position.x, c.position.y, c.position.z, c.health};
    if (c.type == 0 || c.type >= kCharacterTypeSlots || c.sector < -1 || c.sector >= kMaxSectors ||
        !AllFinite(numbers, 4))
        return false;
    // Pointers are rebuilt; a cut model, the user tracks and an "on_hit" line do not survive.
    c.typeRecord = TypeRecord(c.type);
    c.sectorRecord = c.sector >= 0 ? &Sectors[c.sector] : nullptr;
    c.taskFlags &= ~kTaskWaitsForHealthDrop;
    return true;
}

} // namespace

void WriteCharacters(std::vector<uint8_t>& out) {
    const int32_t count = CharacterCount < 0 ? 0 : CharacterCount > kMaxCharacters ? kMaxCharacters : CharacterCount;
    const size_t start = out.size();
    out.resize(start + 4 + size_t(count) * kCharacterBytes);
    PutU32(out.data(), start, uint32_t(count));
    for (int32_t i = 0; i < count; ++i) WriteRecord(out.data() + start + 4 + size_t(i) * kCharacterBytes, Characters[i]);
}

size_t ReadCharacters(const uint8_t* bytes, size_t size) {
    CharacterCount = 0;
    if (!bytes || size < 4) return 0;
    const int32_t stored = GetI32(bytes, 0);
    const size_t records = stored > 0 ? size_t(stored) : 0;
    if (records > (size - 4) / kCharacterBytes) return 0;
    const int32_t kept = stored > kMaxCharacters ? kMaxCharacters : stored > 0 ? stored : 0;
    for (int32_t i = 0; i < kept; ++i)
        if (ReadRecord(bytes + 4 + size_t(i) * kCharacterBytes, Characters[CharacterCount])) ++CharacterCount;
    return 4 + records * kCharacterBytes;
}
