// The water surfaces' geometry and colours: the water patches built beside the terrain
// patches, the corner coordinates of a water quad and the reflected colour of a water point
// (sky gradient plus a march over the height field). Main thread only.
#pragma once

#include <cstdint>

#include "render/terrain_patches_local.h"

constexpr float kDryWaterPoint = -1000.0f;  // the height of a point of a dry cell

struct WaterPatch {
    float minX, maxX, minY, maxY, minZ, maxZ;  // of the wet points
    Vec3 centre;
    int32_t pointCount;
    int32_t quadCount;
    int32_t body;                              // water body of its last wet cell, -1 none
    Vec3 points[kPatchVertices];               // y: the body's level, or kDryWaterPoint
    uint16_t quadFirst[kPatchQuads];           // first point of each quad whose corners are all wet
};
extern WaterPatch WaterPatches[kTerrainPatchSide * kTerrainPatchSide];
// The water patch at (column, row), built on its first use after a map load (the caller keeps
// both in 0..63).
WaterPatch& WaterPatchAt(int32_t column, int32_t row);

// The four corners of a water quad, (1/128, 1/128) to (127/128, 127/128), turned by
// `rotation` (0..3) like the atlas tiles.
QuadUVs SetWaterUVs(int32_t rotation);
// The reflected colour of the water point (column * 512, y, row * 512) at distance `d` from
// the camera: the tile's average colour of `texture`, mixed with the sky gradient and (with
// r.waterreflection 2 on a reflecting cell) the terrain the reflected ray meets, scaled by
// `brightness`. Bit 0 is set when the terrain was mixed in.
uint32_t CalcTerrainVertexColours(int32_t column, int32_t row, int32_t y, int32_t brightness, int32_t texture,
                                  float d);
