// The device's own objects and the steps of bringing it up (the life cycle the other
// subsystems drive: render/device_lifecycle.h).
#pragma once

#include "platform/gfx/device.h"
#include "render/device_lifecycle.h"

extern platform::gfx::Texture* RenderTargetTexture;  // 512 x 512 A8R8G8B8 target, or null
extern platform::gfx::Surface* RenderTargetSurface;  // its level 0
extern platform::gfx::VertexDeclaration* MeshDeclaration;
extern char DeviceFailText[256];
extern int EffectSwitchCount;  // effect switches drawn in the frame

// Creates the device, falling back to 16-bit colour without stencil and then to 640 x 480;
// ends the program when nothing works. Returns 0.
int Create3DHardware();
void SetDefaultDeviceState();
// Alpha test and blending on (texels with alpha 0 are dropped) or both off, as r.alphablend
// says; the default states and every camera setup apply it.
void SetAlphaStates();
