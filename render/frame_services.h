// What the frame and start-up call of the renderer beyond its device: the scene and the
// frame statistics (the 2D overlay: render/screen_overlay.h).
#pragma once

#include <cstdint>

#include "render/screen_overlay.h"

// Seconds the last 3D scene took; shown by the statistics overlay.
extern float SceneRenderSeconds;

void RenderScene();
void UpdateMovingGroups();
