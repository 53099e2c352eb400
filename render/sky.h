// The sky: its plane, sphere and sun, drawn by the "render_sky" command list, camera-relative
// through the immediate batch. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

// The sun's position in camera space for this frame.
extern Vec3 SunViewPosition;
// The sky plane of `model` raised by `height`: the working vertex colours scaled by the colour
// (255 keeps a channel, larger values brighten up to 255); whole triangles outside one screen
// edge and vertices nearer than 8 units are culled.
void DrawSkyPlane(Model* model, float height, float r, float g, float b);
// The sky sphere model ("ssphere.cmf") untextured in its gradient colours with the alpha
// (0..255).
void DrawSkySphere(int32_t alpha);
