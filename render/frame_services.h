// What the frame and start-up call of the renderer beyond its device: the scene, the 2D
// overlay and the frame statistics.
#pragma once

#include <cstdint>

// Seconds the last 3D scene took; shown by the statistics overlay.
extern float SceneRenderSeconds;
// Texture uploads over the run, logged at shutdown.
extern int32_t UploadTexTime;
extern int32_t UploadTexCount;

void RenderScene();
void UpdateMovingGroups();
void DrawScreenOverlay();
// Zeroes the statistics overlay's per-frame counters.
void ResetFrameStatistics();
