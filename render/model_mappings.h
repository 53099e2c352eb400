// The current model's normals and texture-coordinate mappings, as the script built-ins
// change them. Not built yet: the placeholders in render/pending.cpp change nothing.
// Main thread only.
#pragma once

#include <cstdint>

// layer -1: the mapping itself; otherwise into extra layer `layer`.
void DuplicateModelMapping(int32_t layer);
void ScaleModelMapping(float u, float v);
void ScrollModelMapping(float u, float v);
// kind 0 environment, 1 environment over x/z, 2 phong; the vertex normals are computed first.
void CalcModelMapping(int32_t kind);
// Computes the vertex normals of the current model, then moves each working vertex by
// `distance` against its normal.
void PushModelAlongNormals(float distance);
