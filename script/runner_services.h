// What script lines need of the resource tables and the audio front end.
//
// The resource lines go to the name-keyed resource tables. The voice and extra-data calls
// are bound to the audio front end when it offers them; until then they do nothing.
#pragma once

#include <cstdint>

// Makes the named model (opcode 4), sound (5), track (6) or path (7) the current one,
// caching its slot in `cachedSlot`.
void SelectScriptResource(uint32_t opcode, const char* name, int32_t* cachedSlot);
// Plays the current sound at the camera with volume 0..255.
void PlayCurrentSoundAtCamera(int32_t volume);
// The driver's extra-data call.
void SetScriptAudioExtData(int32_t kind, float a, float b, float c);
