// The shader command-list runtime's shared render context: what a run leaves for the
// drawers (colour source, model alpha, texture and mapping marks, depth cut-off), the flags
// the rain pass and the transform code set, and the vertex-shader constant block. The
// public side (run mode, times, model scale, the object context): render/shader_commands.h.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "render/shader_commands.h"

// Which vertex colours the processor drawers use for a list's faces.
enum : int32_t {
    kColourSourceRun = 0,        // the run colour
    kColourSourceLightmap = 1,   // the light-map and light colours
    kColourSourceReflection = 2, // the greys of "calc_reflection" and "calc_reflection2"
    kColourSourceReflection45 = 3,
};

struct ShaderCommandsRecord {
    int useViewRotation = 0;      // was UseViewRotation: draw models with the current view rotation
    int vertexConstantCount = 0;  // was VsConstantCount: float4 vertex-shader constants filled
    float colourScale = 1.0f;     // was ColourScale: factor on colour operands
    int32_t colourSource = kColourSourceLightmap;  // was ColourSource; 1 at each run
    uint32_t modelAlpha = 0xFF000000u;  // was ModelAlpha: alpha of model colours in bits 24-31
    int32_t textureBound = 0;  // was TextureBound: the last texture command bound a texture
    int32_t uvModified = 0;    // was UvModified: a mapping command wrote texture coordinates
    float depthCutoff = 0.0f;  // was DepthCutoff: the negated "max_z" distance, 0 none
    int32_t keepStates = 0;    // was KeepStates: a finished list leaves the blend states alone
    int32_t viewRotationSet = 0;  // was ViewRotationSet: ViewRotation already holds the object's
};
extern ShaderCommandsRecord ShaderCommands;

// The area a "call" line's failed lookup belongs to: a line whose procedure is missing keeps
// the negated serial, so it is looked up (and reported) once per area, not on every run. The
// area load advances it (ResetSceneState); always 1 or more.
extern int32_t ShaderLookupSerial;

// Flag of a command-list record: its effect table holds the six default effects.
constexpr uint32_t kShaderDefaultEffects = 0x1000;

// The block of float4 constants handed to the effect of the next hardware-path draw.
constexpr int kVsConstantCapacity = 256;
extern float VsConstants[kVsConstantCapacity][4];

// Shared vertex-shader vegetation sway, set by the decoration drawing around one model:
// the amount and the signs (+1 or -1) of its x and z.
struct VegetationSwayRecord {
    float amount = 0.0f;
    float xSign = 1.0f;
    float zSign = 1.0f;
};
extern VegetationSwayRecord VegetationSway;

// Constants 0-11 for a model drawn with its own effect (colour ARGB); the count becomes 12.
void SetTransformShaderConstants(uint32_t colour);
// Appends the world-view-projection and inverse-transpose world-view matrices, then the
// light slots.
void SetDefaultEffectConstants();
// Appends two constants per light slot of the light variant chosen for the mesh.
void SetLightShaderConstants();

// The colours a list draws models with from its run colour (0..255 channels): red in bits
// 16-23 for models, red in bits 0-7 for the sky box and the sun; both plus the model alpha.
uint32_t ShaderModelColour(float r, float g, float b);
uint32_t ShaderSkyColour(float r, float g, float b);
