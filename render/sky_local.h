// The sky pass of the scene ("render_sky", or "render_fastsky" with r.fastsky) and the
// processor path's per-vertex work arrays the sky drawers fill. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Room of the work arrays: one entry per vertex of the object being drawn.
constexpr int kWorkVertexCapacity = 40960;
// Camera-space positions of the vertices of the object being drawn.
extern Vec3 ViewVertexBuffer[kWorkVertexCapacity];
// Working vertex colours (ARGB, that is bytes blue, green, red, alpha) the command lists fill.
extern uint32_t VertexColourBuffer[kWorkVertexCapacity];
// Screen outcodes: 1 right, 2 left, 4 below, 8 above, 0x100.. outside a terrain-portal plane.
extern uint32_t VertexOutcodes[kWorkVertexCapacity];

// Nothing while the outdoors is hidden or r.sky is 0; with r.distantfog the list runs with
// the depth range moved beyond the fog and set back afterwards.
void DrawSky();
