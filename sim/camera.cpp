#include "sim/camera.h"

CameraRecord Camera;

void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds) {
    Camera.viewBlend.startDirection = startDirection;
    Camera.viewBlend.elapsed = 0.0f;
    Camera.viewBlend.length = lengthSeconds;
}
