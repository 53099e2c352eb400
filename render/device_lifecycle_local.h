// The device's own objects and the steps of bringing it up (the life cycle the other
// subsystems drive: render/device_lifecycle.h).
#pragma once

#include "platform/gfx/device.h"
#include "render/device_lifecycle.h"

struct DeviceObjectsRecord {
    platform::gfx::Texture* renderTargetTexture = nullptr;  // was RenderTargetTexture: 512 x 512 A8R8G8B8, or null
    platform::gfx::Surface* renderTargetSurface = nullptr;  // was RenderTargetSurface: its level 0
    platform::gfx::VertexDeclaration* meshDeclaration = nullptr;  // was MeshDeclaration
    char deviceFailText[256];   // was DeviceFailText
    int effectSwitchCount = 0;  // was EffectSwitchCount: effect switches drawn in the frame
};
extern DeviceObjectsRecord DeviceObjects;

// Creates the device, falling back to 16-bit colour without stencil and then to 640 x 480;
// ends the program when nothing works. Returns 0.
int Create3DHardware();
void SetDefaultDeviceState();
// Alpha test and blending on (texels with alpha 0 are dropped) or both off, as r.alphablend
// says; the default states and every camera setup apply it.
void SetAlphaStates();
