/*
 * Every call gives the no-result value (false, -1 or 0) or does nothing, except two: the camera
 * view, which is an array of kCameraViewSize floats that scripts write and read back whole, and
 * the next effect-object id, forwarded to NextGfxId. ScriptCameraPosition reads the first three
 * floats of that array.
 */
#include "sim/script_calls.h"

#include "world/terrain_height.h"

namespace {
// Until the camera update exists the camera is a record of its own, so that scripts read
// back what they wrote.
float gCameraView[kCameraViewSize] = {};
} // namespace

bool AddScriptCharacter(const Vec3&, int32_t, int32_t, int32_t, float, int32_t, int32_t) { return false; }
void RemoveCharacter(int32_t) {}
bool GetCharacterId(int32_t, int32_t&) { return false; }
int32_t FindCharacterById(int32_t) { return -1; }
int32_t CountLivingCharactersById(int32_t) { return 0; }
int32_t CountLivingCharactersByGroupId(int32_t) { return 0; }
void SetCharacterState(int32_t, int32_t) {}
void SetCharacterPhase(int32_t, int32_t) {}
void SetCharacterDamagedPhase(int32_t, int32_t) {}
void SelectHitAnimation(int32_t, int32_t) {}
// Neither makes a model current nor poses anything, so the script call has no effect.
void PoseCharacterSkeleton(int32_t) {}
bool GetCharacterBox(int32_t, float*) { return false; }
bool SetCharacterDamageBit(int32_t, int32_t, bool) { return false; }
void MineCharacter(int32_t) {}
void DetonateCharacter(int32_t) {}
void MakeNoise(float) {}
void MoveObject(Vec3&, const Vec3&, float) {}

void MakeRadialDamage(const Vec3&, float, float, int32_t, int32_t) {}
void TraceMultiVectors() {}
void TraceVector(int32_t) {}
bool MakeBoolDamage(int32_t, int32_t, bool) { return false; }
bool MakeBoolDamageAt(int32_t, int32_t, int32_t, int32_t, bool) { return false; }

void AddGfxObjectFromData(int32_t, const float*, bool) {}

// The id is whatever NextGfxId gives; this call adds nothing to it.
int32_t NextGfxObjectId() { return NextGfxId(); }

void AddDynamicLightFromData(const float*) {}

void SelectModelLod(float, float) {}
void ResetPose(bool) {}
void SampleTrackIntoPose(int32_t) {}
void PoseCurrentModel() {}

// The position is D0-D2 of the last view set, zero until a script sets one.
Vec3 ScriptCameraPosition() { return Vec3{gCameraView[0], gCameraView[1], gCameraView[2]}; }

void GetScriptCameraView(float view[kCameraViewSize]) {
    for (int k = 0; k < kCameraViewSize; ++k) view[k] = gCameraView[k];
}
// The whole view is copied with no check on the values, so a non-finite position is kept and given
// back.
void SetScriptCameraView(const float view[kCameraViewSize]) {
    for (int k = 0; k < kCameraViewSize; ++k) gCameraView[k] = view[k];
}

int32_t ScriptCharacterCount() { return 0; }
void SetScriptCharacterCount(int32_t) {}
bool GetCharacterView(int32_t, float*) { return false; }
bool SetCharacterView(int32_t, const float*) { return false; }
bool GetCharacterDamageInfo(int32_t, float*) { return false; }
bool SetCharacterDamageCounters(int32_t, const float*) { return false; }
// Both return false, so the "trackkey" object reads and writes no pose sample.
bool GetPoseSample(int32_t, float*) { return false; }
bool SetPoseSample(int32_t, const float*) { return false; }
bool GetTraceView(int32_t, float*) { return false; }
bool SetTraceView(int32_t, const float*) { return false; }
bool GetGfxObjectView(GfxObjectList, int32_t, float*) { return false; }
bool SetGfxObjectView(GfxObjectList, int32_t, const float*) { return false; }
void LaunchCharacterGameAction(int32_t, int32_t) {}
