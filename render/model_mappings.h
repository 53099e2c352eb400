// Normals and texture-coordinate mappings: the current model's, as the script built-ins
// change them, and those of a material's faces and of the sky models, as the command lists
// compute them. Main thread only.
#pragma once

#include <cstdint>

struct Model;

// layer -1: the mapping itself; otherwise into extra layer `layer`.
void DuplicateModelMapping(int32_t layer);
void ScaleModelMapping(float u, float v);
void ScrollModelMapping(float u, float v);
// kind 0 environment, 1 environment over x/z, 2 phong; the vertex normals are computed first.
void CalcModelMapping(int32_t kind);
// Computes the vertex normals of the current model, then moves each working vertex by
// `distance` against its normal.
void PushModelAlongNormals(float distance);

// The texture coordinates and vertex colours of the faces of `material` in the current
// sector, as the command lists compute them on the processor path. Set 0 is the sector's
// own mapping; DuplicateMapping copies set `set` into the material's current coordinates.
void DuplicateMapping(int32_t material, int32_t set);
void ScrollMapping(int32_t material, float u, float v);
void ScaleMapping(int32_t material, float u, float v);
void RotateMapping(int32_t material, float a, float b, float c);
// The vertex normals of the material's faces, into the shared normals array.
void CalcGroupNormals(int32_t material);
void CalcEnvMappingX(int32_t material);
void CalcEnvMappingY(int32_t material);
void CalcEnvMappingZ(int32_t material);
// Phong coordinates of the model being drawn over the shared normals array.
void CalcPhongMapping();
// Grey vertex colours from the normals against the view (strength 250 or 200), or the 45
// degree variant.
void CalcReflection(int32_t material, float strength);
void CalcReflection45(int32_t material);
// Sky-model coordinates of kind `kind` with the alpha (0..255).
void CalcSkyMapping(Model* model, int32_t kind, float alpha);
void CalcSkyMappingGrad(Model* model, int32_t kind, float alpha);
