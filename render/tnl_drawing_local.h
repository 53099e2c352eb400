// What the scene calls of the hardware-path sector drawing. Not built yet: the placeholder
// in render/pending.cpp draws nothing. Main thread only.
#pragma once

#include <cstdint>

// A sector piece through its buffers; `deferred` 1 for the materials of the deferred pass.
void DrawSectorTNL(int32_t sector, int32_t deferred);
