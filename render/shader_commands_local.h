// The shader command-list runtime's flags that the transform code reads and resets. Not
// built yet: the placeholders in render/pending.cpp stay 0. Main thread only.
#pragma once

struct ShaderCommandsRecord {
    int useViewRotation = 0;      // was UseViewRotation: draw models with the current view rotation
    int vertexConstantCount = 0;  // was VertexConstantCount: float4 vertex-shader constants filled for the draw
};
extern ShaderCommandsRecord ShaderCommands;
