// Model and character drawing. Not built yet: the placeholder in render/pending.cpp draws
// nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

// Draws the current model at `position` with the angles, scale 1 and the colour.
void RenderModelClip(const Vec3& position, float a, float b, float c, uint32_t colour);
// The current model's level of detail for `distance` ("selectlod").
void SelectModelLod(float distance, float step);

// Faces of the next model drawn that are hidden: 2-bit fields per body part in bits 16-31
// (MeshPartMask), bit 0 and bit 1 as the drawer keeps them.
extern uint32_t ModelFaceMask;
// Draws `model` at the camera-space `position` with the ARGB colour, the angles and scale.
void DrawModel(Model* model, const Vec3& position, uint32_t colour, int32_t flags, float a, float b, float c,
               float scale);
