// The collision step of moving volumes: gathering the surfaces around a point, and moving a
// volume through what was gathered.
//
// The collision work builds both; until then the gathering collects nothing and a move leaves
// the position as it is. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct ClipContext {
    int32_t ownBody = -1;  // physics body the gathering skips, -1 none
};
extern ClipContext ClipContextMain;

// Gathers the surfaces of the kinds in `kindMask` within `radius` of the point.
void CollectClipSurfaces(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                         float radius, uint32_t faceFlags);
// Moves a character volume through the gathered surfaces (push-out, slide, vertical move).
void MoveWithCollision(ClipContext& context, Vec3& position, float a, float b, float c);
