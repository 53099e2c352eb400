// The device operations other subsystems call directly: 2D mode around the frame's flat
// layer, and the depth-write and alpha-test states the script built-ins set (the device
// record and every other operation: render/device_state_local.h). Main thread only.
#pragma once

#include <cstdint>

void d3dBegin2D();
void d3dEnd2D();
void d3dSetZWrite(bool on);
void d3dSetAlphaRef(uint32_t value);
