#include "sim/camera.h"

Vec3 CameraPosition = {0.0f, 0.0f, 0.0f};
Vec3 PlayerViewOrigin = {87296.0f, 0.0f, 87296.0f};

CameraViewBlendRecord CameraViewBlend = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};

void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds) {
    CameraViewBlend.startDirection = startDirection;
    CameraViewBlend.elapsed = 0.0f;
    CameraViewBlend.length = lengthSeconds;
}
