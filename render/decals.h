// Decals and the models cut out of the world around a point: the damage decal an effect
// object attaches, a character's body part, and the stepped move through the decal clip
// surfaces. Models made here come from CreateScratchModel and are released with
// ReleaseScratchModel by their holder. Main thread only, between moves (the gather reuses
// ClipContextMain).
#pragma once

#include <cstdint>

#include "core/core.h"

// The projection normal of the next decal: only surfaces facing it within about 66 degrees
// receive the decal. The shot-end game event and the shadow passes set it.
extern Vec3 DecalNormal;
// A new decal model around `position` (half-sizes x, y, z; light factor `depth`; turned by
// `angle` radians), gathering the faces of moving groups too; null when nothing was gathered.
void* BuildDecalModel(const Vec3& position, const Vec3& halfSize, float depth, float angle);
// The same rebuilt in an effect object's model slot ("attach_damagemodel"): the slot's model is
// reused when it has a decal's room, else replaced; the slot may end null.
void AttachDecalModel(void*& slot, const Vec3& position, const Vec3& halfSize, float light, float angle);
// A new model of body part `part` (0..7) of character `character`, centred on the part's mean
// point, which goes to `offset` (relative to the character's feet); null when the part has no
// faces or was cut from this character before.
void* BodyPartModel(int32_t character, int32_t part, Vec3& offset);
// The same into an effect object's model slot ("attach_bodypart"), releasing what it held.
void* AttachBodyPartModel(void*& slot, int32_t character, int32_t part, Vec3& offset);
// Moves `position` by `motion` in collision sub-steps with the radius (the built-in
// "moveobject"): a negative radius counts as 0, at most 4096 sub-steps, and a non-finite input
// leaves the position as it is.
void MoveObject(Vec3& position, const Vec3& motion, float radius);
