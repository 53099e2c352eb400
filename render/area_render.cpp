/*
 * Minimal renderer hooks for area load and release; only the loading screen and resource release
 * do work.
 */
#include "render/area_render.h"

#include "render/buffer_registry.h"
#include "render/loading_screen.h"
#include "render/texture_table.h"

void PresentLoadingScreen() { DrawLoadingScreen(); }
void LightModelStatic(Model&) {}
void ReleaseDeviceResources() {
    ReleaseTextures();
    ReleaseBuffers();
}
void ClearRenderCaches() {}
