// Boolean damage: holes cut into characters' and entities' models with a knife model placed at
// the hit point and subtracted with the mesh boolean. A shared model is never cut: the first
// cut gives the character or entity a private copy (flag kModelCutCopy), later cuts change
// that copy. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Character;
struct CharacterType;
struct Model;
struct ModelSet;

constexpr uint32_t kModelCutCopy = 0x4000;
// Model face flag: never cut (a separate part of a prepared character model).
constexpr uint32_t kFaceNeverCut = 0x10;
// Model face flags 16 to 31: the variant parts a character shows or hides.
constexpr uint32_t kFaceVariantBits = 0xFFFF0000u;
// Materials of the new faces when every face of the model is never cut.
constexpr uint16_t kCutMaterialEntity = 4;
constexpr uint16_t kCutMaterialCharacter = 9;
constexpr float kKnifeScaleEntity = 0.6f;
constexpr float kKnifeScaleCharacter = 0.7f;

// The knife "gfx\objects\knifer.cmf" (optional: without it nothing is cut), loaded with the
// area; the cut's three work meshes are made on the first cut. Both freed at the release.
void PrepareDamageMeshes();
void FreeDamageMeshes();
// The knife in use (null: cutting is off). Tests set their own.
Model* BoolKnife();
void SetBoolKnife(Model* knife);

// Cuts character `character` at the hit point of trace segment `segment`; with `addEvent`
// the cut is queued as a game event, otherwise blood is spawned. Nothing when the character's
// type has no model at level of detail distance 150, step 100. True when a cut was made.
bool MakeBoolDamage(int32_t character, int32_t segment, bool addEvent);
// Cuts the character's model at a point of its own frame (`turn`: the point is first turned
// by the inverse of the character's yaw).
bool MakeBoolDamageAt(int32_t character, int32_t x, int32_t y, int32_t z, bool turn);

// Cuts `model` with the knife at `local` (the model's frame) into the private model held by
// `privateSlot` (made on the first cut). 1 when the cut was applied; 0 (nothing changed) for
// no model, no knife, a model without faces or a failed boolean operation.
int32_t CutObjectModel(Model*& privateSlot, Model* model, const Vec3& local);
// The same for a character in its bind pose; the private copy is the character's own model.
int32_t CutCharacterModel(Character& character, Model* model, const Vec3& local);
// Converts the world hit point `point` on face `face` of the character's posed model into its
// bind pose. 0 (point untouched) when the type cannot be cut, there is no model or knife, or
// the face is not one of the model's.
int32_t ComputeCharacterCutPoint(Character& character, Vec3& point, int32_t face);

// Prepares a character type's model for cutting at its load: the faces of the set's first
// model flagged kFaceNeverCut move to the first model of `second` (each part with vertices,
// texture coordinates and edges of its own), and variant-part faces become never cut. 1 when
// the type can be cut; 0 (nothing changed) when the model has no never-cut faces or nothing
// else. A cuttable face whose sides are not each shared with exactly one other face stops the
// program: a cut of such a model would not be closed.
int32_t PrepareCharacterBoolModel(const CharacterType& type, ModelSet& set, ModelSet& second);
