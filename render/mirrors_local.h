// The flare list and the mirror and reflection passes of the scene. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/flares.h"

struct MirrorStateRecord {
    // MirrorActive: 1 while the mirrored view is drawn; DrawSector then rejects what lies on
    // or behind the mirror plane and the model drawers reverse their back-face test.
    int32_t mirrorActive = 0;
    Vec3 planePoint{};   // MirrorPlane: a world point of the mirror face and its normal
    Vec3 planeNormal{};
    // ReflectionPassActive: 1 while the water reflection is drawn into the 512 x 512 target;
    // the terrain drawer then raises the ground below the water plane (at `reflectionLevel`)
    // to it, so that no ground under the water shows in the reflected picture.
    int32_t reflectionPassActive = 0;
    float reflectionLevel = 0.0f;
    // The reflection pass of this frame drew the 512 x 512 target; the water surface then
    // shows it.
    int32_t reflectionDrawn = 0;
};
extern MirrorStateRecord MirrorState;

// The water reflection texture, rendered before the main camera is set up, for the water
// body the previous frame's water pass chose (WaterDraw.nearestBody).
void RenderReflection();
// The planar mirror of the camera's sector, after the visibility: the sector drawn again from
// the camera reflected in the mirror face, before the main view is drawn over it.
void RenderMirror();
// The flares of the lights of the sectors in the sector render list.
void CollectFlares();
// True when the world point lies on or behind the mirror plane.
bool BehindMirrorPlane(const Vec3& world);
