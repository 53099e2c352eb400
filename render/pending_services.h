// The camera record the renderer reads, kept here until the camera owns it.
#pragma once

#include <cstdint>

// The camera of the frame (camera module): position in units, angles in radians,
// projection factors.
struct CameraViewRecord {
    float x, y, z;
    float yaw, pitch, roll;
    float projScaleX, projScaleY;
};
extern CameraViewRecord CameraView;
extern int CameraUnderWater;
extern uint32_t UnderWaterFogColor;  // ARGB
