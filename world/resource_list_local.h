// What only the world folder itself uses of the resource list: the decoration-model records
// and the water bodies.
#pragma once

#include <cstdint>

#include "world/resource_list.h"

constexpr int kMaxRscModels = 255;
constexpr int kMaxWaterBodies = 250;
constexpr int kWaterBodyRoom = 256;

// Model record flags.
constexpr uint32_t kRscModelLowestGround = 0x02;  // marker height: lowest of five samples
constexpr uint32_t kRscModelUnlit = 0x40;         // not statically lit
constexpr uint32_t kRscModelGreyLight = 0x80;     // lit with `grey`

struct RscModelRecord {
    int32_t params[3];     // collision radius, bottom and top offsets over the marker height
    uint8_t unused1[16];
    uint32_t flags;
    int32_t radius;        // world units, for kRscModelLowestGround
    uint32_t grey;
    float scale512;        // the model file's scale x 512
    uint32_t unused2;
    float horizontalRadius;  // largest sqrt(x^2 + z^2) of the first model's vertices
    float verticalExtent;    // largest |y| of the first model's vertices
    uint8_t unused3[8];
    ModelSet set;
};
extern RscModelRecord RscModelRecords[kMaxRscModels];
extern int32_t RscModelRecordCount;

struct WaterBody {
    int32_t texture;       // terrain texture of the surface
    int32_t level;         // terrain height units
    float surface1, surface2;
    uint32_t color;        // average colour of the terrain texture
    float levelF;
    float bottom;          // -1048576 unless a sector's water sets it
};
extern WaterBody WaterBodies[kWaterBodyRoom];
