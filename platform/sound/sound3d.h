// Positioned voices, the listener and two reverb effects on a sound device (the hardware 3D
// driver's output).
//
// A voice holds its own copy of 16-bit mono PCM and plays it once from the start; distance
// attenuation is inverse-clamped (full level inside the min distance, held beyond the max).
// Every voice sends to both reverb slots. Same threading rule as sound.h; voices must be
// destroyed before their device is closed.
#pragma once

#include <cstdint>

namespace platform {

struct SoundDevice;
struct SoundVoice;

// Mono sources the device granted (the voice budget). The device has one pool of sources for
// every use: each plays a whole buffer or a queue of blocks alike.
int SoundDeviceMonoSources(SoundDevice* device);

// The sample rates a voice's data may have; the device resamples each to its output.
constexpr uint32_t kSoundVoiceMinRate = 1;
constexpr uint32_t kSoundVoiceMaxRate = 192000;

// Null when the device is null or refuses the buffer (empty data, no free source, a rate
// outside kSoundVoiceMinRate..kSoundVoiceMaxRate).
SoundVoice* CreateSoundVoice(SoundDevice* device, const int16_t* pcm, uint32_t bytes, uint32_t rate);
// Stops and frees the voice; null does nothing.
void DestroySoundVoice(SoundVoice* voice);
// False when the device refuses the values (negative, or max below min); the old ones stay.
bool SetSoundVoiceDistances(SoundVoice* voice, float minDistance, float maxDistance);
bool SetSoundVoicePosition(SoundVoice* voice, float x, float y, float z);
bool GetSoundVoicePosition(SoundVoice* voice, float out[3]);
bool SetSoundVoiceGain(SoundVoice* voice, float gain);
// Plays once from the start of the data.
bool PlaySoundVoice(SoundVoice* voice);
void StopSoundVoice(SoundVoice* voice);
bool SoundVoicePlaying(SoundVoice* voice, bool& playing);
// The play cursor in bytes of the voice's data.
bool GetSoundVoiceCursor(SoundVoice* voice, uint32_t& bytes);
bool SetSoundVoiceCursor(SoundVoice* voice, uint32_t bytes);

// The listener: position, facing and up vectors (right-handed), and world units per metre
// as metres per unit.
bool SetSoundListener(SoundDevice* device, const float position[3], const float front[3], const float up[3]);
void SetSoundUnitScale(SoundDevice* device, float metersPerUnit);

// ---- reverb ---------------------------------------------------------------------------------

constexpr int kSoundReverbSlots = 2;

// One reverb in the units the effect takes: gains linear, times in seconds, references in Hz.
struct SoundReverb {
    float density = 1, diffusion = 1;
    float gain = 0.32f, gainHF = 0.89f, gainLF = 1;
    float decayTime = 1.49f, decayHFRatio = 0.83f, decayLFRatio = 1;
    float reflectionsGain = 0.05f, reflectionsDelay = 0.007f, reflectionsPan[3] = {};
    float lateReverbGain = 1.26f, lateReverbDelay = 0.011f, lateReverbPan[3] = {};
    float echoTime = 0.25f, echoDepth = 0, modulationTime = 0.25f, modulationDepth = 0;
    float airAbsorptionGainHF = 0.994f, hfReference = 5000, lfReference = 250, roomRolloffFactor = 0;
    bool decayHFLimit = true;
};

// True when the device runs reverb effects (creates both slots on first use).
bool SoundReverbAvailable(SoundDevice* device);
bool SetSoundReverb(SoundDevice* device, int slot, const SoundReverb& reverb);
bool SetSoundReverbGain(SoundDevice* device, int slot, float gain);
bool SetSoundReverbPan(SoundDevice* device, int slot, const float pan[3]);
// Sends the voice to both reverb slots at full level, with `sendGain`/`sendGainHF` as a
// low-pass on the sends.
bool RouteSoundVoice(SoundVoice* voice, float sendGain, float sendGainHF);
// A low-pass on the voice's direct path.
bool SetSoundVoiceLowpass(SoundVoice* voice, float gain, float gainHF);

} // namespace platform
