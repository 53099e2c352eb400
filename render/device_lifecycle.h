// Bringing the device up and down, and ending every frame.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"

extern int RendererReady;  // 1 while a device exists and the renderer may draw
extern platform::gfx::Texture* RenderTargetTexture;  // 512 x 512 A8R8G8B8 target, or null
extern platform::gfx::Surface* RenderTargetSurface;  // its level 0
extern platform::gfx::VertexDeclaration* MeshDeclaration;
extern char DeviceFailText[256];
extern int EffectSwitchCount;  // effect switches drawn in the frame

// Starts the renderer when it is not ready: device, default states, first clear.
void StartRenderer();
// Creates the device, falling back to 16-bit colour without stencil and then to 640 x 480;
// ends the program when nothing works. Returns 0.
int Create3DHardware();
// Releases everything device-bound; safe without a device.
void Shutdown3DHardware();
void SetDefaultDeviceState();
// Alpha test and blending on (texels with alpha 0 are dropped) or both off, as r.alphablend
// says; the default states and every camera setup apply it.
void SetAlphaStates();
// Ends the frame: present, then clear and begin the next one.
void PresentFrame();
// Called once at program start; nothing to prepare.
void PreInitRenderer();
