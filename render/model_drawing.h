// Model and character drawing. Not built yet: the placeholder in render/pending.cpp draws
// nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// Draws the current model at `position` with the angles, scale 1 and the colour.
void RenderModelClip(const Vec3& position, float a, float b, float c, uint32_t colour);
// The current model's level of detail for `distance` ("selectlod").
void SelectModelLod(float distance, float step);
