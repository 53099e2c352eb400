// The character type record, shared by the engine and an area's game library, which receives
// the address of the whole table (EngineInterface slot 9).
//
// Fields keep their fixed order; text and address slots are pointer-sized (natural 64-bit
// layout, pinned below). The "res.setupcharacter" block fills the name, texts, slot speeds
// and numbers; the character code fills the model set, the tracks, the sounds and the
// face-link result at the first spawn of the type. Every other byte stays 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/driver.h"
#include "world/anim_track.h"
#include "world/model_file.h"

constexpr int kCharacterTypeSlots = 127;  // entry 0 never filled
constexpr int kCharacterNameSize = 64;
constexpr int kCharacterAnimSlots = 64;
constexpr int kCharacterDamageEntries = 8;

struct CharacterType {
    char name[kCharacterNameSize];  // as written; compared without case
    const char* model;              // script string buffer text, null when none
    uint32_t unknown0[2];
    const char* tracks[kCharacterAnimSlots];  // per slot, script string buffer text or null
    const char* sounds[kCharacterAnimSlots];
    float slotSpeeds[kCharacterAnimSlots];    // world units a second while the slot plays
    int32_t characterClass;
    int32_t objectHead;
    int32_t objectFrontTorso;
    int32_t objectBackTorso;
    int32_t centreObject;  // model objects "center" and "body", looked up at every spawn; -1 none
    int32_t bodyObject;
    int32_t fireTime;      // ms
    float health;
    float damagePower;
    float fury;
    float sense;
    float attackRange;     // world units
    float fireLoop;        // value x 100
    float fireRate;        // value x 100
    float waveRun;
    float minDistance;     // world units
    int32_t fireCount;
    int32_t firePower;
    int32_t fireDistortion;
    float shadowX;
    float shadowZ;
    float shadowY;
    float swimY;
    float boundWidth;
    float boundHeight;
    float healRate;
    float turnSpeed;       // "rspeed", radians a second
    float fireDistance;    // world units
    float weight;
    float minFireDistance; // world units
    int32_t twoFoots;
    float damagesSepPower[kCharacterDamageEntries];
    int32_t damagesSepType[kCharacterDamageEntries];
    ModelSet modelSet;
    uint32_t unknown2[6];
    AnimTrack animTracks[kCharacterAnimSlots];  // slot number in each record's last word
    Sample samples[kCharacterAnimSlots];
    // The faces of the model that cuts never reach (face flag 0x10), split off when the type
    // is prepared for cutting; empty otherwise.
    ModelSet secondModelSet;
    uint32_t unknown3[54];
    int32_t faceLinkResult;  // 1 when the type's model is prepared for cutting
    float hitDamage;
    float boolMapX;
    float boolMapY;
    float scale;
};

static_assert(offsetof(CharacterType, model) == 64 && offsetof(CharacterType, tracks) == 80);
static_assert(offsetof(CharacterType, sounds) == 592 && offsetof(CharacterType, slotSpeeds) == 1104);
static_assert(offsetof(CharacterType, characterClass) == 1360);
static_assert(offsetof(CharacterType, fireTime) == 1384 && offsetof(CharacterType, twoFoots) == 1480);
static_assert(offsetof(CharacterType, damagesSepPower) == 1484);
static_assert(offsetof(CharacterType, damagesSepType) == 1516);
static_assert(offsetof(CharacterType, modelSet) == 1552);
static_assert(offsetof(CharacterType, animTracks) == 1616 && offsetof(CharacterType, samples) == 8784);
static_assert(offsetof(CharacterType, secondModelSet) == 10832);
static_assert(offsetof(CharacterType, faceLinkResult) == 11088);
static_assert(offsetof(CharacterType, scale) == 11104 && sizeof(CharacterType) == 11112);
