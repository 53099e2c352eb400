// Effect objects, rain and flares, drawn in two passes of the scene. Main thread only.
#pragma once

#include <cstdint>

// The object's lifetime (ms) as the wave lines read it, set before its draw hook runs.
extern float WaveLifetime;

// Pass 0 before the water: the objects without flag bit 0, the rain and the flares; pass 1
// after the deferred sector effects: the objects with flag bit 0.
void DrawFlaresAndRain(int32_t pass);
// One thin camera-space triangle into the open indexed batch: its tip at `apex` and its base
// of half width `w` at `base`. Binds, opens and flushes nothing.
void DrawBillboard(float x0, float y0, float z0, float x1, float y1, float z1, float w, uint32_t colour);
