// Stencil shadow volumes, and the flag that keeps posing and drawing on the processor.
// The pass itself: render/stencil_shadows_local.h. Main thread only.
#pragma once

#include <cstdint>

// "render_notnlflag": the renderer's flag that turns hardware transform and lighting off.
void SetNoTnlFlag(int32_t flag);
// The flag's value: not 0 while posing and drawing stay on the processor.
int32_t NoTnlFlag();
// Frees the volume's meshes (some 56 MB, made on the first shadow drawn): the area's release
// gives them back with the rest of the area, and the next shadow makes them again.
void ReleaseShadowVolume();
