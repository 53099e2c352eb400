// The water pass of the scene: the wet quads of the water patches around the camera, with
// moving waves, a grey or sky-reflecting colour and an alpha that grows with depth and the
// viewing angle. Main thread only.
#pragma once

#include <cstdint>

// What the water pass leaves for the reflection pass of the next frame: the nearest water
// body drawn with the reflection texture and its distance (kNoReflectionDistance: none).
constexpr float kNoReflectionDistance = 262144.0f;
struct WaterDrawRecord {
    int32_t tileSlots[128] = {};   // the cached texture slots of the bodies' tiles
    int32_t detailSlot = 0;        // "interface\wtdetail.bmp"
    int32_t envDetailSlot = 0;     // "interface\wtdetail128.tga"
    int32_t nearestBody = -1;
    float nearestDistance = kNoReflectionDistance;
};
extern WaterDrawRecord WaterDraw;

void DrawWater();
// One water patch: the plain surface (the body's tile or the detail texture).
void DrawWaterSurface(int32_t column, int32_t row);
// One water patch with the screen-space reflection texture and, near the camera, a detail
// pass over it.
void DrawWaterEnvSurface(int32_t column, int32_t row);
