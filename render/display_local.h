// The display's own step of the device shutdown (the screen size and gamma ramp:
// render/display.h). Main thread only.
#pragma once

#include "render/display.h"

// Sets the identity ramp (the desktop's own) and logs "Desktop gamma restored.".
void RestoreDesktopGamma();
