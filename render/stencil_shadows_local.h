// The stencil shadow pass's flag that the transform code resets (the rest:
// render/stencil_shadows.h). Not built yet: render/pending.cpp. Main thread only.
#pragma once

#include "render/stencil_shadows.h"

extern int StencilShadowPass;  // the shadow pass is running
// The shadow volumes of the frame (with r.realshadows).
void DrawStencilShadows();
