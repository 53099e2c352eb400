// The audio front end: the driver library chosen by "audio_driver" and its wrappers.
#pragma once

// Loads the driver "audio_driver" names for the main window; with 0 or an unknown value the
// engine runs silent.
void LoadAudioDriver();
void UnloadAudioDriver();
// Stops every voice and the music.
void AudioStopAll();
// Restores the driver's output after the window was activated again.
void AudioRestore();
