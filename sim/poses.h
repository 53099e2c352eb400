// Skeletal animation: track frames sampled into the shared pose, the pose put on a model (bone
// matrices for hardware skinning, or posed vertices and normals on the processor), characters
// posed in world orientation, and the boxes of posed models.
//
// One pose, CurrentPose, serves every caller in turn: a caller resets or samples it, applies
// it to a model and reads the model. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/world.h"

struct Character;
struct Player;

constexpr int32_t kMaxPoseBones = 128;
// The top mark of a parent index during a hierarchy walk.
constexpr int32_t kTopBone = 255;

// One bone of a sampled frame, also the key layout of tracks: words 0 and 1 are carried as
// they are, then rotation angles x, y, z (radians), translation x, y, z and scale x, y, z.
struct BoneSample {
    float words[11];
};
constexpr int kSampleAngles = 2, kSampleTranslation = 5, kSampleScale = 8;

struct Pose {
    BoneSample samples[kMaxPoseBones];
    Mat3 matrices[kMaxPoseBones];
    Vec3 offsets[kMaxPoseBones];  // translation accumulated down the hierarchy
    Vec3 spare[kMaxPoseBones];    // cleared with the offsets, never read
    Model* model;                 // the model last posed on the processor
    Vec3 pivot;
    Vec3 scale;
    bool matricesValid;           // the hardware path left matrices and offsets for drawing
};
extern Pose CurrentPose;
// The bone that gets the aim rotation (-1 none) and its angles.
extern int32_t AimBone;
extern float AimYaw, AimPitch;
// The normals of the model last posed on the processor, one per vertex.
extern Vec3 PosedNormals[kMaxModelVertices];

// Samples `track` at `timeMs` into bones first..last of the pose (last 255: the track's last
// bone) with `weight` 0..256. Ranges outside the track are refused with a console line.
void CreateTrackFrame(Pose& pose, const AnimTrack* track, uint32_t timeMs, int32_t weight, int32_t first,
                      int32_t last);
// Matrices identity and offsets zero for `bones` bones.
void ResetPose(Pose& pose, int32_t bones);
// Sample angles and translations 0, scales 1.
void ResetPoseSamples(Pose& pose, int32_t bones);
// Poses `model` with the pose's samples; sets the model's posed-this-frame bit.
void ApplyPose(Pose& pose, Model* model);
// Rest objects copied, then the bone rotations and translations of the objects only.
void PoseBoneHierarchy(Pose& pose, Model* model);
void PoseModelObjects(Pose& pose, Model* model);

// The character's animation (with its blend, lean and root offset) sampled into the pose.
void SampleCharacterPose(Pose& pose, Character& character);
// Samples and poses `model` in the character's orientation and scale, relative to its feet.
void PoseCharacter(Character& character, Model* model);
// A further model of the character posed with the samples already in the pose.
void PoseCharacterModels(Character& character, Model* model);
// The character's bone positions only (the model's current object positions).
void PoseCharacterBones(Character& character, Model* model);

// Poses `model` as the body of `player` from the player's track list: legs on every bone,
// torso on bones 1..19, each with its blend, then the body twist and the aim pitch. Only while
// the legs' time is inside their track; false (model untouched) otherwise. The eye point is
// object 6 of the posed body, kept in PlayerViewPoint when the model has that object.
bool PosePlayerBody(const Player& player, Model* model);
extern Vec3 PlayerViewPoint;

// Boxes are six floats: min x, max x, min y, max y, min z, max z. False (box untouched) for
// a null model.
bool ModelBox(const Model* model, float box[6]);
// Radius from the box's minimum corner in x and z, height its maximum y.
bool ModelBoundSize(const Model* model, float& radius, float& height);
// The character's main model for drawing at distance 100, null when none.
Model* CharacterMainModel(int32_t character);
// The box of that model's current vertices, without posing.
bool CharacterModelBox(int32_t character, float box[6]);
// Poses the character's bones and measures their positions.
bool CharacterBonesTop(int32_t character, float& radius, float& top);
// The same on a main model the caller already chose for the character's type (a gathering
// chooses once per type, not once per character).
bool CharacterBonesTopOn(int32_t character, Model* model, float& radius, float& top);
// While on, CharacterBonesTop keeps each character's measure with the animation state it was
// posed from and gives it again, with the pose's side effects on the character, as long as
// that state is unchanged; the characters' frame turns it on around its loop, where every
// character's gathering measures all the others (track data cannot change meanwhile).
void KeepCharacterBoneMeasures(bool on);

// ---- what the scripts and the shaders reach -----------------------------------------------
// They work on ResourceLookup's current model and track.

// Empties the shared pose (only its samples with `samplesOnly`) for the current model.
void ResetPose(bool samplesOnly);
// Samples the current track at `ms` into the shared pose.
void SampleTrackIntoPose(int32_t ms);
// Puts the shared pose on the current model.
void PoseCurrentModel();
// Poses the bones of the character's main model ("calccharacterskeleton").
void PoseCharacterSkeleton(int32_t character);
// Poses the character's main model and measures it ("calccharacterbox"). False when there is
// none.
bool GetCharacterBox(int32_t character, float box[6]);
// Poses the body of the client's player record 0 and gives its eye point ("getmodelviewpos");
// `eye` is left as it is while there is no body.
void ClientPlayerEyePoint(Vec3& eye);

// The script object "trackkey": the nine floats of sample k (0..127) of the shared pose;
// false without a current model.
constexpr int kPoseSampleSize = 9;
constexpr int32_t kPoseSampleCount = 128;
bool GetPoseSample(int32_t sample, float values[kPoseSampleSize]);
bool SetPoseSample(int32_t sample, const float values[kPoseSampleSize]);
