#include "core/audio.h"

// The engine runs silent until the driver front end is built.
void LoadAudioDriver() {}
void UnloadAudioDriver() {}
void AudioStopAll() {}
void AudioRestore() {}
