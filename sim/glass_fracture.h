// Glass panes breaking into particles when an explosion reaches them. Main thread only.
#pragma once

#include <cstdint>

// Breaks pane `face` of sector `sector` around the group centre (x, y, z) from the explosion
// at (ex, ey, ez) with `power` (the glass game event). The caller has checked the sector; a
// face outside the sector is ignored. Nothing breaks until the glass work arrives.
void SpawnGlassParticles(float x, float y, float z, float ex, float ey, float ez, float power, int32_t sector,
                         int32_t face);
