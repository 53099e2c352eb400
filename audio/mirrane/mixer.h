// The software mixer of the "mirrane" driver: up to 32 mono voices, with their own distance
// attenuation and stereo panning, mixed in integer arithmetic into blocks of 2048 stereo
// frames at 44100 Hz. 22050 Hz voices are mixed onto every other frame and widened by an
// interpolation pass; voices of any other rate stay silent.
//
// Not thread-safe: the driver calls all of this under its DriverLock.
#pragma once

#include <cstdint>
#include <utility>

#include "audio/driver.h"

constexpr int kMaxMixVoices = 32;
constexpr int kMixBlockFrames = 2048;  // one block: 8192 bytes of 16-bit stereo, 46.4 ms
constexpr int kMixBlockBytes = kMixBlockFrames * 4;
constexpr float kDefaultMinDistance = 512.0f;
constexpr float kDefaultHearingDistance = 10240.0f;
// A looping voice refreshed within this many bytes of its loop end plays its loop again.
constexpr int32_t kLoopContinueWindow = 12288;

struct MixerVoice {
    int32_t active = 0;
    int32_t byteSize = 0;
    int32_t loopStart = 0;   // 0: not looping
    int32_t loopEnd = 0;     // the byte size once the voice runs into its tail
    int32_t position = 0;    // next byte of the data to mix
    int32_t compressed = 0;  // copied, not acted on
    int32_t sampleRate = 0;
    const uint8_t* data = nullptr;  // identity of the voice, with the key
    int32_t x = 0, y = 0, z = 0;
    int32_t volume = 0;
    int32_t previousLeft = -1, previousRight = -1;  // -1: no block mixed yet
    float minDistance = 0.0f, maxDistance = 0.0f;
    int32_t loopContinue = 0;
    int32_t key = 0;
};

// The listener as the gains see it: position truncated toward zero, yaw and its cosine and
// sine, and the hearing distance (the default max distance).
struct MixerListener {
    int32_t x = 0, y = 0, z = 0;
    float yaw = 0.0f, cosYaw = 1.0f, sinYaw = 0.0f;
    float hearingDistance = kDefaultHearingDistance;
};

struct Mixer {
    MixerVoice voices[kMaxMixVoices];
    MixerListener listener;
};

void SetMixerListener(MixerListener& listener, float x, float y, float z, float yaw, float hearingDistance);
void ClearMixerVoices(Mixer& mixer);
int32_t ActiveMixerVoices(const Mixer& mixer);

// Left and right gain of a voice; a gain g adds sample * g / 65536. A voice at x 0 is not
// positional and plays at volume * 180 on both sides.
std::pair<int32_t, int32_t> VoiceGains(const MixerListener& listener, int32_t volume, int32_t x, int32_t y,
                                       int32_t z, float minDistance, float maxDistance);
// The voice whose gains sum lowest (the lower index on ties); 0 when none is below 128000.
int FindQuietestVoice(const Mixer& mixer);

enum class AddVoiceResult : uint8_t { Started, Refreshed, Dropped, Refused };
// Starts a voice for the sample, or refreshes the looping voice already playing it with this
// key. Samples without data, compressed ones (their data is a music image), of zero length or
// with loop points outside their data are refused: the mixer would read outside the sound. When all voices are busy, keys 100..110
// replace the quietest voice and other sounds are dropped.
AddVoiceResult AddMixerVoice(Mixer& mixer, const Sample& sample, float x, float y, float z, int32_t volume,
                             int32_t key, float minDistance, float maxDistance);
// The first active voice with this key and data stops; key 0 or no data stops nothing.
void StopMixerVoice(Mixer& mixer, const Sample& sample, int32_t key);

// Mixes every active voice of 22050 or 44100 Hz into `frames` (kMixBlockFrames interleaved
// stereo frames, all of them written) and advances the voices by one block.
void MixBlock(Mixer& mixer, int16_t* frames);

// The mixing loops: add the n mono samples of `source` onto every `stride`-th frame of
// `frames`, each channel with its gain, saturating. The ramped form steps the gains from
// (p) to (q) over the n samples.
void MixMonoConstant(int16_t* frames, int stride, const uint8_t* source, int32_t n, int32_t left, int32_t right);
void MixMonoRamp(int16_t* frames, int stride, const uint8_t* source, int32_t n, int32_t previousLeft,
                 int32_t previousRight, int32_t left, int32_t right);
// frame + add with the mixer's clipping: above 32767 gives 32767, below -32768 gives -32767.
inline int16_t SaturatingAdd(int16_t frame, int32_t add) {
    const int32_t sum = int32_t(frame) + add;
    return int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32767 : sum);
}
