// The damage state of a character as the scripts and the damage code see it: the damage bits
// (the variant bits, whose low eight bits say which body parts are lost), the explosion
// damage counters of the parts, the parts already cut out as flying models, and the mine a
// character may carry. Everything lives in the character record, so a saved game keeps it.
#include "sim/characters.h"

#include "core/core.h"
#include "world/world.h"

namespace {

constexpr int32_t kDamageBitCount = 32;
static_assert(kDamageCounters == kCharacterBodyParts && kCharacterDamageEntries == kCharacterBodyParts);

Character* Find(int32_t character) {
    if (character < 0 || character >= CharacterCount || character >= kMaxCharacters) return nullptr;
    return &Characters[character];
}

bool BodyPart(int32_t part) { return part >= 0 && part < kCharacterBodyParts; }

} // namespace

bool SetCharacterDamageBit(int32_t character, int32_t bit, bool on) {
    Character* c = Find(character);
    if (!c || bit < 0 || bit >= kDamageBitCount) return false;
    const uint32_t mask = 1u << bit;
    c->variantBits = on ? (c->variantBits | mask) : (c->variantBits & ~mask);
    return true;
}

bool CharacterPartLost(int32_t character, int32_t part) {
    const Character* c = Find(character);
    return c && BodyPart(part) && (c->variantBits >> part) & 1u;
}

bool TakeCharacterPartCut(int32_t character, int32_t part) {
    Character* c = Find(character);
    if (!c || !BodyPart(part)) return false;
    const uint8_t bit = static_cast<uint8_t>(1u << part);
    if (c->cutParts & bit) return false;
    c->cutParts |= bit;
    return true;
}

void MineCharacter(int32_t character) {
    Character* c = Find(character);
    if (c && !(c->stateBits & kCharacterMineArmed)) c->stateBits |= kCharacterMineCarrier;
}

void DetonateCharacter(int32_t character) {
    if (Character* c = Find(character)) c->stateBits |= kCharacterMineArmed;
}

bool GetCharacterDamageInfo(int32_t character, float info[kDamageInfoSize]) {
    const Character* c = Find(character);
    if (!c) return false;
    for (int p = 0; p < kDamageCounters; ++p) {
        info[p] = static_cast<float>(c->partDamage[p]);
        // The type's thresholds and part kinds; a record without its type reads zeros.
        info[kDamageCounters + p] = c->typeRecord ? c->typeRecord->damagesSepPower[p] : 0.0f;
        info[2 * kDamageCounters + p] = c->typeRecord ? static_cast<float>(c->typeRecord->damagesSepType[p]) : 0.0f;
    }
    return true;
}

bool SetCharacterDamageCounters(int32_t character, const float counters[kDamageCounters]) {
    Character* c = Find(character);
    if (!c) return false;
    // A value with no whole-number form (not finite, out of range) leaves its counter alone.
    for (int p = 0; p < kDamageCounters; ++p) {
        const int32_t value = TruncToInt(counters[p]);
        if (value != kIntIndefinite) c->partDamage[p] = value;
    }
    return true;
}
