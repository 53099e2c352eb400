// Services the renderer's device code calls that belong to modules not built yet. Each
// has the least behaviour its callers need; the owning module replaces it.
#pragma once

#include <cstdint>

// Hardware-path upload of every loaded sector at renderer start (TNL upload module):
// nothing while no world loader exists.
void UploadSectorsAtStart();
// Clears the default-effect flag and bound effects of every shader record (scripting).
void ForgetShaderEffects();

// Flags of later drawing modules that the transform code resets.
extern int UseViewRotation;     // shader command lists: draw models with ViewRotation
extern int StencilShadowPass;   // stencil shadows: the shadow pass is running
extern int VertexConstantCount; // shader command lists: constants uploaded for the draw
