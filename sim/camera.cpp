#include "sim/camera.h"

CameraRecord Camera;
KeyCaptureRecord KeyCapture;

void StartCameraViewBlend(const Vec3& startDirection, float lengthSeconds) {
    Camera.viewBlend.startDirection = startDirection;
    Camera.viewBlend.elapsed = 0.0f;
    Camera.viewBlend.length = lengthSeconds;
}

void CaptureNextKeyInto(int32_t variable) {
    KeyCapture.target = variable > 0 ? variable : 0;
    KeyCapture.flag = variable > 0 ? 1 : 0;
}
