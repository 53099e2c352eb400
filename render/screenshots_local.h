// The capture and the file behind the screenshots (render/screenshots.h). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/screenshots.h"

constexpr int kShotPrefixMax = 15;

// Copies the back buffer into Screenshots.screenshotBuffer (the device record's size). False, with the
// buffer untouched, when there is no device or the back buffer cannot be read.
bool CaptureBackBuffer();
// Copies the back buffer's depth into Screenshots.screenshotBuffer as grey levels
// (DepthGrey), bottom row first like the colour capture. False, with the buffer untouched,
// when there is no device or the depth cannot be read.
bool CaptureDepthBuffer();
// The grey level of a depth of 0..1: depth x 255 to the nearest step, clamped.
uint32_t DepthGrey(float depth);

// The BMP file for a bottom-up 0x00RRGGBB picture; with `ramp` each byte becomes the high
// byte of its ramp entry.
std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, uint32_t width, uint32_t height, const uint16_t* ramp);
