// Per-vertex lighting and vertex transforms of the processor model path: the sun colour of a
// model being drawn, the dynamic point lights on top of it and the transforms the shadow
// volumes and the scripts ask for. Colours are three bytes (blue in bits 0-7), alpha 0, every
// channel held within 0..196. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/vertex_lighting.h"

struct Model;

constexpr int32_t kVertexLightCeiling = 196;
constexpr int kMaxModelLights = 5;

// First light table = the sun-lit colour of each vertex from NormalBuffer.
void CalcSunVertexColours(Model& model, uint32_t colour);
// Adds the dynamic lights that reach the model at camera-space `position` to its first light
// table (at most five, in list order); the amounts of each light come from the light table.
void LightModelDynamic(Model& model, const Vec3& position);
// The same over a caller's list: `amounts[i]` the three colour amounts (bytes 2, 1, 0) of
// light i, whose position is in world space.
struct DynamicLight;
void LightModelDynamicWith(Model& model, const Vec3& position, const DynamicLight* lights, int32_t count,
                           const float (*amounts)[3]);
// Working vertices into camera space for a model standing at world (x, y, z).
void TransformToCameraSpace(Model* model, float x, float y, float z);
// Working vertex = point + (vertex - point) scaled per axis.
void ScaleModelAboutPoint(Model& model, const Vec3& point, float sx, float sy, float sz);
// Moves every camera-space vertex of `model` (ViewVertexBuffer) by factor x vectors[i].
void AddVectorField(const Model& model, const Vec3* vectors, float factor);
// Adds a per-channel amount to a packed colour, each channel held within 0..ceiling.
uint32_t AddChannelsSaturated(uint32_t colour, const int32_t add[3], int32_t ceiling);
