/*
 * Builds the camera for each frame from the local player's record, then lets the script hook, a
 * sector-group attachment and a tracked character override its position and angles before the
 * projection, frustum, underwater fog and audio listener are refreshed. Mouse look feeds the view
 * angles that UpdateCamera reads on the next update, averaging each mouse delta with the previous
 * one. Key capture writes the next pressed key into a script float variable. The aim search picks
 * the character nearest the host's view ray and publishes its position and its screen point on a
 * 1024 by 768 scale through engine variables.
 */
#include "sim/camera.h"

#include <cmath>

#include "audio/audio.h"
#include "core/core.h"
#include "net/net.h"
#include "script/script.h"
#include "sim/characters.h"
#include "sim/listener.h"
#include "world/world.h"

CameraRecord Camera;
KeyCaptureRecord KeyCapture;
// Null, or a reader that returns false, leaves the view angles and the smoothing history
// untouched.
bool (*CameraMouseReader)(float& x, float& y) = nullptr;

namespace {

using namespace vec3;

constexpr float kEyeHeight = 200.0f;
constexpr float kUnderWaterDrop = 64.0f;
constexpr uint16_t kStateUnderWater = 0x4;
constexpr uint16_t kStateSwimming = 0x8;
constexpr float kMouseScale = 0.0033333334f;
// Mouse deltas are zeroed on frame counters 0 to 3.
constexpr int32_t kFirstLookFrame = 4;
constexpr uint8_t kShiftKey = 16;
constexpr uint8_t kEscapeKey = 27;
constexpr float kAimReach = 16384.0f;
// Keeps the direction division finite for a character standing exactly at the host's position.
constexpr float kTinyLength = 1.1920929e-7f;

// Mouse deltas of the previous look, averaged with the next.
float PreviousYawDelta = 0.0f, PreviousPitchDelta = 0.0f;
// The local player's client record (a joined client's own slot is seldom 0); until the network
// tick fills it (used = 0), the host's own record stands in, since the local server is the only
// source of positions.
const Player& CameraSubject() {
    // An out-of-range local index falls back to slot 0.
    const int32_t own = LocalPlayerIndex >= 0 && LocalPlayerIndex < kMaxPlayers ? LocalPlayerIndex : 0;
    return ClientPlayers[own].used ? ClientPlayers[own] : ServerPlayers[0];
}

// When the video size is unset, the halves of a 640 by 480 screen are used.
float HalfScreenWidth() { return VideoVars.sx > 0 ? float(VideoVars.sx) * 0.5f : 320.0f; }
float HalfScreenHeight() { return VideoVars.sy > 0 ? float(VideoVars.sy) * 0.5f : 240.0f; }

bool GroupPosition(int32_t sector, int32_t group, Vec3& out) {
    // Group 0 is rejected because UpdateCamera treats a zero object group as no attachment. The
    // result is the group's position offset by its sector origin.
    if (sector < 0 || sector >= SectorCount || group <= 0 || group >= kSectorGroupSlots) return false;
    const Sector& s = Sectors[sector];
    out = Add(s.groups[group].position, s.origin);
    return true;
}

void LookAlong(const Vec3& d) {
    // A direction of (0,0,-1) gives yaw 0. Pitch grows when looking down: (0,-1,0) gives pitch
    // pi/2.
    Camera.yaw = std::atan2(d.x, -d.z);
    Camera.pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// Step 8: the camera rides a sector group and looks at its target, or along the group.
void FollowAttachment() {
    const CameraAttachmentRecord& a = Camera.attachment;
    Vec3 position;
    if (!GroupPosition(a.objectSectorIndex, a.objectGroupIndex, position)) return;
    Camera.position = position;
    const Vec3 target{CameraVars.camtgpos[0], CameraVars.camtgpos[1], CameraVars.camtgpos[2]};
    Vec3 targetGroup;
    // An explicit target position takes precedence over a target group. An all-zero position means
    // none is set.
    if (target.x != 0.0f || target.y != 0.0f || target.z != 0.0f) {
        LookAlong(Normalised(Sub(target, position)));
    } else if (GroupPosition(a.targetSectorIndex, a.targetGroupIndex, targetGroup)) {
        Vec3 d = Normalised(Sub(targetGroup, position));
        if (a.targetFlags & kCameraTargetLerp) {
            CameraViewBlendRecord& blend = Camera.viewBlend;
            // u is the fraction of the blend done, and w = (1-u)^2 is the start direction's
            // weight. Halfway (u 0.5) gives w 0.25, so the view is 75% toward the target. A zero
            // length gives u 1, which goes straight to the target.
            const float u = blend.length > 0.0f ? std::fmin(blend.elapsed / blend.length, 1.0f) : 1.0f;
            const float w = (1.0f - u) * (1.0f - u);
            d = Normalised(Add(Scale(blend.startDirection, w), Scale(d, 1.0f - w)));
            // Elapsed time advances after use, so the first blended frame looks exactly along the
            // start direction.
            blend.elapsed += FrameTime.dt;
        }
        LookAlong(d);
    } else {
        // With no target, the camera looks along the group's negated third row. Roll is the angle
        // between the group's up row and the camera's up, signed by their cross product along
        // forward.
        const Mat3& m = Sectors[a.objectSectorIndex].groups[a.objectGroupIndex].matrix;
        const Vec3 forward{-m.m[6], -m.m[7], -m.m[8]};
        const Vec3 up{m.m[3], m.m[4], m.m[5]};
        LookAlong(forward);
        Mat3 view;
        Mat3FromEulerZXY(view, Camera.yaw, Camera.pitch, 0.0f);
        const Vec3 cameraUp{view.m[3], view.m[4], view.m[5]};  // row 1: the camera's up in world space
        float dot = Dot(up, cameraUp);
        // Clamped so rounding past ±1 cannot make acos return NaN.
        dot = dot > 1.0f ? 1.0f : dot < -1.0f ? -1.0f : dot;
        float roll = std::acos(dot);
        if (Dot(Cross(up, cameraUp), forward) < 0.0f) roll = -roll;
        Camera.roll = roll;
    }
}

} // namespace

// Resetting elapsed restarts the lerp in FollowAttachment from startDirection.
void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds) {
    Camera.viewBlend.startDirection = startDirection;
    Camera.viewBlend.elapsed = 0.0f;
    Camera.viewBlend.length = lengthSeconds;
}

void CaptureNextKeyInto(int32_t variable) {
    // A variable of 0 or below switches capture off.
    KeyCapture.target = variable > 0 ? variable : 0;
    KeyCapture.flag = variable > 0 ? 1 : 0;
}

// Uses the YXZ order, unlike the ZXY order FollowAttachment uses to measure roll.
void EulerToMatrix(Mat3& out, float a, float b, float c) { Mat3FromEulerYXZ(out, a, b, c); }

void UpdateCamera() {
    if (!NetSession.worldLoaded) return;
    const Player& r = CameraSubject();
    Camera.playerViewOrigin = Vec3{r.position[0], r.position[1], r.position[2]};
    Camera.yaw = Camera.viewYaw;
    Camera.pitch = Camera.viewPitch;
    // Cached from the view angles before the hook, attachment or tracked character can change yaw
    // and pitch.
    CameraSinCos[0] = std::cos(Camera.yaw);
    CameraSinCos[1] = std::sin(Camera.yaw);
    CameraSinCos[2] = std::cos(Camera.pitch);
    CameraSinCos[3] = std::sin(Camera.pitch);
    Camera.position = Vec3{r.position[0], r.position[1] + kEyeHeight, r.position[2]};
    Camera.distance = CameraVars.camdist;
    if (CameraVars.camdist != 0.0f) {
        CalcCameraMatrix(Camera.yaw, Camera.pitch, Camera.roll);
        CalcInvCameraMatrix();
        Vec3 offset;
        // Turns the point camdist units ahead into world space. Subtracting it pulls the camera
        // back behind the eye.
        TransformFromCamera(offset, Vec3{0.0f, 0.0f, -CameraVars.camdist});
        Camera.position = Sub(Camera.position, offset);
    }
    // 1/tan(pi/4) is 1, so the scale equals half the screen width, a 90 degree horizontal view. A
    // 1024-pixel-wide screen gives 512.
    Camera.projScaleX = Camera.projScaleY = (1.0f / std::tan(kPi / 4.0f)) * HalfScreenWidth();
    // Uses the previous frame's flag, because the flag is refreshed on the next line.
    if (Camera.underWater) Camera.position.y -= kUnderWaterDrop;
    Camera.underWater = (r.stateFlags & kStateUnderWater) ? 1 : 0;
    Camera.swimming = (r.stateFlags & kStateSwimming) ? 1 : 0;
    // The hook runs after the base placement, so the script can reposition the camera. The
    // attachment and tracked character below then override it.
    if (!DebugVars.fly && HookProcedures.gameSetupCamera > 0) RunProcedure(HookProcedures.gameSetupCamera);
    if (Camera.attachment.objectGroupIndex != 0) FollowAttachment();
    if (Camera.attachment.targetCharacter != -1) {
        const int32_t index = FindCharacterById(Camera.attachment.targetCharacter);
        if (index < 0 || index >= CharacterCount) {
            Camera.attachment.targetCharacter = -1;
            // A vanished target is dropped, and this frame then skips the projection, frustum, fog
            // and audio updates.
            return;
        }
        const Vec3 d = Sub(Characters[index].position, Camera.position);
        Camera.yaw = std::atan2(d.x, -d.z);
        Camera.pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    }
    // With a 1024 by 768 screen, X gives 1 and Y gives 512/384, about 1.33.
    Camera.projRatioX = Camera.projScaleX / HalfScreenWidth();
    Camera.projRatioY = Camera.projScaleY / HalfScreenHeight();
    CameraProjection.x = Camera.projScaleX;
    CameraProjection.y = Camera.projScaleY;
    CalcFrustumSidePlanes();
    if (Camera.underWater) {
        // The water lookup works on cells of 512 world units.
        const int32_t body = WaterBodyAt(TruncToInt(Camera.position.x) >> 9, TruncToInt(Camera.position.z) >> 9);
        uint32_t colour;
        if (WaterBodyColour(body, colour)) Camera.underWaterFogColor = colour;
    }
    AudioSetCameraPos(Camera.position.x, Camera.position.y, Camera.position.z, Camera.yaw, Camera.pitch,
                      float(RenderVars.view + 8) * 512.0f, AudioVars.volume);
    UpdateListener();
}

void MouseLook() {
    float x = 0.0f, y = 0.0f;
    if (!CameraMouseReader || !CameraMouseReader(x, y)) return;
    // With the default projection, halfwidth over projScaleX is 1, so only the speed setting plus
    // 0.2 scales the mouse.
    const float k = (HalfScreenWidth() / (Camera.projScaleX != 0.0f ? Camera.projScaleX : 1.0f)) *
                    (CameraVars.mousespeed + 0.2f) * kMouseScale;
    float dyaw = x * k, dpitch = y * k;
    if (FrameTime.frameCounter < kFirstLookFrame) dyaw = dpitch = 0.0f;
    if (ServerPlayers[0].health > 0) {
        // Averages this delta with the last one: deltas 4 then 0 turn as 2 and 2.
        Camera.viewYaw += (dyaw + PreviousYawDelta) / 2.0f;
        if (DebugVars.fly && KeyState[kShiftKey]) {
            // In fly mode with Shift held, vertical mouse motion changes the camera distance,
            // floored at 0.
            const float distance = CameraVars.camdist + (dpitch + PreviousPitchDelta) * 200.0f;
            CameraVars.camdist = distance > 0.0f ? distance : 0.0f;
        } else {
            Camera.viewPitch += (dpitch + PreviousPitchDelta) / 2.0f;
        }
    }
    // The history is kept even while the host is dead.
    PreviousYawDelta = dyaw;
    PreviousPitchDelta = dpitch;
}

void ResetMouseLookSmoothing() { PreviousYawDelta = PreviousPitchDelta = 0.0f; }

bool CaptureKey() {
    const int32_t target = KeyCapture.target;
    if (target < 1 || target >= ScriptFloatVars.count) {
        KeyCapture = {};
        return false;
    }
    // Escape is tested first, so it stores 0 rather than its own code 27.
    if (KeyState[kEscapeKey]) {
        ScriptFloatVars.values[target] = 0.0f;
        KeyCapture = {};
        return true;
    }
    // The lowest pressed code from 6 to 254 wins. With no key pressed, the capture stays on for
    // the next call.
    for (int key = 6; key <= 254; ++key) {
        if (!KeyState[key]) continue;
        ScriptFloatVars.values[target] = float(key);
        KeyCapture = {};
        return true;
    }
    return false;
}

void FindAimTarget() {
    const Player& h = ServerPlayers[0];
    const Vec3 position{h.position[0], h.position[1], h.position[2]};
    const Vec3 view{h.viewDirection[0], h.viewDirection[1], h.viewDirection[2]};
    const Vec3 aim = Add(position, Scale(view, kAimReach));
    const EngineVarIndexTable& v = EngineVarIndexes;
    if (v.autoSelectTarget <= 0) return;
    // With auto-select off, the centre of the 1024 by 768 scale and a world point far along the
    // view are stored. The point is in world space, not the camera space used below.
    if (EngineFloat(v.autoSelectTarget) == 0.0f) {
        SetEngineFloat(v.targetX, 512.0f);
        SetEngineFloat(v.targetY, 384.0f);
        SetEngineFloat(v.targetPosX, aim.x);
        SetEngineFloat(v.targetPosY, aim.y);
        SetEngineFloat(v.targetPosZ, aim.z);
        return;
    }
    Vec3 target = aim;
    float best = 3.402823466e+38f;
    for (int32_t i = 0; i < CharacterCount && i < kMaxCharacters; ++i) {
        const Character& c = Characters[i];
        // Frozen (out of play) and dead characters are never picked; one killed this frame
        // still carries its old state until its update, so its health counts as well.
        if (c.aiState == kAiFreeze || c.aiState == kAiDead || c.health <= 0.0f) continue;
        const Vec3 d = Sub(c.position, position);
        const float length = Length(d);
        const float cosine = Dot(Scale(d, 1.0f / (length + kTinyLength)), view);
        if (cosine < 0.0f) continue;
        // Favours near, well-aligned characters. Straight ahead at 1000 scores 0; 30 degrees off
        // at 100 scores about 0.134 × 10000 = 1340. The stored point is raised 64 units. With no
        // candidate, the far aim point stays.
        const float score = (1.0f - cosine) * length * length;
        if (score < best) {
            best = score;
            target = Add(c.position, Vec3{0.0f, 64.0f, 0.0f});
        }
    }
    Vec3 t;
    transformtocamera(t, Sub(target, Camera.position));
    SetEngineFloat(v.targetPosX, t.x);
    SetEngineFloat(v.targetPosY, t.y);
    SetEngineFloat(v.targetPosZ, t.z);
    const float width = VideoVars.sx > 0 ? float(VideoVars.sx) : 1024.0f;
    const float height = VideoVars.sy > 0 ? float(VideoVars.sy) : 768.0f;
    // A target at or behind the camera plane has no screen position: the centre stands in.
    const bool projectable = t.z < -1.0f;
    // Points in front have negative z. For t = (100, 0, -512) on a 1024-wide screen, sx = 512 +
    // 100 = 612, stored as 612 on the 1024 scale.
    const float sx = projectable ? HalfScreenWidth() - Camera.projScaleX * t.x / t.z : HalfScreenWidth();
    const float sy = projectable ? HalfScreenHeight() + Camera.projScaleY * t.y / t.z : HalfScreenHeight();
    SetEngineFloat(v.targetX, sx / width * 1024.0f);
    SetEngineFloat(v.targetY, sy / height * 768.0f);
}
