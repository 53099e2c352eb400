// The interface between the engine and an audio driver library ("mirrane.so", "brisola.so").
//
// A driver exports the fourteen functions below under these exact C names. The engine loads
// the library at run time, binds thirteen of them by name (not Audio_GetFreeChannels),
// refuses a driver whose Audio_GetVersion is not kAudioDriverVersion, and calls
// Audio_InitSystem once. Every call comes from the engine's main thread, one at a time; a
// driver's own thread reads the records handed over by pointer.
//
// Records passed by pointer (Sample, SoundFileImage) belong to the engine and stay valid while
// the area that loaded them is loaded; the engine calls Audio_Stop before it frees them.
// A driver must forget everything it keeps keyed by a sample's data pointer (cached buffers,
// voices) on Audio_Stop and Audio_Shutdown: freed addresses are reused by later loads.
//
// This header is shared by the engine and the drivers; it depends on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kAudioDriverVersion = 11;

// A whole compressed music file held in memory; handed to Audio_SetMusic as the music.
// The drivers never look inside: they pass its address to the music decoder.
struct SoundFileImage {
    uint32_t size = 0;      // bytes in the file
    uint32_t position = 0;  // read position of the consumer; 0 after loading
    uint8_t* bytes = nullptr;
};

// One sound. A record is empty (data null, which a driver plays as nothing) or holds 16-bit
// signed mono PCM, or, with compressed 1, a SoundFileImage streamed as music (which a driver
// handed it as a voice plays as nothing). The data pointer
// is the sound's identity: a playing voice is found again by its key and data pointer.
struct Sample {
    uint32_t size = 0;        // PCM bytes, or the file length in the compressed form
    int32_t playLength = 0;   // loopEnd - loopStart; 0 in the compressed form
    int32_t loopStart = 0;    // byte offset of the loop start; 0: the sound does not loop
    int32_t loopEnd = 0;      // byte offset of the loop end; size when it does not loop
    void* data = nullptr;     // PCM bytes, or a SoundFileImage when compressed is 1
    uint32_t compressed = 0;
    uint32_t sampleRate = 0;  // 44100 plays at 44100 Hz; the drivers treat others as 22050
};
static_assert(offsetof(Sample, loopEnd) == 12 && offsetof(Sample, data) == 16);
static_assert(offsetof(Sample, compressed) == 24 && offsetof(Sample, sampleRate) == 28);
static_assert(sizeof(Sample) == 32);

// The message callback handed to Audio_InitSystem: a text and a 32-bit ARGB colour. The
// drivers keep it and never call it.
using AudioMessageFn = void (*)(const char* text, uint32_t argb);

// The exports as function types, in the engine's binding order, then the two it does not call
// through the binding (Audio_GetFreeChannels is exported but never bound).
extern "C" {
// window: the platform window (may be null); reverb: 1 when "audio_reverb" is on.
// Returns 0 on failure; the engine then shuts the driver down and runs silent.
using AudioInitSystemFn = uint8_t (*)(void* window, uint8_t reverb, AudioMessageFn message);
// music: null stops the music; the image already playing changes nothing. volume 0..255.
using AudioSetMusicFn = void (*)(const SoundFileImage* music, int32_t volume);
using AudioStopMusicFn = void (*)();
// Restores a lost output after the window was activated again; the engine ignores the result.
using AudioRestoreFn = int32_t (*)();
// Closes both music streams and stops every voice.
using AudioStopFn = void (*)();
// Stops and frees everything of the driver; the last call before the library is freed.
using AudioShutdownFn = void (*)();
// The listener: position (world units), yaw and pitch (radians), hearing distance (world
// units), master volume 0..255.
using AudioSetCameraPosFn = void (*)(float x, float y, float z, float yaw, float pitch,
                                     float hearingDistance, int32_t masterVolume);
// The ambient sound: byte size, PCM data (or null), volume 0..255.
using AudioSetAmbientFn = void (*)(uint32_t size, const void* data, int32_t volume);
// Starts a voice, or refreshes a looping one already playing with the same key and data.
// volume 0..255, held to that range by both drivers (HeldVoiceVolume); room: the reverb environment of the voice's place; minDistance 0 means
// 512.0, maxDistance 0 the last hearing distance; occluded 1 when a wall lies between.
using AddVoice3dvFn = void (*)(const Sample* sample, float x, float y, float z, int32_t volume,
                               int32_t key, int32_t room, float minDistance, float maxDistance,
                               int32_t occluded);
// The one volume rule of both drivers: a voice's volume outside 0..255 (scripts pass any
// number) plays as the nearest end, never inverted or louder than 255.
constexpr int32_t HeldVoiceVolume(int32_t volume) { return volume < 0 ? 0 : volume > 255 ? 255 : volume; }
// Stops the first active voice with this key and the sample's data pointer.
using StopVoiceFn = void (*)(const Sample* sample, int32_t key);
using AudioGetVersionFn = int32_t (*)();
// Two reverb environments and the mix between them, -1..1.
using AudioSetEnvironmentFn = void (*)(int32_t environmentA, int32_t environmentB, float mix);
// Extra environment data by kind (1000: the reverb pan vector for the next environment).
using AudioSetExtDataFn = void (*)(int32_t kind, float a, float b, float c);
// The number of active voices.
using AudioGetFreeChannelsFn = int32_t (*)();

// What a driver library defines.
uint8_t Audio_InitSystem(void* window, uint8_t reverb, AudioMessageFn message);
void Audio_SetMusic(const SoundFileImage* music, int32_t volume);
void Audio_StopMusic();
int32_t Audio_Restore();
void Audio_Stop();
void Audio_Shutdown();
void Audio_SetCameraPos(float x, float y, float z, float yaw, float pitch,
                        float hearingDistance, int32_t masterVolume);
void Audio_SetAmbient(uint32_t size, const void* data, int32_t volume);
void AddVoice3dv(const Sample* sample, float x, float y, float z, int32_t volume, int32_t key,
                 int32_t room, float minDistance, float maxDistance, int32_t occluded);
void StopVoice(const Sample* sample, int32_t key);
int32_t Audio_GetVersion();
void Audio_SetEnvironment(int32_t environmentA, int32_t environmentB, float mix);
void Audio_SetExtData(int32_t kind, float a, float b, float c);
int32_t Audio_GetFreeChannels();
}
