// The sky: its plane, sphere and sun, drawn by the "render_sky" command list. Not built yet:
// the placeholders in render/pending.cpp draw nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

// The sun's position in camera space for this frame.
extern Vec3 SunViewPosition;
// The sky plane of `model` at height `height` in the colour (0..255 each).
void DrawSkyPlane(Model* model, float height, float r, float g, float b);
// The sky's sphere model with the alpha (0..255).
void DrawSkySphere(int32_t alpha);
