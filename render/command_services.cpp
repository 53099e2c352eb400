/*
 * Empty bodies for the console's shot and loading-screen calls.
 */
#include "render/command_services.h"

void TakeScreenshot(const char*) {}
void TakeDepthShot(const char*) {}
void SaveStereoShot(const char*) {}
void DrawLoadingScreen() {}
