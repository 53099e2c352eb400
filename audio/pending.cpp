// The audio front end's placeholders: every function here has the least behaviour its callers
// need until the topic named in its marker is built. When that topic's file defines one of
// them, the stub here goes (the link fails while both exist).
#include "audio/audio.h"

// PENDING(audio): the script lines' sound at the camera and the driver's extra data, bound
// to the front end once the drivers offer them.
void PlayCurrentSoundAtCamera(int32_t) {}
void SetScriptAudioExtData(int32_t, float, float, float) {}
