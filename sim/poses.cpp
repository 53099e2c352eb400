#include "sim/poses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/core.h"
#include "net/net.h"
#include "render/render.h"
#include "script/script.h"
#include "sim/bone_measures_local.h"
#include "sim/characters.h"
#include "world/world.h"

Pose CurrentPose;
int32_t AimBone = -1;
float AimYaw = 0.0f, AimPitch = 0.0f;
Vec3 PosedNormals[kMaxModelVertices];
Vec3 PlayerViewPoint;

namespace {

using namespace vec3;

// The characters' measures use the model level drawn at this distance from the camera.
constexpr float kMeasureDistance = 100.0f;

// Models hold their bones' position as three float words and their parent as a signed 16-bit
// word.
Vec3 BonePosition(const ModelObject& object) {
    Vec3 p;
    std::memcpy(&p, object.groupWords, sizeof p);
    return p;
}
void SetBonePosition(ModelObject& object, const Vec3& p) { std::memcpy(object.groupWords, &p, sizeof p); }
int32_t BoneParent(const ModelObject& object) { return int16_t(object.objectWord); }

// Bones a model can be posed with: its object count bounded by the record and the pose.
int32_t ModelBones(const Model& model) {
    return int32_t(std::min<uint32_t>(model.objectCount, std::min<uint32_t>(kMaxModelObjects, kMaxPoseBones)));
}
uint32_t ModelVertices(const Model& model) { return std::min<uint32_t>(model.vertexCount, kMaxModelVertices); }

// Vertices are grouped by bone: a bone's run starts at its first vertex and ends where a
// vertex of another bone begins.
template <typename F>
void ForBoneVertices(const Model& model, int32_t bone, F&& f) {
    const uint32_t count = ModelVertices(model);
    for (uint32_t v = model.objectFirstVertex[bone]; v < count && model.vertexObjects[v] == bone; ++v) f(v);
}

// The bone and every object below it. A parent chain that loops is walked once.
template <typename F>
void ForSubtree(const Model& model, int32_t bone, F&& f) {
    const int32_t bones = ModelBones(model);
    bool reached[kMaxPoseBones] = {};
    int32_t stack[kMaxPoseBones];
    int32_t depth = 0;
    stack[depth++] = bone;
    reached[bone] = true;
    while (depth > 0) {
        const int32_t at = stack[--depth];
        f(at);
        for (int32_t child = 0; child < bones; ++child)
            if (!reached[child] && BoneParent(model.objects[child]) == at) {
                reached[child] = true;
                stack[depth++] = child;
            }
    }
}

bool AnyAtLeast(const float* v, float limit) {
    return std::fabs(v[0]) >= limit || std::fabs(v[1]) >= limit || std::fabs(v[2]) >= limit;
}
bool AnyAtLeast(const Vec3& v, float limit) { return AnyAtLeast(&v.x, limit); }

void ScaleBoneVertices(Pose& pose, Model& model, int32_t bone) {
    const float* s = pose.samples[bone].words + kSampleScale;
    if (std::fabs(s[0] - 1.0f) < 0.001f && std::fabs(s[1] - 1.0f) < 0.001f && std::fabs(s[2] - 1.0f) < 0.001f) return;
    pose.pivot = BonePosition(model.objects[bone]);
    pose.scale = {s[0], s[1], s[2]};
    ForBoneVertices(model, bone, [&](uint32_t v) {
        Vec3& p = model.positions[v];
        p = {pose.pivot.x + (p.x - pose.pivot.x) * s[0], pose.pivot.y + (p.y - pose.pivot.y) * s[1],
             pose.pivot.z + (p.z - pose.pivot.z) * s[2]};
    });
}

void AccumulateBoneRotation(Pose& pose, Model& model, int32_t bone) {
    const float* a = pose.samples[bone].words + kSampleAngles;
    if (bone != AimBone && !AnyAtLeast(a, 0.001f)) return;
    Mat3 r;
    Mat3FromEulerTrack(r, a[0], a[1], a[2]);
    if (bone == AimBone) {
        Mat3 aim;
        Mat3FromEulerTrack(aim, -AimPitch, AimYaw, 0.0f);
        Mat3Multiply(aim, r, r);
    }
    pose.pivot = BonePosition(model.objects[bone]);
    ForSubtree(model, bone, [&](int32_t o) {
        Mat3Multiply(r, pose.matrices[o], pose.matrices[o]);
        SetBonePosition(model.objects[o], Add(Mul(r, Sub(BonePosition(model.objects[o]), pose.pivot)), pose.pivot));
    });
}

void RotateBoneVertices(Pose& pose, Model& model, int32_t bone) {
    const Mat3& r = pose.matrices[bone];
    const Vec3 pivot = BonePosition(model.objects[bone]);
    const Vec3 rest = BonePosition(model.restObjects[bone]);
    ForBoneVertices(model, bone, [&](uint32_t v) { model.positions[v] = Add(Mul(r, Sub(model.positions[v], rest)), pivot); });
}

void PropagateBoneTranslation(Pose& pose, Model& model, int32_t bone) {
    const float* t = pose.samples[bone].words + kSampleTranslation;
    if (!AnyAtLeast(t, 0.01f)) return;
    const Vec3 move = {t[0], t[1], t[2]};
    ForSubtree(model, bone, [&](int32_t o) { pose.offsets[o] = Add(pose.offsets[o], move); });
}

void ApplyBoneOffsetToObject(Pose& pose, Model& model, int32_t bone) {
    if (!AnyAtLeast(pose.offsets[bone], 0.01f)) return;
    SetBonePosition(model.objects[bone], Add(BonePosition(model.objects[bone]), pose.offsets[bone]));
}

void ApplyBoneOffset(Pose& pose, Model& model, int32_t bone) {
    const Vec3 offset = pose.offsets[bone];
    if (!AnyAtLeast(offset, 0.01f)) return;
    SetBonePosition(model.objects[bone], Add(BonePosition(model.objects[bone]), offset));
    ForBoneVertices(model, bone, [&](uint32_t v) { model.positions[v] = Add(model.positions[v], offset); });
}

void RotateBoneNormals(Pose& pose, Model& model, int32_t bone) {
    ForBoneVertices(model, bone, [&](uint32_t v) { PosedNormals[v] = Mul(pose.matrices[bone], PosedNormals[v]); });
}

using BoneStep = void (*)(Pose&, Model&, int32_t);
// Each step runs over every bone from the last to the first before the next step starts.
void RunSteps(Pose& pose, Model& model, std::initializer_list<BoneStep> steps) {
    const int32_t bones = ModelBones(model);
    for (BoneStep step : steps)
        for (int32_t b = bones - 1; b >= 0; --b) step(pose, model, b);
}

void CopyRestObjects(Model& model) {
    std::memcpy(model.objects, model.restObjects, sizeof(ModelObject) * size_t(ModelBones(model)));
}

// Set while a measure poses a model: the vertices are needed, so the processor path runs, and
// the drawing layer's flag is left as it stands.
bool gMeasuring = false;

// No vertex program of the drawing layer reads bone matrices: models go to the device with the
// vertices the pose left them, so a model left in its rest shape for skinning would be drawn
// unposed and unturned. Until such a program exists every pose runs on the processor.
constexpr bool kDrawingLayerSkins = false;

bool HardwareSkinning(const Model& model) {
    return kDrawingLayerSkins && !gMeasuring && RenderVars.realshadows == 1 && NoTnlFlag() == 0 && RenderVars.tnlcharacters != 0 && RenderVars.tnl != 0 &&
           model.objectCount < 30;
}

const AnimTrack* SlotTrack(const Character& c, int32_t slot) {
    if (!c.typeRecord || slot < 0 || slot >= kCharacterAnimSlots) return nullptr;
    return &c.typeRecord->animTracks[slot];
}

// A bone index that the pose and the sampled track both have.
bool PoseBone(int32_t bone, int32_t trackBones) { return bone >= 0 && bone < trackBones && bone < kMaxPoseBones; }

// The character's world orientation: its yaw about y, or its path matrix.
Mat3 CharacterOrientation(const Character& c) {
    if (c.stateBits & kCharacterPathOriented) return c.pathMatrix;
    Mat3 w;
    Mat3SetIdentity(w);
    const float cy = std::cos(c.yaw), sy = std::sin(c.yaw);
    w.m[0] = cy;
    w.m[2] = sy;
    w.m[6] = -sy;
    w.m[8] = cy;
    return w;
}

void OrientVertices(const Character& c, Model& model, bool normals, bool objects) {
    Mat3 w = CharacterOrientation(c);
    const bool processor = CurrentPose.model == &model && !CurrentPose.matricesValid;
    const uint32_t vertices = ModelVertices(model);
    if (normals && processor)
        for (uint32_t v = 0; v < vertices; ++v) PosedNormals[v] = Mul(w, PosedNormals[v]);
    Mat3Scale(w, c.scale);
    if (processor)
        for (uint32_t v = 0; v < vertices; ++v) model.positions[v] = Mul(w, model.positions[v]);
    if (objects)
        for (int32_t b = 0; b < ModelBones(model); ++b)
            SetBonePosition(model.objects[b], Mul(w, BonePosition(model.objects[b])));
}

void WithCharacterAim(const Character& c, void (*pose)(Pose&, Model*), Model* model) {
    AimBone = 1;
    AimYaw = c.torsoYaw;
    AimPitch = c.torsoPitch;
    pose(CurrentPose, model);
    AimBone = -1;
}

void InitBox(float box[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = 1024000.0f;
        box[2 * axis + 1] = -1024000.0f;
    }
}
void GrowBox(float box[6], const Vec3& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = std::min(box[2 * axis], v[axis]);
        box[2 * axis + 1] = std::max(box[2 * axis + 1], v[axis]);
    }
}

Character* CharacterAt(int32_t index) { return index >= 0 && index < CharacterCount ? &Characters[index] : nullptr; }

} // namespace

void CreateTrackFrame(Pose& pose, const AnimTrack* track, uint32_t timeMs, int32_t weight, int32_t first,
                      int32_t last) {
    if (!track || !track->keys || track->frameCount < 2 || track->lengthMs <= 0) return;
    const int32_t bones = track->objectCount;
    if (last == kTopBone) last = bones - 1;
    if (timeMs >= uint32_t(track->lengthMs)) timeMs = 0;
    if (first < 0 || last < 0 || first > bones - 1 || last > bones - 1 || last >= kMaxPoseBones) {
        ConsolePrint("Incorrect CreateTrackFrame parameters");
        return;
    }
    const int64_t position = int64_t(track->frameCount - 1) * int64_t(timeMs) * 256 / track->lengthMs;
    const int32_t frame = int32_t(position / 256);
    const float fraction = float(position % 256) / 256.0f;
    const float w = float(weight) / 256.0f;
    for (int32_t b = first; b <= last; ++b) {
        const TrackKey& k0 = track->keys[size_t(frame) * size_t(bones) + size_t(b)];
        const TrackKey& k1 = track->keys[size_t(frame + 1) * size_t(bones) + size_t(b)];
        float* s = pose.samples[b].words;
        for (int i = 2; i < 11; ++i) {
            const float a = k0.values[i - 2], c = k1.values[i - 2];
            s[i] = (1.0f - w) * s[i] + w * (a + (c - a) * fraction);
        }
    }
}

void ResetPose(Pose& pose, int32_t bones) {
    bones = std::clamp(bones, 0, kMaxPoseBones);
    for (int32_t b = 0; b < bones; ++b) {
        Mat3SetIdentity(pose.matrices[b]);
        pose.offsets[b] = pose.spare[b] = {0.0f, 0.0f, 0.0f};
    }
}

void ResetPoseSamples(Pose& pose, int32_t bones) {
    bones = std::clamp(bones, 0, kMaxPoseBones);
    for (int32_t b = 0; b < bones; ++b) {
        float* s = pose.samples[b].words;
        for (int i = kSampleAngles; i < kSampleScale; ++i) s[i] = 0.0f;
        for (int i = kSampleScale; i < 11; ++i) s[i] = 1.0f;
    }
}

void PoseBoneHierarchy(Pose& pose, Model* model) {
    if (!model) return;
    CopyRestObjects(*model);
    RunSteps(pose, *model, {AccumulateBoneRotation, PropagateBoneTranslation});
}

void PoseModelObjects(Pose& pose, Model* model) {
    if (!model) return;
    CopyRestObjects(*model);
    RunSteps(pose, *model, {ScaleBoneVertices, AccumulateBoneRotation, PropagateBoneTranslation, ApplyBoneOffsetToObject});
}

void ApplyPose(Pose& pose, Model* model) {
    if (!model) return;
    model->flags |= kModelPosedThisFrame;
    if (HardwareSkinning(*model)) {
        pose.matricesValid = true;
        PoseBoneHierarchy(pose, model);
        return;
    }
    if (!gMeasuring) SetNoTnlFlag(1);
    pose.matricesValid = false;
    pose.model = model;
    const uint32_t vertices = ModelVertices(*model);
    if (model->vertexNormals) std::memcpy(PosedNormals, model->vertexNormals, sizeof(Vec3) * vertices);
    restoremodel(model->positions, model->restPositions, vertices);
    CopyRestObjects(*model);
    if (!model->positions) return;
    RunSteps(pose, *model,
             {ScaleBoneVertices, AccumulateBoneRotation, RotateBoneVertices, PropagateBoneTranslation, ApplyBoneOffset,
              RotateBoneNormals});
}

void SampleCharacterPose(Pose& pose, Character& c) {
    // The shared pose still holds whatever was posed last: bones no track of this character
    // writes (every bone of a type without tracks, bones past a short track) start at rest,
    // and every bone's matrix and offset start clean, since the model may have more bones
    // than the track.
    ResetPoseSamples(pose, kMaxPoseBones);
    ResetPose(pose, kMaxPoseBones);
    const CharacterType* type = c.typeRecord;
    const AnimTrack* current = SlotTrack(c, c.slot);
    if (!type || !current) return;
    const int32_t bones = current->objectCount;
    const int32_t centre = type->centreObject, body = type->bodyObject;
    const bool hasCentre = PoseBone(centre, bones);
    const bool hasBody = PoseBone(body, bones);
    if (c.blendFromSlot == c.slot) {
        CreateTrackFrame(pose, current, uint32_t(c.slotMs), 256, 0, kTopBone);
    } else {
        CreateTrackFrame(pose, SlotTrack(c, c.blendFromSlot), uint32_t(c.blendFromMs), 256, 0, kTopBone);
        if (hasCentre) {
            float* centreWords = pose.samples[centre].words;
            if (hasBody)
                for (int i = kSampleAngles; i < kSampleScale; ++i) pose.samples[body].words[i] -= centreWords[i];
            for (int i = kSampleTranslation; i < kSampleScale; ++i) centreWords[i] = 0.0f;
        }
        CreateTrackFrame(pose, current, uint32_t(c.slotMs), std::clamp(c.blendMs, 0, 256), 0, kTopBone);
    }
    // Lean while turning twists the torso and the head about y.
    const auto lean = [&](int32_t bone, float amount) {
        if (bone != 0 && PoseBone(bone, bones)) pose.samples[bone].words[kSampleAngles + 1] += amount;
    };
    if (type->objectFrontTorso != 0) {
        lean(type->objectFrontTorso, c.lean);
        lean(type->objectFrontTorso + 1, c.lean);
    }
    if (type->objectBackTorso != 0) {
        lean(type->objectBackTorso, -c.lean);
        lean(type->objectBackTorso + 1, -c.lean);
    }
    lean(type->objectHead, c.lean);
    // The centre carries the root motion: the character's position takes it, so the pose
    // keeps the body in place over the feet.
    if (!hasCentre) {
        c.rootOffset = {0.0f, 0.0f, 0.0f};
        c.animationYaw = 0.0f;
    } else {
        float* centreWords = pose.samples[centre].words;
        if (hasBody)
            for (int i = kSampleTranslation; i < kSampleScale; ++i) pose.samples[body].words[i] -= centreWords[i];
        c.rootOffset = {centreWords[kSampleTranslation], centreWords[kSampleTranslation + 1],
                        centreWords[kSampleTranslation + 2]};
        c.animationYaw = -centreWords[kSampleAngles + 1];
        for (int i = kSampleTranslation; i < kSampleScale; ++i) centreWords[i] = 0.0f;
    }
}

void PoseCharacter(Character& c, Model* model) {
    if (!model) return;
    model->flags |= kModelPosedThisFrame;
    SampleCharacterPose(CurrentPose, c);
    WithCharacterAim(c, ApplyPose, model);
    c.rootOffset = Mul(CharacterOrientation(c), c.rootOffset);
    OrientVertices(c, *model, true, true);
}

void PoseCharacterModels(Character& c, Model* model) {
    if (!model) return;
    model->flags |= kModelPosedThisFrame;
    ResetPose(CurrentPose, ModelBones(*model));
    WithCharacterAim(c, ApplyPose, model);
    OrientVertices(c, *model, true, false);
}

void PoseCharacterBones(Character& c, Model* model) {
    if (!model) return;
    SampleCharacterPose(CurrentPose, c);
    WithCharacterAim(c, PoseModelObjects, model);
    c.rootOffset = Mul(CharacterOrientation(c), c.rootOffset);
    Mat3 w = CharacterOrientation(c);
    Mat3Scale(w, c.scale);
    for (int32_t b = 0; b < ModelBones(*model); ++b) SetBonePosition(model->objects[b], Mul(w, BonePosition(model->objects[b])));
}

namespace {

// The eye sits at this object of the player's body.
constexpr int32_t kPlayerEyeObject = 6;

// One layer of the player's body (animation, time, blend clock, previous animation, previous
// time) sampled into bones first..last: the previous animation under the current one while
// the blend runs.
void SamplePlayerLayer(Pose& pose, const int32_t layer[5], int32_t first, int32_t last) {
    const AnimTrack* track = PlayerTrack(layer[0]);
    if (layer[0] == layer[3]) {
        CreateTrackFrame(pose, track, uint32_t(layer[1]), 256, first, last);
        return;
    }
    CreateTrackFrame(pose, PlayerTrack(layer[3]), uint32_t(layer[4]), 256, first, last);
    CreateTrackFrame(pose, track, uint32_t(layer[1]), std::clamp(layer[2], 0, 256), first, last);
}

} // namespace

bool PosePlayerBody(const Player& player, Model* model) {
    const AnimTrack* legs = PlayerTrack(player.lowerAnimation[0]);
    if (!model || !legs || player.lowerAnimation[1] < 0 || player.lowerAnimation[1] >= legs->lengthMs) return false;
    Pose& pose = CurrentPose;
    SamplePlayerLayer(pose, player.lowerAnimation, 0, kTopBone);
    SamplePlayerLayer(pose, player.upperAnimation, 1, 19);
    const auto turn = [&](int32_t bone, int axis, float amount) { pose.samples[bone].words[kSampleAngles + axis] += amount; };
    turn(0, 1, player.legTwist);
    // The record carries no lean of its own, so bones 20 and 21 keep the track's angles.
    for (int32_t bone : {1, 2}) turn(bone, 0, -0.4f * player.pitch);
    for (int32_t bone : {3, 4, 7, 8, 14, 15}) turn(bone, 0, -player.pitch / 9.0f);
    ResetPose(pose, ModelBones(*model));
    ApplyPose(pose, model);
    if (ModelBones(*model) > kPlayerEyeObject) PlayerViewPoint = BonePosition(model->objects[kPlayerEyeObject]);
    return true;
}

void ClientPlayerEyePoint(Vec3& eye) {
    Model* model = PlayerBodyModel();
    if (model && PosePlayerBody(ClientPlayers[0], model) && ModelBones(*model) > kPlayerEyeObject) eye = PlayerViewPoint;
}

bool ModelBox(const Model* model, float box[6]) {
    if (!model) return false;
    InitBox(box);
    if (model->positions)
        for (uint32_t v = 0; v < ModelVertices(*model); ++v) GrowBox(box, model->positions[v]);
    return true;
}

bool ModelBoundSize(const Model* model, float& radius, float& height) {
    float box[6];
    if (!ModelBox(model, box)) return false;
    radius = std::sqrt(box[0] * box[0] + box[4] * box[4]);
    height = box[3];
    return true;
}

Model* CharacterMainModel(int32_t character) {
    const Character* c = CharacterAt(character);
    if (!c || !c->typeRecord || c->typeRecord->modelSet.modelCount == 0) return nullptr;
    const CharacterType& type = *c->typeRecord;
    // The level the type is drawn with at distance 100 (its drawing step: twice the radius
    // plus 512), so "r.mdetail" picks the measured model as it picks the drawn one.
    return SelectLOD(type.modelSet, kMeasureDistance, (type.boundWidth + 512.0f) * 2.0f, nullptr);
}

bool CharacterModelBox(int32_t character, float box[6]) { return ModelBox(CharacterMainModel(character), box); }

bool GetCharacterBox(int32_t character, float box[6]) {
    Model* model = CharacterMainModel(character);
    if (!model) return false;
    gMeasuring = true;
    PoseCharacter(Characters[character], model);
    gMeasuring = false;
    return ModelBox(model, box);
}

namespace {

// The state the kept measure is posed from, taken after the pose (which changes none of it).
void KeepMeasure(KeptBoneMeasure& k, const Character& c, const Model* model, float radius, float top) {
    k.slotMs = c.slotMs;
    k.blendMs = c.blendMs;
    k.blendFromMs = c.blendFromMs;
    k.slot = c.slot;
    k.blendFromSlot = c.blendFromSlot;
    k.yaw = c.yaw;
    k.lean = c.lean;
    k.torsoYaw = c.torsoYaw;
    k.torsoPitch = c.torsoPitch;
    k.scale = c.scale;
    k.type = c.typeRecord;
    k.model = model;
    k.pathOriented = (c.stateBits & kCharacterPathOriented) != 0;
    if (k.pathOriented) k.path = c.pathMatrix;
    k.top = top;
    k.radius = radius;
    k.rootOffset = c.rootOffset;
    k.animationYaw = c.animationYaw;
    k.generation = KeptBoneMeasureGeneration;
}

} // namespace

bool KeepingBoneMeasures = false;
uint32_t KeptBoneMeasureGeneration = 1;
KeptBoneMeasure KeptBoneMeasures[kMaxCharacters];  // generation 0: none kept

void KeepCharacterBoneMeasures(bool on) {
    KeepingBoneMeasures = on;
    // A frame starts two generations; only after 2^32 of them does the count come round.
    if (++KeptBoneMeasureGeneration == 0) {
        for (KeptBoneMeasure& m : KeptBoneMeasures) m.generation = 0;
        KeptBoneMeasureGeneration = 1;
    }
}

bool CharacterBonesTop(int32_t character, float& radius, float& top) {
    return CharacterBonesTopOn(character, CharacterMainModel(character), radius, top);
}

bool CharacterBonesTopOn(int32_t character, Model* model, float& radius, float& top) {
    if (!model || character < 0 || character >= int32_t(kMaxCharacters)) return false;
    if (KeptBonesTop(character, model, radius, top)) return true;
    Character& c = Characters[character];
    PoseCharacterBones(c, model);
    float box[6];
    InitBox(box);
    for (int32_t b = 0; b < ModelBones(*model); ++b) GrowBox(box, BonePosition(model->objects[b]));
    radius = std::sqrt(box[0] * box[0] + box[4] * box[4]);
    top = box[3];
    if (KeepingBoneMeasures) KeepMeasure(KeptBoneMeasures[character], c, model, radius, top);
    return true;
}

void PoseCharacterSkeleton(int32_t character) {
    Model* model = CharacterMainModel(character);
    if (model) PoseCharacterBones(Characters[character], model);
}

// ---- the scripts' and shaders' calls on the current model ------------------------------------

void ResetPose(bool samplesOnly) {
    const Model* model = ResourceLookup.currentModel;
    const int32_t bones = model ? ModelBones(*model) : kMaxPoseBones;
    if (samplesOnly)
        ResetPoseSamples(CurrentPose, bones);
    else
        ResetPose(CurrentPose, bones);
}

void SampleTrackIntoPose(int32_t ms) {
    CreateTrackFrame(CurrentPose, ResourceLookup.currentTrackData, uint32_t(ms), 256, 0, kTopBone);
}

void PoseCurrentModel() { ApplyPose(CurrentPose, ResourceLookup.currentModel); }

// The samples are read and written for the current model only.
bool GetPoseSample(int32_t sample, float values[kPoseSampleSize]) {
    if (!ResourceLookup.currentModel || sample < 0 || sample >= kPoseSampleCount) return false;
    std::memcpy(values, CurrentPose.samples[sample].words + kSampleAngles, sizeof(float) * kPoseSampleSize);
    return true;
}

bool SetPoseSample(int32_t sample, const float values[kPoseSampleSize]) {
    if (!ResourceLookup.currentModel || sample < 0 || sample >= kPoseSampleCount) return false;
    std::memcpy(CurrentPose.samples[sample].words + kSampleAngles, values, sizeof(float) * kPoseSampleSize);
    return true;
}
