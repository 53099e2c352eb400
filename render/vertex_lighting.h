// Vertex lighting of models, what other folders call of it (the dynamic lights on a drawn
// model and the transforms: render/vertex_lighting_local.h). Main thread only.
#pragma once

struct Model;

// Lights a decoration model once with the sun and the terrain light (the area load, for
// every world model without flag 0x40).
void LightModelStatic(Model& model);
