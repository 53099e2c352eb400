// Screen captures written as 24-bit BMP files into the working folder: the back buffer
// through the display's gamma ramp, the depth shot, and the red/cyan stereo pair. A file
// name never replaces an earlier file: the counter moves past names that exist.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Incremented before each name is formed, shared by every kind of shot, never reset.
extern int32_t ScreenshotCounter;
// width x height pixels 0x00RRGGBB, row 0 the bottom of the screen; only during a shot.
extern uint32_t* ScreenshotBuffer;

constexpr int kShotPrefixMax = 15;

// Copies the back buffer into ScreenshotBuffer (the device record's size). False, with the
// buffer untouched, when there is no device or the back buffer cannot be read.
bool CaptureBackBuffer();
// Depth cannot be read back: false, nothing written into the buffer.
bool CaptureDepthBuffer();

// Each writes one file "<prefix>NNNN.BMP" and returns true, or prints "Screenshot failed"
// and leaves no file. A prefix must be 1..15 letters, digits, '_' or '-'.
bool TakeScreenshot(const char* prefix);
bool TakeDepthShot(const char* prefix);
// Two renders with the camera moved `argument` units (2.0 without one) to each side;
// red from the first, green and blue from the second; "stereoNNNN.BMP".
bool SaveStereoShot(const char* argument);

// The BMP file for a bottom-up 0x00RRGGBB picture; with `ramp` each byte becomes the high
// byte of its ramp entry.
std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, uint32_t width, uint32_t height, const uint16_t* ramp);
// "screenshot" and "shot" ask for a shot of the finished frame: the frame takes it after the
// overlay and before the present, so it shows what the screen shows.
extern int32_t PendingScreenshot;
void TakePendingScreenshot();
// "screenshot", "shot", "depthshot", "savestereo".
void RegisterScreenshotCommands();
