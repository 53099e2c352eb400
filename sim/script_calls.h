// What the script built-ins ask of the simulation: characters, damage, traces and cuts,
// effect objects, dynamic lights, the shared pose and the camera's position.
//
// The characters, the physics and the effect-object lists are not built yet: each call here
// has the least behaviour (no character exists, nothing is hit, nothing is spawned) and is
// replaced in place when its subsystem arrives. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// Characters by index into the character table; every call does nothing for an index
// outside it.
// Spawns a character; true when it was added.
bool AddScriptCharacter(const Vec3& position, int32_t type, int32_t aiState, int32_t value, float yaw,
                        int32_t id, int32_t groupId);
void RemoveCharacter(int32_t character);
// The id of a character; false when there is no such character.
bool GetCharacterId(int32_t character, int32_t& id);
// Index of the first character with that id, -1 when none.
int32_t FindCharacterById(int32_t id);
int32_t CountLivingCharactersById(int32_t id);
int32_t CountLivingCharactersByGroupId(int32_t groupId);
void SetCharacterState(int32_t character, int32_t state);
void SetCharacterPhase(int32_t character, int32_t slot);
void SetCharacterDamagedPhase(int32_t character, int32_t slot);
void SelectHitAnimation(int32_t character, int32_t damage);
// The character type's model becomes the current model and its bones are posed.
void PoseCharacterSkeleton(int32_t character);
// The bounding box of the posed model: x1, x2, y1, y2, z1, z2. False when there is none.
bool GetCharacterBox(int32_t character, float box[6]);
// Sets or clears damage bit `bit` of the character; false when there is no such character.
bool SetCharacterDamageBit(int32_t character, int32_t bit, bool on);
void MineCharacter(int32_t character);
void DetonateCharacter(int32_t character);
// Alerts the characters that hear a noise of this loudness at the player.
void MakeNoise(float loudness);
// Moves `position` by `motion` in collision sub-steps with the radius.
void MoveObject(Vec3& position, const Vec3& motion, float radius);

// Damage, traces and cuts (the shared trace record).
void MakeRadialDamage(const Vec3& centre, float radius, float power, int32_t kind, int32_t source);
void TraceMultiVectors();
void TraceVector(int32_t kindMask);
// Cuts character `character` at the hit point of trace segment `segment`; with `addEvent`
// the cut is queued as a game event, otherwise blood is spawned. True when a cut was made.
bool MakeBoolDamage(int32_t character, int32_t segment, bool addEvent);
// Cuts the character's model at a point of its own frame (`turn`: the point is first turned
// by the inverse of the character's yaw).
bool MakeBoolDamageAt(int32_t character, int32_t x, int32_t y, int32_t z, bool turn);

// Effect objects and lights. `data` is the script data block obj_data0.. (19 values for an
// object: flags, position, speed, angular speeds, sizes, angles, lifetime, creation value,
// id; 9 for a light: position, radius, colour, in-time, out-time).
void AddGfxObjectFromData(int32_t type, const float* data, bool server);
// The next effect-object id, 1..250 rolling.
int32_t NextGfxObjectId();
void AddDynamicLightFromData(const float* data);

// The shared pose and the current model's level of detail.
void SelectModelLod(float distance, float step);
void ResetPose(bool samplesOnly);
void SampleTrackIntoPose(int32_t ms);
void PoseCurrentModel();

// The camera's world position.
Vec3 ScriptCameraPosition();
