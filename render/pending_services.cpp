#include "render/pending_services.h"


CameraViewRecord CameraView = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
int CameraUnderWater = 0;
uint32_t UnderWaterFogColor = 0xFF204060;
