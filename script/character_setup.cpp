// The "res.setupcharacter" block: one character type per block, its numbers converted to
// world units and milliseconds as the block reads them, its animation slots named by keys.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "script/script_vars.h"
#include "script/script_vars_local.h"
#include "script/setup_types.h"
#include "script/setup_types_local.h"
#include "world/world.h"

// Entry 0 is never handed out: the count starts at 1 and every lookup here starts at 1, so index 0
// can stand for no type, as AddCharacterType's failure result and ParseSetupCharacterLine's range
// check both use it.
CharacterType CharacterTypeRecords[kCharacterTypeSlots];
// The next free entry; a block's record is valid only below it.
int32_t CharacterTypeCount = 1;

namespace {

constexpr int kDamageTextSize = 128;  // 127 characters and a NUL
// The "fire:" slot, whose track length gives fireTime its default at the end of a block.
constexpr int32_t kFireSlot = 23;

// kCells multiplies by 512, so "attack_r 3" stores 1536.0; kTimes100 stores 0.5 as 50.0;
// kSecondsToMs truncates, so "fire_time 0.25" stores 250; kTruncFloat reads a float and keeps its
// integer part, 2.9 becoming 2.
enum class Conversion { kFloat, kInt, kTruncFloat, kCells, kTimes100, kSecondsToMs };

struct NumericKey {
    const char* key;
    size_t offset;
    Conversion conversion;
};

#define FIELD(name) offsetof(CharacterType, name)
// Each key names its field by byte offset, and StoreNumber writes four raw bytes there, so a field
// must be a 32-bit int for kInt, kTruncFloat and kSecondsToMs and a float for the other
// conversions.
constexpr NumericKey kNumericKeys[] = {
    {"class", FIELD(characterClass), Conversion::kInt},
    {"object_head", FIELD(objectHead), Conversion::kInt},
    {"object_ftors", FIELD(objectFrontTorso), Conversion::kInt},
    {"object_btors", FIELD(objectBackTorso), Conversion::kInt},
    {"fire_time", FIELD(fireTime), Conversion::kSecondsToMs},
    {"health", FIELD(health), Conversion::kFloat},
    {"damage_power", FIELD(damagePower), Conversion::kFloat},
    {"fury", FIELD(fury), Conversion::kFloat},
    {"sense", FIELD(sense), Conversion::kFloat},
    {"attack_r", FIELD(attackRange), Conversion::kCells},
    {"fire_loop", FIELD(fireLoop), Conversion::kTimes100},
    {"fire_rate", FIELD(fireRate), Conversion::kTimes100},
    {"wave_run", FIELD(waveRun), Conversion::kFloat},
    {"min_distance", FIELD(minDistance), Conversion::kCells},
    {"fire_cnt", FIELD(fireCount), Conversion::kInt},
    {"fire_power", FIELD(firePower), Conversion::kTruncFloat},
    {"fire_distortion", FIELD(fireDistortion), Conversion::kTruncFloat},
    {"shadow_x", FIELD(shadowX), Conversion::kFloat},
    {"shadow_z", FIELD(shadowZ), Conversion::kFloat},
    {"shadow_y", FIELD(shadowY), Conversion::kFloat},
    {"swim_y", FIELD(swimY), Conversion::kFloat},
    {"bound_w", FIELD(boundWidth), Conversion::kFloat},
    {"bound_h", FIELD(boundHeight), Conversion::kFloat},
    {"heal_rate", FIELD(healRate), Conversion::kFloat},
    {"rspeed", FIELD(turnSpeed), Conversion::kFloat},
    {"fire_dist", FIELD(fireDistance), Conversion::kCells},
    {"weight", FIELD(weight), Conversion::kFloat},
    {"min_fire_dist", FIELD(minFireDistance), Conversion::kCells},
    {"twofoots", FIELD(twoFoots), Conversion::kInt},
    {"hit_damage", FIELD(hitDamage), Conversion::kFloat},
    {"bool_map_x", FIELD(boolMapX), Conversion::kFloat},
    {"bool_map_y", FIELD(boolMapY), Conversion::kFloat},
    {"scale", FIELD(scale), Conversion::kFloat},
};
#undef FIELD

// Keys carry their trailing colon, as the block's key text does; "death:" and "death1:" both fill
// slot 38, so the later of the two lines in a block wins.
struct SlotKey {
    const char* key;
    int32_t slot;
};
// Slots 15 to 18 and 20 have no key.
constexpr SlotKey kSlotKeys[] = {
    {"stand:", 0},        {"walk:", 1},          {"walk_dm:", 2},       {"gal_dm:", 3},
    {"run_dm:", 4},       {"idle_dm:", 5},       {"run:", 6},           {"attack_dm:", 7},
    {"knee_dm:", 8},      {"attack2:", 9},       {"reserved3:", 10},    {"gal:", 11},
    {"jump:", 12},        {"swim:", 13},         {"attack:", 14},       {"scream:", 19},
    {"attack_dm1:", 21},  {"attack_dm2:", 22},   {"fire:", 23},         {"fire2:", 24},
    {"user:", 25},        {"user2:", 26},        {"user3:", 27},        {"user4:", 28},
    {"user5:", 29},       {"hit_dm1:", 30},      {"hit_dm2:", 31},      {"hit_dm3:", 32},
    {"hit_dm4:", 33},     {"hit_dm5:", 34},      {"hit_dm6:", 35},      {"hit_dm7:", 36},
    {"hit_dm8:", 37},     {"death:", 38},        {"death1:", 38},       {"death2:", 39},
    {"death3:", 40},      {"death4:", 41},       {"death5:", 42},       {"death6:", 43},
    {"death7:", 44},      {"death8:", 45},       {"hit_1:", 46},        {"hit_2:", 47},
    {"hit_3:", 48},       {"hit_4:", 49},        {"hit_5:", 50},        {"hit_6:", 51},
    {"turn_left:", 52},   {"turn_right:", 53},   {"strafe_left:", 54},  {"strafe_right:", 55},
    {"fire_idle:", 56},   {"fire_knee:", 57},    {"knee:", 58},         {"evade_left:", 59},
    {"evade_right:", 60}, {"jump_left:", 61},    {"jump_right:", 62},   {"run_back:", 63},
};

// The value is converted into either `f` or `i`, then copied byte for byte to the field's offset;
// for example "min_distance 2" stores 1024.0f and "fire_cnt 3" stores the integer 3.
void StoreNumber(CharacterType& type, const NumericKey& key, const char* value) {
    unsigned char* field = reinterpret_cast<unsigned char*>(&type) + key.offset;
    float f = 0.0f;
    int32_t i = 0;
    bool isInt = false;
    switch (key.conversion) {
    case Conversion::kFloat: f = ReadLeadingFloat(value); break;
    case Conversion::kCells: f = ReadLeadingFloat(value) * 512.0f; break;
    case Conversion::kTimes100: f = ReadLeadingFloat(value) * 100.0f; break;
    case Conversion::kInt: i = ReadLeadingInt(value); isInt = true; break;
    case Conversion::kTruncFloat: i = TruncToInt(ReadLeadingFloat(value)); isInt = true; break;
    case Conversion::kSecondsToMs:
        i = TruncToInt(ReadLeadingFloat(value) * 1000.0f);
        isInt = true;
        break;
    }
    if (isInt)
        std::memcpy(field, &i, sizeof i);
    else
        std::memcpy(field, &f, sizeof f);
}

// Up to 8 blank-separated numbers from the start; reading stops at the end of the text or
// after a number that no blank follows. Entries after the last number keep their values.
template <typename T, typename Read>
void ReadDamageList(T (&entries)[kCharacterDamageEntries], const char* text, Read read) {
    const char* p = text;
    for (int k = 0; k < kCharacterDamageEntries; ++k) {
        while (IsBlank(*p)) ++p;
        if (!*p) return;
        char* end = nullptr;
        const T number = read(p, &end);
        // Text that does not start with a number ends the list, leaving this entry and those after
        // it unchanged.
        if (end == p) return;
        entries[k] = number;
        p = end;
        // For "1 2x 3", 1 and 2 are stored, then the 'x' after 2 ends reading, so 3 is never read.
        if (!IsBlank(*p)) return;
    }
}

// Values longer than 127 characters are cut short. With commas turned into blanks, "0.5,1,2" reads
// as three powers; without it, as for the types, "1,2" stops after 1 because a comma is not a
// blank.
void CopyDamageText(char (&out)[kDamageTextSize], const char* value, bool commasToBlanks) {
    std::snprintf(out, sizeof out, "%s", value);
    if (commasToBlanks)
        for (char* c = out; *c; ++c)
            if (*c == ',') *c = ' ';
}

// "speed track [sound]": a value without a blank is ignored; missing names become none.
void ParseSlotLine(CharacterType& type, int32_t slot, const char* value) {
    // The speed is the value's first word, the track its second and the sound everything after the
    // blanks that follow; "1.5 walk.trk step.wav" gives 1.5, "walk.trk" and "step.wav".
    const char* blank = value;
    while (*blank && !IsBlank(*blank)) ++blank;
    if (!*blank) return;
    type.slotSpeeds[slot] = ReadLeadingFloat(value);

    const char* track = blank;
    while (IsBlank(*track)) ++track;
    const char* trackEnd = track;
    while (*trackEnd && !IsBlank(*trackEnd)) ++trackEnd;
    const char* sound = trackEnd;
    while (IsBlank(*sound)) ++sound;

    // A track name longer than the buffer is cut to kCommandTextSize - 1 characters before it is
    // stored.
    char trackName[kCommandTextSize];
    std::snprintf(trackName, sizeof trackName, "%.*s", static_cast<int>(trackEnd - track), track);
    type.tracks[slot] = *trackName ? StoreSetupString(trackName) : nullptr;
    type.sounds[slot] = *sound ? StoreSetupString(sound) : nullptr;
}

// At "}": the behaviour numbers a block left out get working values.
void CompleteCharacterType(CharacterType& type) {
    // Each default fills a value left out or set too small: 30720 is 60 cells of 512 units, and a
    // fire track 900 ms long gives a fireTime of 300.
    if (type.weight < 1.0f) type.weight = 100.0f;
    if (type.turnSpeed < 0.1f) type.turnSpeed = 1.0f;
    if (type.fireDistance < 4.0f) type.fireDistance = 30720.0f;
    if (type.fireTime == 0) type.fireTime = type.animTracks[kFireSlot].lengthMs / 3;
}

} // namespace

// A null or empty name always takes a new entry; a name at least kCharacterNameSize long never
// matches, since stored names are cut to fit.
int32_t AddCharacterType(const char* name) {
    if (name && *name) {
        for (int32_t i = 1; i < CharacterTypeCount; ++i) {
            CharacterType& type = CharacterTypeRecords[i];
            if (std::strlen(name) < kCharacterNameSize && std::strcmp(type.name, name) == 0) {
                // Defined again: the block's own fields start over; what the first spawn
                // loaded stays with the type.
                // The fields before the model set are plain numbers, texts and text addresses.
                std::memset(static_cast<void*>(&type), 0, offsetof(CharacterType, modelSet));
                // These four fields lie outside the cleared range but belong to the block, so they
                // are zeroed by hand.
                type.hitDamage = type.boolMapX = type.boolMapY = type.scale = 0.0f;
                std::snprintf(type.name, sizeof type.name, "%s", name);
                return i;
            }
        }
    }
    // On a full table the result is 0, which ParseSetupCharacterLine takes as no type, so the rest
    // of the block is ignored up to its "}".
    if (CharacterTypeCount >= kCharacterTypeSlots) {
        AbnormalHalt("Too many setup characters");
        return 0;
    }
    const int32_t index = CharacterTypeCount++;
    if (name) std::snprintf(CharacterTypeRecords[index].name, kCharacterNameSize, "%s", name);
    return index;
}

void ParseSetupCharacterLine(const char* key, const char* value) {
    // The index of the entry this block fills, set when the block opened and moved by the "name"
    // key below.
    const int32_t index = DefinitionBlock.record;
    CharacterType* type =
        index > 0 && index < CharacterTypeCount ? &CharacterTypeRecords[index] : nullptr;
    // The closing brace completes the type and closes the block even when the block has no valid
    // entry.
    if (std::strcmp(key, "}") == 0) {
        if (type) CompleteCharacterType(*type);
        CloseDefinitionBlock();
        return;
    }
    if (!value || !type) return;

    if (std::strcmp(key, "name") == 0) {
        // A type defined again (an area's scripts run on every load) goes on in its earlier
        // entry with what this block has read so far, and the new entry is given back.
        const int32_t earlier = FindCharacterType(value);
        // Only the newest entry is given back, so lowering the count frees exactly it and no other
        // index moves.
        if (earlier && earlier != index && index == CharacterTypeCount - 1) {
            CharacterType& target = CharacterTypeRecords[earlier];
            std::memcpy(static_cast<void*>(&target), type, offsetof(CharacterType, modelSet));
            target.hitDamage = type->hitDamage;
            target.boolMapX = type->boolMapX;
            target.boolMapY = type->boolMapY;
            target.scale = type->scale;
            *type = CharacterType{};
            --CharacterTypeCount;
            DefinitionBlock.record = earlier;
            type = &target;
        }
        std::snprintf(type->name, sizeof type->name, "%s", value);
        return;
    }
    if (std::strcmp(key, "model") == 0) {
        type->model = StoreSetupString(value);
        return;
    }
    // Keys are matched in table order; the first match stores the value and ends the line.
    for (const NumericKey& numeric : kNumericKeys) {
        if (std::strcmp(key, numeric.key) == 0) {
            StoreNumber(*type, numeric, value);
            return;
        }
    }
    if (std::strcmp(key, "damages_septype") == 0) {
        char text[kDamageTextSize];
        CopyDamageText(text, value, false);
        ReadDamageList(type->damagesSepType, text, [](const char* p, char** end) {
            return static_cast<int32_t>(std::strtol(p, end, 10));
        });
        return;
    }
    if (std::strcmp(key, "damages_seppower") == 0) {
        char text[kDamageTextSize];
        CopyDamageText(text, value, true);
        ReadDamageList(type->damagesSepPower, text,
                       [](const char* p, char** end) { return std::strtof(p, end); });
        return;
    }
    // A key matching no table is ignored without notice.
    for (const SlotKey& slot : kSlotKeys) {
        if (std::strcmp(key, slot.key) == 0) {
            ParseSlotLine(*type, slot.slot, value);
            return;
        }
    }
}

void LoadCharacterTrack(CharacterType& type, int32_t slot, const char* name) {
    // A slot named with no track (a null name) loads nothing.
    if (slot < 0 || slot >= kCharacterAnimSlots || !name) return;
    char path[kCommandTextSize];
    std::snprintf(path, sizeof path, "data\\tracks\\characters\\%s", name);
    AnimTrack& track = type.animTracks[slot];
    // The track is loaded against the type's first model, and its state records the slot it fills.
    LoadTrack(track, type.modelSet.models[0], path);
    track.state = slot;
}

void LoadCharacterWav(CharacterType& type, int32_t slot, const char* name) {
    if (slot < 0 || slot >= kCharacterAnimSlots || !name) return;
    char path[kCommandTextSize];
    // The sample goes into the slot's entry of `samples`, beside the slot's track.
    std::snprintf(path, sizeof path, "data\\sounds\\characters\\%s", name);
    LoadWav(path, &type.samples[slot]);
}
