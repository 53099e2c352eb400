// Screen captures written as 24-bit BMP files into the working folder: the back buffer
// through the display's gamma ramp, the depth shot (the back buffer's depth as grey,
// depth x 255, without the ramp), and the red/cyan stereo pair. A file
// name never replaces an earlier file: the counter moves past names that exist.
// Main thread only.
#pragma once

#include <cstdint>

// Each writes one file "<prefix>NNNN.BMP" and returns true, or prints "Screenshot failed"
// and leaves no file. A prefix must be 1..15 letters, digits, '_' or '-'.
bool TakeScreenshot(const char* prefix);
bool TakeDepthShot(const char* prefix);
// Two renders with the camera moved `argument` units (2.0 without one) to each side;
// red from the first, green and blue from the second; "stereoNNNN.BMP".
bool SaveStereoShot(const char* argument);

struct ScreenshotsRecord {
    // was PendingScreenshot: "screenshot" and "shot" ask for a shot of the finished frame;
    // the frame takes it after the overlay and before the present, so it shows what the
    // screen shows.
    int32_t pendingScreenshot = 0;
    // "depthshot" asks for the depth of the next scene: taken at the end of its 3D passes,
    // before the weapon pass clears the depth (in a frame without a scene, before the overlay).
    int32_t pendingDepthShot = 0;
    // was ScreenshotCounter: incremented before each name is formed, shared by every kind
    // of shot, never reset.
    int32_t screenshotCounter = 0;
    // was ScreenshotBuffer: width x height pixels 0x00RRGGBB, row 0 the bottom of the
    // screen; only during a shot.
    uint32_t* screenshotBuffer = nullptr;
};
extern ScreenshotsRecord Screenshots;
// The frame's end: the screenshot asked for.
void TakePendingScreenshot();
// The depth shot asked for: at the scene's end, before the weapon pass; in a frame without a
// scene, before the overlay (whose flat layer writes depth too).
void TakePendingDepthShot();
// "screenshot", "shot", "depthshot", "savestereo".
void RegisterScreenshotCommands();
