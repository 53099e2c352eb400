// The audio front end: the driver library chosen by "audio_driver", its bound exports, and
// the calls through which the engine plays voices and sets the listener, the environment and
// the music.
//
// Main thread only. While no driver is bound every call here does nothing, so the engine runs
// silent without a driver, with a driver that failed to start, or after "audio_restart" with
// "audio_driver" 0.
#pragma once

#include <cstdint>

#include "audio/audio_script.h"
#include "audio/driver.h"

// One record for the run: the library handle and one pointer per bound export, all null while
// no driver is loaded.
struct AudioDriverBinding {
    void* library = nullptr;
    AudioInitSystemFn initSystem = nullptr;
    AudioSetMusicFn setMusic = nullptr;
    AudioStopMusicFn stopMusic = nullptr;
    AudioRestoreFn restore = nullptr;
    AudioStopFn stop = nullptr;
    AudioShutdownFn shutdown = nullptr;
    AudioSetCameraPosFn setCameraPos = nullptr;
    AudioSetAmbientFn setAmbient = nullptr;
    AddVoice3dvFn addVoice3dv = nullptr;
    StopVoiceFn stopVoice = nullptr;
    AudioGetVersionFn getVersion = nullptr;
    AudioSetEnvironmentFn setEnvironment = nullptr;
    AudioSetExtDataFn setExtData = nullptr;
    // Optional, bound when the driver has it: "Mirrane_Capture", which renders the output
    // into a WAV file instead of playing it ("s.capture").
    void (*capture)(const char* fileName) = nullptr;
};
extern AudioDriverBinding AudioDriver;

// Unloads any driver, then loads and starts driver `driver` for `window`: 1 "mirrane.dll",
// 2 "brisola.dll", any other number none. A library that cannot be loaded, a missing export
// and a wrong version halt the program; a driver whose initialisation fails is unloaded and
// the engine runs silent.
void LoadAudioDriver(void* window, int32_t driver);
// The same for a named library; `loadFailure` is the halt text when it cannot be loaded.
void LoadAudioDriverLibrary(void* window, const char* libraryName, const char* loadFailure);
// Shuts the driver down (when bound) and frees the library; clears every pointer.
void UnloadAudioDriver();

// Wrappers: each calls the bound export with the same arguments, or does nothing.
void AudioStop();
void AudioRestore();
void AudioSetEnvironment(int32_t environmentA, int32_t environmentB, float mix);
void AudioSetAmbient(uint32_t size, const void* data, int32_t volume);
void AudioSetMusic(const SoundFileImage* music, int32_t volume);
void AudioStopVoice(const Sample* sample, int32_t key);
void AudioSetExtData(int32_t kind, float a, float b, float c);
void AudioSetCameraPos(float x, float y, float z, float yaw, float pitch, float hearingDistance,
                       int32_t masterVolume);

// The one way voices start. Positions in world units; a position within 1.0 of the origin is
// unpositioned (played without position). Voices beyond "r.view" x 512 from the camera, or
// beyond the maximum distance (a value below 1.0 is a fraction of that range, 0 no limit),
// are dropped. With `trace` set the caller's room is kept and the voice is occluded when the
// sectors block the line to the camera; otherwise the room is the environment of the sound
// zone under the position.
void PlayVoice3D(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
                 float minDistance, float maxDistance, int32_t trace, int32_t room);
// PlayVoice3D for callers outside the engine core (the game library, script built-ins).
void AddVoice(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
              float minDistance, float maxDistance, int32_t trace, int32_t room);
// Plays the sample without position, at the listener.
void PlayVoiceAtCamera(const Sample* sample, int32_t volume);
// A character's voice: the local player's own (`character` equal to `localCharacter`, which
// the caller knows from its player records) plays at the listener, any other character's at
// its position (x, y, z); distances, trace and room 0. Nothing calls it yet.
void PlayCharacterVoice(int32_t character, int32_t localCharacter, const Sample* sample, float x,
                        float y, float z, int32_t volume, int32_t key);

// "s.capture": the name of a WAV file in the working folder that the software mixer writes
// what it mixes into, music included, instead of playing it; empty (the default) for none.
// The name a driver starts with decides whether it captures at all; while it captures, a new
// name starts a new file at once and an empty one stops writing. Drivers without a capture
// ignore it (the program logs so at their start).
constexpr int kAudioCaptureNameSize = 64;
extern char AudioCaptureName[kAudioCaptureNameSize];
void SetAudioCapture(const char* fileName);

// "audio_restart": the driver "audio_driver" names, for the main window, loaded again.
void RestartAudioDriver();

// Script lines: plays the current sound (the one the last "wav" lookup found) at the camera
// with volume 0..255; nothing when the lookup found none.
void PlayCurrentSoundAtCamera(int32_t volume);
// The script lines' and built-in's way to the driver's extra-data call.
void SetScriptAudioExtData(int32_t kind, float a, float b, float c);
