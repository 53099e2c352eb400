// The flat layers over the 3D scene beside the frame's overlay (render/screen_overlay.h):
// the bars and "render_post_objects" right after the scene, and the step times and counts
// the statistics column shows. Main thread only.
#pragma once

#include <cstdint>

#include "render/screen_overlay.h"

// Seconds each engine step took in the current frame; the steps write their own entry and
// ResetFrameStatistics zeroes them every frame.
enum FrameStep : int {
    kStepProcessing, kStepAi, kStepAiTrace, kStepAiCollision, kStepSectorTrace, kStepActions,
    kStepGameActions, kStepGfx, kStepSectorLights, kStepPhysics, kStepRender, kStepGfxRender,
    kStepCharacterRender, kStepShadowRender, kStepFurRender, kStepSectorRender, kStepModelRender,
    kFrameStepCount
};
extern float FrameStepSeconds[kFrameStepCount];

// Per-frame counts the statistics column shows, written by the modules that own them.
struct OverlayCountRecord {
    int32_t batchFlushes;      // immediate-batch draws this frame
    int32_t volumeDp, volumeDf;  // stencil volumes drawn by depth pass / depth fail
    int32_t gfxObjects, serverGfxObjects, dynamicLights;
    int32_t bodiesStepped, bodies;
    int32_t drawnSectors, charactersDrawn, modelsDrawn, furDrawn, flares;
    int32_t vertexUploads, indexUploads;
};
extern OverlayCountRecord OverlayCounts;

// Frame-rate averages over 0.1 s and the step percentages taken on the 0.2 s tick.
struct OverlayStatsRecord {
    int32_t frames;
    float sumRate, sumDt, elapsed;
    float fps, secondsPerFrame;
    float percent[kFrameStepCount];
    float percentDt;  // the dt the percentages were taken with
};
extern OverlayStatsRecord OverlayStats;

// The scene's last step: throw-charge and progress bars, then "render_post_objects".
void DrawOverlayBars();
// A bar in the 1024 x 768 virtual screen over a translucent background; `fraction` is not
// limited.
void DrawScreenBar(float x, float y, float width, float height, float fraction, uint32_t colour);
// The statistics column alone (with d.showstats); the averager runs only while it is drawn.
void DrawStatistics();
// The scene's hook after the water pass; does nothing.
void SceneHook();
