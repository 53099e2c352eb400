#include "render/frame_services.h"

// The scene passes arrive with their renderer work; until then a frame draws the 2D layer
// over the cleared picture.
float SceneRenderSeconds = 0.0f;
int32_t UploadTexTime = 0;
int32_t UploadTexCount = 0;

void RenderScene() {}
void UpdateMovingGroups() {}
