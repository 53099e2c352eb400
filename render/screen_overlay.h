// The screen overlay of the frame's 2D pass: HUD messages, the game's own interface
// procedure, the statistics column, the recording notice, the pointer and the console (the
// statistics records and the bars after the scene: render/screen_overlay_local.h).
// Main thread only.
#pragma once

// Seconds the last 3D scene took, measured by the frame around RenderScene; shown by the
// statistics column.
extern float SceneRenderSeconds;

// Inside the frame's 2D pass; nothing while the renderer is not ready.
void DrawScreenOverlay();
// Zeroes the per-frame step times and counts; once per frame by the frame clock.
void ResetFrameStatistics();
