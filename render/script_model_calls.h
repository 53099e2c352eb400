// What the script built-ins and script objects ask of the renderer: the current model's
// drawing passes, texture mapping and normals, and the no-hardware-transform flag.
//
// The model renderer is not built yet: these do nothing until it arrives. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector_math.h"

// Draws the current model at `position` with the angles, scale 1 and the colour.
void RenderModelClip(const Vec3& position, float a, float b, float c, uint32_t colour);
void MarkVisibleModelFaces();
void DrawModelPass0();
// The visible faces with face mask `mask` in `colour`, with per-vertex or per-face texture
// coordinates.
void DrawModelFx(int32_t mask, uint32_t colour, bool perVertex);
// layer -1: the mapping itself; otherwise into extra layer `layer`.
void DuplicateModelMapping(int32_t layer);
void ScaleModelMapping(float u, float v);
void ScrollModelMapping(float u, float v);
// kind 0 environment, 1 environment over x/z, 2 phong; the vertex normals are computed first.
void CalcModelMapping(int32_t kind);
// Computes the vertex normals of the current model, then moves each working vertex by
// `distance` against its normal.
void PushModelAlongNormals(float distance);

// "render_notnlflag": the renderer's flag that turns hardware transform and lighting off.
void SetNoTnlFlag(int32_t flag);
