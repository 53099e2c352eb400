// The audio listener that the camera update passes to the driver each network tick.
#pragma once

#include <cstdint>

// When 1 or above, the next listener update uses this ambient number instead of the camera
// sector's ambient ("audio_setambient").
extern int32_t ListenerAmbientOverride;
