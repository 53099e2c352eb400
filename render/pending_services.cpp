#include "render/pending_services.h"

#include "core/console_vars.h"
#include "core/log.h"
#include "platform/window.h"

uint16_t GammaRamp[3][256];
int32_t AppliedGamma = 0, AppliedBrightness = 0;
CameraViewRecord CameraView = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
int CameraUnderWater = 0;
uint32_t UnderWaterFogColor = 0xFF204060;
int UseViewRotation = 0;
int StencilShadowPass = 0;
int VertexConstantCount = 0;

void ApplyGamma() {
    for (int i = 0; i < 256; ++i) {
        int64_t v = (int64_t(VideoVars.brightness) << 7) + int64_t(i) * (VideoVars.gamma + 256);
        if (v < 0) v = 0;
        if (v > 65535) v = 65535;
        GammaRamp[0][i] = GammaRamp[1][i] = GammaRamp[2][i] = uint16_t(v);
    }
    platform::SetGammaRamp(GammaRamp[0], GammaRamp[1], GammaRamp[2]);
    AppliedGamma = VideoVars.gamma;
    AppliedBrightness = VideoVars.brightness;
}

void RestoreDesktopGamma() {
    uint16_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i * 256);
    platform::SetGammaRamp(identity, identity, identity);
    printlog("Desktop gamma restored.");
}

void ShowLogos() {}
void UploadSectorsAtStart() {}
void ForgetShaderEffects() {}
