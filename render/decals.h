// Decals and the models cut out of the world around a point: the damage decal an effect
// object attaches, a character's body part, and the stepped move through the decal clip
// surfaces. Not built yet: the placeholders in render/pending.cpp make nothing. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/core.h"

// The projection normal of the next decal; the shot-end game event sets it.
extern Vec3 DecalNormal;
// A decal model around `position` ("attach_damagemodel"); null when none results.
void* BuildDecalModel(const Vec3& position, const Vec3& halfSize, float depth, float angle);
// The model of body part `part` of character `character`; null when none. `offset` gets the
// part's offset.
void* BodyPartModel(int32_t character, int32_t part, Vec3& offset);
// Moves `position` by `motion` in collision sub-steps with the radius (the built-in
// "moveobject").
void MoveObject(Vec3& position, const Vec3& motion, float radius);
