#include "render/frame_services.h"

// The scene passes and the 2D layer arrive with their renderer work; until then a frame
// clears and presents only.
float SceneRenderSeconds = 0.0f;
int32_t UploadTexTime = 0;
int32_t UploadTexCount = 0;

void RenderScene() {}
void UpdateMovingGroups() {}
void DrawScreenOverlay() {}
void ResetFrameStatistics() {}
