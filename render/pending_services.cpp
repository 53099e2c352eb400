/*
 * Zeroed flags of later drawing modules, and two services that do nothing.
 */
#include "render/pending_services.h"


int UseViewRotation = 0;
int StencilShadowPass = 0;
int VertexConstantCount = 0;

void UploadSectorsAtStart() {}
void ForgetShaderEffects() {}
