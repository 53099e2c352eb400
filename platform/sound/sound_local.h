// The OpenAL objects behind SoundDevice and SoundStream, shared by the stream and the 3D
// voice halves of the sound layer.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

#include "platform/sound/sound.h"

namespace platform {

constexpr ALCint kWantedMonoSources = 64;
constexpr ALCint kReverbSends = 2;

struct SoundDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;  // set for a loopback device only
    std::vector<SoundStream*> streams;
    // Reverb: two auxiliary slots with an effect each; 0 until first asked for, or when the
    // device offers no effects.
    bool effectsTried = false;
    ALuint slots[2] = {};
    ALuint effects[2] = {};
};

struct SoundStream {
    SoundDevice* device = nullptr;  // null once the device was closed under it
    ALuint source = 0;
    ALuint blocks[kSoundStreamBlocks] = {};
    ALuint freeBlocks[kSoundStreamBlocks] = {};
    int freeCount = 0;
    ALenum format = AL_FORMAT_MONO16;
    ALsizei rate = 0;
    int channels = 1;
};

// Contexts are current process-wide; several devices (a test's loopback beside the real
// one) take turns.
inline bool Use(const SoundDevice* device) {
    if (!device || !device->context) return false;
    if (alcGetCurrentContext() != device->context) return alcMakeContextCurrent(device->context) == ALC_TRUE;
    return true;
}

// Frees the reverb slots and effects while the device's context still exists.
void ReleaseDeviceEffects(SoundDevice* device);

} // namespace platform
