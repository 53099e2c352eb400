// Effect objects, rain and flares, drawn in two passes of the scene. Not built yet: the
// placeholder in render/pending.cpp draws nothing. Main thread only.
#pragma once

#include <cstdint>

// Pass 0 before the water, pass 1 after the deferred sector effects.
void DrawFlaresAndRain(int32_t pass);
