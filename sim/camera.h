// The camera: where it stands and looks, how it projects, what it is attached to, and the
// local view angles it follows. Written by the camera update at the end of each network
// tick, by the input step (the view angles), by the console's camera commands and by
// scripts; read by the renderer, the sound front end, the sector locator and the game
// library.
//
// Main thread only. The camera update runs at the end of each network tick. What lower folders own stays with them: the
// rotation matrices and sines of the view (CameraMatrix, core/matrix_math.h), the projection
// factors of core's screen projection (CameraProjection, core/geometry.h), the sector that
// holds the camera (CameraLocation, the world's sector locator) and the renderer's view
// matrix (Transforms.cameraViewMatrix).
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kAttachNameSize = 64;
constexpr uint32_t kCameraTargetLerp = 1;  // CameraAttachmentRecord::targetFlags

// What the camera is attached to ("c.camobj", "c.camtgobj", "c.camtgobj_lerp",
// "c.camtgchar"). Indexes -1 (sector) and 0 (group) mean none, a target character id of -1
// none.
struct CameraAttachmentRecord {
    char objectSector[kAttachNameSize];
    char objectGroup[kAttachNameSize];
    int32_t objectSectorIndex = -1;
    int32_t objectGroupIndex = 0;
    uint32_t targetFlags = 0;  // kCameraTargetLerp: turn toward the target smoothly
    char targetSector[kAttachNameSize];
    char targetGroup[kAttachNameSize];
    int32_t targetSectorIndex = -1;
    int32_t targetGroupIndex = 0;
    int32_t targetCharacter = -1;
};

// The view blend: over `length` seconds the view turns from `startDirection` (a world
// direction) to where the camera looks. Started by an action's "gen_camera_path".
struct CameraViewBlendRecord {
    Vec3 startDirection = {0.0f, 0.0f, 0.0f};
    float elapsed = 0.0f;  // seconds
    float length = 0.0f;   // seconds
};

struct CameraRecord {
    // The frame's view: position in world units, angles in radians, and the projection scale
    // factors (screen x = half width - x / z * projScaleX, screen y = half height + y / z *
    // projScaleY for a camera-space point). The script object "camera" reads and writes
    // these eight values in this order.
    Vec3 position = {0.0f, 0.0f, 0.0f};
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    float projScaleX = 1.0f, projScaleY = 1.0f;
    // The third-person distance ("c.camdist" as the last update took it; 0 first person).
    float distance = 0.0f;
    // projScaleX / half screen width and projScaleY / half screen height (the renderer's
    // cone factors).
    float projRatioX = 1.0f, projRatioY = 1.0f;
    // The local view's yaw and pitch (console variables "pl_alpha" and "pl_beta"): mouse look
    // and group carrying turn them, the input step wraps the yaw and limits the pitch, the
    // camera update looks along them.
    float viewYaw = 0.0f, viewPitch = 0.0f;
    // The camera's eyes are under water; the view set-up then fogs with underWaterFogColor.
    int32_t underWater = 0;
    int32_t swimming = 0;
    uint32_t underWaterFogColor = 0xFF204060;  // ARGB
    // The local player's view origin, handed to the game library (start value x and z 87296).
    Vec3 playerViewOrigin = {87296.0f, 0.0f, 87296.0f};
    CameraViewBlendRecord viewBlend;
    CameraAttachmentRecord attachment;
};
extern CameraRecord Camera;

// Starts the turn of "c.camtgobj_lerp" (and an action's "gen_camera_path").
void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds);

// Places the camera for the frame (at the eyes of the local player's record, pulled back
// by "c.camdist", or on the attached group looking at its target), sets the projection
// factors and the frustum side planes, hands the listener to the audio front end and runs
// UpdateListener. Nothing unless a world is loaded. At the end of each network tick.
void UpdateCamera();
// out = Ry(b) * Rx(a) * Rz(c), row-major.
void EulerToMatrix(Mat3& out, float a, float b, float c);
// Where mouse look reads its motion: the program's input layer registers it. It fills the
// x and y deltas of this frame (device counts, or cursor pixels from the screen centre),
// with "c.mousereverse" and "c.mouseaccel" applied, and marks the mouse keys; false when
// there is no motion to apply this frame (a lost device is re-created).
extern bool (*CameraMouseReader)(float& x, float& y);

// Turns the mouse movement (the mouse device, or the cursor without it) into the local view
// angles; once per network tick while a world is loaded.
void MouseLook();
// Forgets the mouse deltas MouseLook averages with the next ones: a view set anew (a join)
// must not take half of a movement made before it.
void ResetMouseLookSmoothing();
// While a capture is pending: the first held key (codes 6..254) is stored in the chosen
// variable, Escape stores 0. True when the capture ended this call (the caller then sets the
// pointer-button word to 0xF00).
bool CaptureKey();
// The key capture the scripts start for the key-binding menus: `target` is the numeric script
// variable the next key goes into (0 none); `flag` is KeyCaptureFlag, raised while a capture
// is pending: the menu pointer stands still and runs CaptureKey each frame.
struct KeyCaptureRecord {
    int32_t target = 0;
    int32_t flag = 0;
};
extern KeyCaptureRecord KeyCapture;
// "waitkeyptr": the next key pressed is written into numeric variable `variable` (from 1);
// a negative variable stops waiting for one.
void CaptureNextKeyInto(int32_t variable);
// Places the camera at the own player's eyes (or where it is attached) and hands the
// listener to the audio driver; the end of every network tick. Nothing until the camera
// work arrives: the record keeps what its writers put in it.
void UpdateCamera();
// The aim point along the view and the nearest character in the aim cone; once per frame.
void FindAimTarget();
