// What the console commands ask of the renderer beyond its device: shots of the back and
// depth buffers and the loading screen. The image writers and the loading screen belong to
// the 2D layer; until it arrives each call does nothing. Main thread only.
#pragma once

// Writes the back buffer as "<prefix><counter>.BMP".
void TakeScreenshot(const char* prefix);
// The same over the depth image.
void TakeDepthShot(const char* prefix);
// The "savestereo" pair writer.
void SaveStereoShot(const char* value);
// Draws the loading screen with the image at LoadingImagePath and presents the frame.
void DrawLoadingScreen();
