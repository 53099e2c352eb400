#include "render/pending_services.h"


CameraViewRecord CameraView = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
int CameraUnderWater = 0;
uint32_t UnderWaterFogColor = 0xFF204060;
int UseViewRotation = 0;
int StencilShadowPass = 0;
int VertexConstantCount = 0;

void UploadSectorsAtStart() {}
