// The shader command-list runtime: runs a material's, sky layer's or object's compiled
// command list at draw time (textures, states, colours, mappings, model and sprite draws).
// Callers set ShaderTime, ShaderLocalTime and ShaderDrawContext first. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct ScriptProcedure;

// 0 immediate (processor path), 1 upload (TNL geometry build), 2 draw (TNL group draw).
enum : int32_t { kShaderRunImmediate = 0, kShaderRunUpload = 1, kShaderRunDraw = 2 };

// The object a command list draws for. The three pointers lead into the caller's object
// record; a null lightRefresh means there is no object (sky, sector faces).
struct ShaderDrawContextRecord {
    Vec3 position{};       // relative to the camera, in camera space
    Vec3 angles{};
    Vec3 worldPosition{};  // where the object's light is sampled
    Vec3 velocity{};
    int32_t* lightRefresh = nullptr;
    uint32_t* lightColour = nullptr;
    int32_t* sector = nullptr;
};
extern ShaderDrawContextRecord ShaderDrawContext;

extern int32_t ShaderRunMode;
extern int32_t ShaderTime;       // milliseconds animations use
extern int32_t ShaderLocalTime;  // age of the object whose draw list runs
extern Vec3 ModelScale;          // scales of the next model or sprite drawn

// Runs the record's list for the faces of `material` in the current sector (0 for objects,
// entities, flares and the sky). Does nothing for a null, empty or locked record.
void RunShaderCommands(int32_t material, ScriptProcedure* record);
// Only the vertex-shader parameter lines, appended to the constant block (draw mode).
void RunVertexShaderCommands(int32_t material, ScriptProcedure* record);
// The six default effects into the record's effect table (materials without their own).
void LoadDefaultEffects(ScriptProcedure* record);
// Marks the faces of one material of the current sector for the lit software pass.
void ClassifySectorFaces(float x, float y, float z, int32_t material);
