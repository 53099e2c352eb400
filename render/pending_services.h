// Services the renderer's device code calls that belong to modules not built yet. Each
// has the least behaviour its callers need; the owning module replaces it.
#pragma once

#include <cstdint>

// Hardware-path upload of every loaded sector at renderer start (TNL upload module):
// nothing while no world loader exists.
void UploadSectorsAtStart();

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

// Flags of later drawing modules that the transform code resets.
extern int UseViewRotation;     // shader command lists: draw models with ViewRotation
extern int StencilShadowPass;   // stencil shadows: the shadow pass is running
extern int VertexConstantCount; // shader command lists: constants uploaded for the draw
