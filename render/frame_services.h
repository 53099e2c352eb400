// What the frame, the window and start-up call of the renderer.
#pragma once

#include <cstdint>

struct EffectWrapper;

// Kept once "flora.fx" loaded while "r.tnl" is on.
extern EffectWrapper* FloraEffect;
// Seconds the last 3D scene took; shown by the statistics overlay.
extern float SceneRenderSeconds;
// Texture uploads over the run, logged at shutdown.
extern int32_t UploadTexTime;
extern int32_t UploadTexCount;

void PreInitRenderer();
// (Re)creates the device for the main window, sets default states, uploads the sectors.
void StartRenderer();
// Releases the device and everything on it; safe without a device.
void Shutdown3DHardware();
EffectWrapper* LoadEffect(const char* name);
void RenderScene();
void UpdateMovingGroups();
void d3dBegin2D();
void d3dEnd2D();
void DrawScreenOverlay();
void PresentFrame();
// Zeroes the statistics overlay's per-frame counters.
void ResetFrameStatistics();
