// The processor path of model drawing: the current model's visible faces and its passes,
// as the script built-ins draw them. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

struct Model;

void MarkVisibleModelFaces();
void DrawModelPass0();
// The visible faces with face mask `mask` in `colour`, with per-vertex or per-face texture
// coordinates.
void DrawModelFx(int32_t mask, uint32_t colour, bool perVertex);

// The entity whose procedure the cell sprite pass is running, as the script object "entity"
// sees it; false (nothing read or written) when there is none.
constexpr int kEntityViewSize = 17;
bool GetEntityView(float view[kEntityViewSize]);
bool SetEntityView(const float view[kEntityViewSize]);

// True when the model may be drawn by the hardware path.
bool ModelAllowsTNL(const Model* model);
// A sprite of size (sx, sy) at the camera-space `position` in the colour (0..255 each);
// `screenSpace` 1 places it on the screen instead.
void DrawScreenSprite(const Vec3& position, float sx, float sy, float r, float g, float b, float a,
                      int32_t screenSpace);
