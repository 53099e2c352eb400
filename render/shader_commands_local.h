// The shader command-list runtime's flags that the transform code reads and resets. Not
// built yet: the placeholders in render/pending.cpp stay 0. Main thread only.
#pragma once

extern int UseViewRotation;      // draw models with the current view rotation
extern int VertexConstantCount;  // float4 vertex-shader constants filled for the draw
