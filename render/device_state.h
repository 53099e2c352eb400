// The device operations other subsystems call directly: 2D mode around the frame's flat
// layer, the depth-write and alpha-test states the script built-ins set, and the depth
// read-back (the device record and every other operation: render/device_state_local.h).
// Main thread only.
#pragma once

#include <cstdint>

void d3dBegin2D();
void d3dEnd2D();
void d3dSetZWrite(bool on);
void d3dSetAlphaRef(uint32_t value);

// Depth read-back of the back buffer: the lock copies the depth as it stands (false with no
// device, a lock already held or a failed copy); a read gives the depth under pixel (x, y),
// row 0 the top, in 16-bit steps (0 near .. 65535 far) and is false, leaving `value` as
// the caller set it, outside the screen or without a lock. The effect-object update reads the
// scene's depth for "r.flares 3".
bool d3dLockDepthBuffer(int any);
bool d3dUnlockDepthBuffer(int any);
bool d3dReadDepth(int x, int y, float* value);
