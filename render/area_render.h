// What the area load and release ask of the renderer. Until the renderer work fills them
// each does the least. Main thread only.
#pragma once

struct Model;

// Draws the loading screen once more and presents it, so its progress dots advance (the
// load phases call it between them).
void PresentLoadingScreen();
// Lights a decoration model once with the sun and the terrain light.
void LightModelStatic(Model& model);
// Releases every device texture of the texture table and all vertex and index buffers.
void ReleaseDeviceResources();
// The game reset: the two renderer caches and the ambient particle state.
void ClearRenderCaches();
