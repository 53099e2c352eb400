// The gathering as the physics step uses it, inside the simulation.
#pragma once

#include <cstdint>

#include "sim/clip_surfaces.h"

// The same gathering as CollectClipSurfaces less the terrain cells, decoration columns and
// decoration triangles that lie wholly farther than `reach` from (centreX, centreZ) on the
// ground plane, for a caller that keeps nothing beyond that reach anyway (the physics step).
// The surfaces kept come in the same order; a non-finite reach leaves nothing out.
void CollectClipSurfacesWithin(ClipContext& context, float x, float y, float z, uint32_t kindMask,
                               float radius, uint32_t faceFlags, float centreX, float centreZ,
                               float reach);
