#include "render/area_render.h"

void PresentLoadingScreen() {}
void LightModelStatic(Model&) {}
void ReleaseDeviceResources() {}
void ClearRenderCaches() {}
