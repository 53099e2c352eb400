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
// The next effect-object id, 1..250 rolling: NextGfxId (world/terrain_height.h).
int32_t NextGfxObjectId();
void AddDynamicLightFromData(const float* data);

// The shared pose and the current model's level of detail.
void SelectModelLod(float distance, float step);
void ResetPose(bool samplesOnly);
void SampleTrackIntoPose(int32_t ms);
void PoseCurrentModel();

// The camera's world position.
Vec3 ScriptCameraPosition();

// ---- Records that scripts copy to and from the data block ("get_objectdata") ------------
// Views are arrays of floats in the data block's order; integer fields travel as whole
// numbers. A call for an element outside its table reads and writes nothing and returns
// false.

// D0-D2 position, D3-D5 the view angles, D6-D7 the projection scale factors.
constexpr int kCameraViewSize = 8;
void GetScriptCameraView(float view[kCameraViewSize]);
void SetScriptCameraView(const float view[kCameraViewSize]);

int32_t ScriptCharacterCount();
void SetScriptCharacterCount(int32_t count);
// The character view: 42 values to read, the first 31 writable. D15 (animation time) and
// D28 (the current slot's length) travel in milliseconds here.
constexpr int kCharacterViewSize = 42;
constexpr int kCharacterViewWritable = 31;
bool GetCharacterView(int32_t character, float view[kCharacterViewSize]);
bool SetCharacterView(int32_t character, const float view[kCharacterViewWritable]);
// D0-D7 damage counters, D8-D15 floats and D16-D23 integers of the type (read only).
constexpr int kDamageInfoSize = 24;
constexpr int kDamageCounters = 8;
bool GetCharacterDamageInfo(int32_t character, float info[kDamageInfoSize]);
bool SetCharacterDamageCounters(int32_t character, const float counters[kDamageCounters]);

// The nine floats of sample k (0..127) of the shared pose.
constexpr int kPoseSampleSize = 9;
constexpr int32_t kPoseSampleCount = 128;
bool GetPoseSample(int32_t sample, float values[kPoseSampleSize]);
bool SetPoseSample(int32_t sample, const float values[kPoseSampleSize]);

// The shared trace: D0 segment count, D1 its second word; for segment k D2-D4 start, D5-D7
// end, D8-D10 hit point, D11-D13 the vector after it, D14-D19 the hit's six integers. Set
// writes D0-D7.
constexpr int kTraceViewSize = 20;
constexpr int kTraceViewWritable = 8;
bool GetTraceView(int32_t segment, float view[kTraceViewSize]);
bool SetTraceView(int32_t segment, const float view[kTraceViewWritable]);

// Effect-object lists: the main list, the client's copy of the server's objects, the
// server's objects. View: D0 flags, D1-D3 position, D4-D6 speed, D7-D9 angular speeds,
// D10-D12 sizes, D13-D15 angles, D16 lifetime ms, D17 creation value, D18 id, D19 age ms,
// D20 (read only) the record's last word.
enum class GfxObjectList { Main, ClientCopy, Server };
constexpr int kGfxObjectViewSize = 21;
constexpr int kGfxObjectViewWritable = 20;
bool GetGfxObjectView(GfxObjectList list, int32_t object, float view[kGfxObjectViewSize]);
bool SetGfxObjectView(GfxObjectList list, int32_t object, const float view[kGfxObjectViewWritable]);

// A game action taken over by a character's AI ("g.start"): unless the character already runs
// it scripted or is dead (AI state 6), the action is marked 0x80 for an idle character, the
// character gets the scripted and task-done bits, AI state 8 and command 0, and the
// game-action executor runs once. Nothing until the character AI exists.
void LaunchCharacterGameAction(int32_t gameAction, int32_t character);
