#include "render/frame_services.h"

// The device arrives with the renderer work; until then a frame draws nothing.
EffectWrapper* FloraEffect = nullptr;
float SceneRenderSeconds = 0.0f;
int32_t UploadTexTime = 0;
int32_t UploadTexCount = 0;

void PreInitRenderer() {}
void StartRenderer() {}
void Shutdown3DHardware() {}
EffectWrapper* LoadEffect(const char*) { return nullptr; }
void RenderScene() {}
void UpdateMovingGroups() {}
void d3dBegin2D() {}
void d3dEnd2D() {}
void DrawScreenOverlay() {}
void PresentFrame() {}
void ResetFrameStatistics() {}
