// Sound output: one device with its mixing context, and streaming sources on it that play
// blocks of 16-bit PCM queued in order (the music streams of the decoder, the software
// mixer's ring).
//
// A device is the system's default output, or in tests a loopback device that renders into
// memory only when asked, so a test hears exactly what was played, sample for sample.
// With no sound card no device opens and the audio drivers run silent.
//
// Not thread-safe: the audio drivers call this layer under their one lock, from the main
// thread or their own thread. A stream belongs to one device; closing the device makes its
// remaining streams silent (every call on them does nothing) until they are closed.
#pragma once

#include <cstdint>

namespace platform {

struct SoundDevice;
struct SoundStream;

// The default output device; null when there is none.
SoundDevice* OpenSoundDevice();
// A device that renders 16-bit interleaved stereo at `rate` Hz into memory on
// RenderSoundDevice, with no limiter or spatial filter on the way; null when the system's
// OpenAL lacks loopback rendering or refuses the rate.
SoundDevice* OpenLoopbackSoundDevice(uint32_t rate);
// Null does nothing.
void CloseSoundDevice(SoundDevice* device);
// Loopback devices only: mixes the next `frames` stereo frames into `out` (2 x frames
// samples). False for a device that is not a loopback device.
bool RenderSoundDevice(SoundDevice* device, int16_t* out, uint32_t frames);
// Scales everything the device plays (linear, 0 silent, 1 unchanged).
void SetSoundMasterGain(SoundDevice* device, float gain);

// A stream has kSoundStreamBlocks blocks: each queued block plays once, in order.
constexpr int kSoundStreamBlocks = 4;

// A stopped stream of `channels` (1 or 2) at `rate` Hz on `device`; null when the device is
// null or closed, or the format is refused.
SoundStream* OpenSoundStream(SoundDevice* device, uint32_t rate, int channels);
// Stops and frees the stream; null does nothing.
void CloseSoundStream(SoundStream* stream);
// Blocks that may be queued now (those played out are taken back first).
int FreeSoundStreamBlocks(SoundStream* stream);
// Queues `frames` frames (interleaved for stereo) as the next block. False when no block
// is free or frames is 0.
bool QueueSoundStream(SoundStream* stream, const int16_t* samples, uint32_t frames);
// Starts the stream, or starts it again after it ran out of queued blocks; a stream that is
// playing, or has nothing queued, is left as it is.
void PlaySoundStream(SoundStream* stream);
// Stops the stream and drops every queued block.
void StopSoundStream(SoundStream* stream);
// Linear gain of this stream (0 silent, 1 unchanged).
void SetSoundStreamGain(SoundStream* stream, float gain);

} // namespace platform
