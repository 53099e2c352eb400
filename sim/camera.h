// Where the camera and the local player's view stand; written by the camera update at the
// end of each network tick, read by the renderer, the sound front end and the game library.
//
// Main thread only. The camera update arrives with the player and camera work; until then
// both keep their start values.
#pragma once

#include "core/vector_math.h"

// The camera's world position.
extern Vec3 CameraPosition;
// The local player's view origin (start value x and z 87296.0).
extern Vec3 PlayerViewOrigin;

// The camera's view blend: over `lengthSeconds` the view turns from `startDirection` (a world
// direction) to where the camera looks. Started by an action's "gen_camera_path".
struct CameraViewBlendRecord {
    Vec3 startDirection;
    float elapsed;  // seconds
    float length;   // seconds
};
extern CameraViewBlendRecord CameraViewBlend;
// Until the camera update exists the blend is only recorded.
void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds);
