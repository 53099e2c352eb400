// The shared pose and the current model: track frames sampled into the pose, the pose put
// on a model or a character's skeleton, and the model's level of detail.
//
// Skeletal animation arrives with the character work; until then nothing is sampled or
// posed and the pose samples cannot be read. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Empties the shared pose (only its samples with `samplesOnly`).
void ResetPose(bool samplesOnly);
// Samples the current track at `ms` into the shared pose.
void SampleTrackIntoPose(int32_t ms);
// Puts the shared pose on the current model.
void PoseCurrentModel();
// The character type's model becomes the current model and its bones are posed.
void PoseCharacterSkeleton(int32_t character);
// The bounding box of the posed model: x1, x2, y1, y2, z1, z2. False when there is none.
bool GetCharacterBox(int32_t character, float box[6]);
// Poses the body of the client's player record 0 and gives its eye point ("getmodelviewpos");
// `eye` is left as it is while there is no body.
void ClientPlayerEyePoint(Vec3& eye);

// The script object "trackkey": the nine floats of sample k (0..127) of the shared pose.
constexpr int kPoseSampleSize = 9;
constexpr int32_t kPoseSampleCount = 128;
bool GetPoseSample(int32_t sample, float values[kPoseSampleSize]);
bool SetPoseSample(int32_t sample, const float values[kPoseSampleSize]);
