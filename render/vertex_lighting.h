// Vertex lighting of models. Not built yet: the placeholder in render/pending.cpp lights
// nothing. Main thread only.
#pragma once

struct Model;

// Lights a decoration model once with the sun and the terrain light (the area load, for
// every world model without flag 0x40).
void LightModelStatic(Model& model);
