// The capture and the file behind the screenshots (render/screenshots.h). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/screenshots.h"

constexpr int kShotPrefixMax = 15;

// Copies the back buffer into Screenshots.screenshotBuffer (the device record's size). False, with the
// buffer untouched, when there is no device or the back buffer cannot be read.
bool CaptureBackBuffer();
// Depth cannot be read back: false, nothing written into the buffer.
bool CaptureDepthBuffer();

// The BMP file for a bottom-up 0x00RRGGBB picture; with `ramp` each byte becomes the high
// byte of its ramp entry.
std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, uint32_t width, uint32_t height, const uint16_t* ramp);
