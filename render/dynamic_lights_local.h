// The lighting pass's own records and the lighters it runs per light (the pass itself:
// render/dynamic_lights.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "sim/sim.h"

struct Sector;

constexpr uint32_t kNeutralTerrainColour = 0x00808080u;
constexpr int kNeutralColourRowSize = 2048;

// The terrain cells changed since the last restore; empty: min 1024, max -1024.
struct TerrainLightBoundsRecord {
    int32_t minColumn = 1024, minRow = 1024;
    int32_t maxColumn = -1024, maxRow = -1024;
};
extern TerrainLightBoundsRecord TerrainLightBounds;
// Neutral colours, the source of every terrain restore; filled at program start.
extern uint32_t NeutralColourRow[kNeutralColourRowSize];
void FillNeutralColourRow();
// The pieces group-bound lights lit last frame: restored next frame wherever they lie.
struct GroupLitSectorList {
    int32_t count = 0;
    int32_t sectors[kMaxDynamicLights] = {};
};
extern GroupLitSectorList GroupLitSectors;

// Adds one light into TerrainColorMap over the cells 2..510 within its radius, fading with the
// distance; negative colours darken.
void PaintTerrainLight(float x, float y, float z, float radius, float red, float green, float blue);
// Adds one light (position local to the piece) to the corner colours of the faces of the
// subsectors it reaches; a non-zero direction lights only corners in front of it.
void LightSectorMeshVertices(Sector& sector, const Vec3& light, const Vec3& direction, float radius, float red,
                             float green, float blue);
// Adds one light to the corner colours of one group's faces (position local to the piece).
void LightSectorGroupVertices(Sector& sector, int32_t group, const Vec3& light, float radius, float red,
                              float green, float blue);
