#include "render/frame_services.h"

// The scene passes arrive with their renderer work; until then a frame draws the 2D layer
// over the cleared picture.
float SceneRenderSeconds = 0.0f;

void RenderScene() {}
void UpdateMovingGroups() {}
