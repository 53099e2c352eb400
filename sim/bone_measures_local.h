// The bones' measures the characters' frame keeps (KeepCharacterBoneMeasures), shared by the
// measure and the clip gathering: every gathering asks for every character within reach, so
// it checks a kept measure in place, without a call.
#pragma once

#include <bit>
#include <cstdint>

#include "sim/characters.h"

// One character's kept measure and the state it was posed from (besides its type's tracks
// and model, which stay as they are while the measures are kept). What an unchanged state's
// answer reads comes first, within two cache lines.
struct alignas(64) KeptBoneMeasure {
    int32_t slotMs, blendMs, blendFromMs, slot, blendFromSlot;
    float yaw, lean, torsoYaw, torsoPitch, scale;
    const CharacterType* type;
    const Model* model;
    uint32_t generation;  // kept while it equals KeptBoneMeasureGeneration
    bool pathOriented;
    float top;
    Vec3 rootOffset;
    float animationYaw;
    float radius;
    Mat3 path;  // read only while the character is path-oriented
};

extern bool KeepingBoneMeasures;
// Turning the keeping on or off starts a new generation: the measures of older ones are
// dropped without touching them.
extern uint32_t KeptBoneMeasureGeneration;
extern KeptBoneMeasure KeptBoneMeasures[kMaxCharacters];

// Floats compare by their bits: a kept measure serves only the very values it was posed
// from (0 and -0 differ, a NaN matches itself).
inline bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Whether the character's state is still the one the measure was kept for; the clocks,
// which change every frame, are compared first.
inline bool StillPosedFrom(const KeptBoneMeasure& k, const Character& c, const Model* model) {
    if (k.generation != KeptBoneMeasureGeneration || k.slotMs != c.slotMs || k.blendMs != c.blendMs ||
        k.blendFromMs != c.blendFromMs || !SameBits(k.yaw, c.yaw) || !SameBits(k.lean, c.lean) ||
        !SameBits(k.torsoYaw, c.torsoYaw) || !SameBits(k.torsoPitch, c.torsoPitch))
        return false;
    if (k.slot != c.slot || k.blendFromSlot != c.blendFromSlot || !SameBits(k.scale, c.scale) ||
        k.type != c.typeRecord || k.model != model)
        return false;
    const bool pathOriented = (c.stateBits & kCharacterPathOriented) != 0;
    if (k.pathOriented != pathOriented) return false;
    if (pathOriented)
        for (int i = 0; i < 9; ++i)
            if (!SameBits(k.path.m[i], c.pathMatrix.m[i])) return false;
    return true;
}

// The kept bones' top of the character on `model` (its main model), with the pose's side
// effects on the character given again; false when measures are not kept or the state
// changed since, and the character must be posed (CharacterBonesTopOn).
inline bool KeptBonesTop(int32_t character, const Model* model, float& radius, float& top) {
    if (!KeepingBoneMeasures || character < 0 || character >= kMaxCharacters) return false;
    const KeptBoneMeasure& k = KeptBoneMeasures[character];
    Character& c = Characters[character];
    if (!StillPosedFrom(k, c, model)) return false;
    radius = k.radius;
    top = k.top;
    c.rootOffset = k.rootOffset;
    c.animationYaw = k.animationYaw;
    return true;
}
