#include "platform/sound/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <vector>

#include "platform/sound/sound_local.h"

namespace platform {

namespace {

bool Use(const SoundStream* stream) { return stream && stream->device && Use(stream->device); }

// Enough mono sources for every 3D voice beside the streams, and two reverb sends per source.
const ALCint kContextAttributes[] = {ALC_MONO_SOURCES, kWantedMonoSources, ALC_MAX_AUXILIARY_SENDS, kReverbSends, 0};

SoundDevice* MakeDevice(ALCdevice* alDevice, const ALCint* attributes, LPALCRENDERSAMPLESSOFT render) {
    ALCcontext* context = alcCreateContext(alDevice, attributes);
    if (!context) {
        alcCloseDevice(alDevice);
        return nullptr;
    }
    auto* device = new SoundDevice;
    device->device = alDevice;
    device->context = context;
    device->render = render;
    if (!Use(device)) {
        CloseSoundDevice(device);
        return nullptr;
    }
    return device;
}

// Frees the AL objects of a stream whose device still exists.
void ReleaseStreamObjects(SoundStream* stream) {
    if (!Use(stream)) return;
    alSourceStop(stream->source);
    alSourcei(stream->source, AL_BUFFER, 0);
    alDeleteSources(1, &stream->source);
    alDeleteBuffers(kSoundStreamBlocks, stream->blocks);
    alGetError();
}

} // namespace

SoundDevice* OpenSoundDevice() {
    ALCdevice* alDevice = alcOpenDevice(nullptr);
    if (!alDevice) return nullptr;
    return MakeDevice(alDevice, kContextAttributes, nullptr);
}

SoundDevice* OpenLoopbackSoundDevice(uint32_t rate) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !render || rate == 0 || rate > 192000) return nullptr;
    ALCdevice* alDevice = open(nullptr);
    if (!alDevice) return nullptr;
    if (supported(alDevice, ALCsizei(rate), ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
        alcCloseDevice(alDevice);
        return nullptr;
    }
    // No limiter and no head-related filter: what a test renders is the plain mix.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, ALCint(rate), ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MONO_SOURCES, kWantedMonoSources,
                                 ALC_MAX_AUXILIARY_SENDS, kReverbSends, 0};
    return MakeDevice(alDevice, attributes, render);
}

void CloseSoundDevice(SoundDevice* device) {
    if (!device) return;
    for (SoundStream* stream : device->streams) {
        ReleaseStreamObjects(stream);
        stream->device = nullptr;
    }
    if (alcGetCurrentContext() == device->context) alcMakeContextCurrent(nullptr);
    ReleaseDeviceEffects(device);
    if (device->context) alcDestroyContext(device->context);
    if (device->device) alcCloseDevice(device->device);
    delete device;
}

bool RenderSoundDevice(SoundDevice* device, int16_t* out, uint32_t frames) {
    if (!device || !device->render || !out) return false;
    if (frames > 0) device->render(device->device, out, ALCsizei(frames));
    return true;
}

void SetSoundMasterGain(SoundDevice* device, float gain) {
    if (!Use(device)) return;
    alListenerf(AL_GAIN, std::max(0.0f, gain));
}

SoundStream* OpenSoundStream(SoundDevice* device, uint32_t rate, int channels) {
    if (!Use(device) || (channels != 1 && channels != 2) || rate == 0 || rate > 192000) return nullptr;
    alGetError();
    auto* stream = new SoundStream;
    stream->device = device;
    stream->format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    stream->rate = ALsizei(rate);
    stream->channels = channels;
    alGenSources(1, &stream->source);
    if (alGetError() != AL_NO_ERROR) {
        delete stream;
        return nullptr;
    }
    alGenBuffers(kSoundStreamBlocks, stream->blocks);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &stream->source);
        delete stream;
        return nullptr;
    }
    std::copy(std::begin(stream->blocks), std::end(stream->blocks), stream->freeBlocks);
    stream->freeCount = kSoundStreamBlocks;
    // Played as it is, at the listener: no distance, no direction.
    alSourcei(stream->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(stream->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(stream->source, AL_ROLLOFF_FACTOR, 0.0f);
    // A stereo stream is already mixed: its channels go straight to the output's, with no
    // virtual speakers to pan them through (which also costs a mixing pass per channel).
    if (channels == 2 && alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE)
        alSourcei(stream->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGetError();
    device->streams.push_back(stream);
    return stream;
}

void CloseSoundStream(SoundStream* stream) {
    if (!stream) return;
    if (stream->device) {
        ReleaseStreamObjects(stream);
        auto& list = stream->device->streams;
        list.erase(std::remove(list.begin(), list.end(), stream), list.end());
    }
    delete stream;
}

namespace {

// Empties the queue and rewinds the source to its initial state. A stopped source counts
// every queued block as played, also the ones queued after it stopped: without the rewind,
// blocks queued after a stop or after running dry would be taken back unplayed by the next
// PlaySoundStream, and the stream would stay silent.
void ResetStreamQueue(SoundStream* stream) {
    alSourceStop(stream->source);
    alSourcei(stream->source, AL_BUFFER, 0);  // unqueues everything, played or not
    alSourceRewind(stream->source);
    alGetError();
    std::copy(std::begin(stream->blocks), std::end(stream->blocks), stream->freeBlocks);
    stream->freeCount = kSoundStreamBlocks;
}

} // namespace

int FreeSoundStreamBlocks(SoundStream* stream) {
    if (!Use(stream)) return 0;
    ALint state = 0;
    alGetSourcei(stream->source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {  // ran dry: everything queued has played
        ResetStreamQueue(stream);
        return stream->freeCount;
    }
    ALint processed = 0;
    alGetSourcei(stream->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && stream->freeCount < kSoundStreamBlocks) {
        ALuint block = 0;
        alSourceUnqueueBuffers(stream->source, 1, &block);
        if (alGetError() != AL_NO_ERROR) break;
        stream->freeBlocks[stream->freeCount++] = block;
    }
    return stream->freeCount;
}

bool QueueSoundStream(SoundStream* stream, const int16_t* samples, uint32_t frames) {
    if (!Use(stream) || !samples || frames == 0 || stream->freeCount == 0) return false;
    const ALuint block = stream->freeBlocks[stream->freeCount - 1];
    alGetError();
    alBufferData(block, stream->format, samples, ALsizei(frames * uint32_t(stream->channels) * 2u), stream->rate);
    alSourceQueueBuffers(stream->source, 1, &block);
    if (alGetError() != AL_NO_ERROR) return false;
    --stream->freeCount;
    return true;
}

void PlaySoundStream(SoundStream* stream) {
    // A stopped source plays its queue from the first block again: take back the played
    // ones first.
    FreeSoundStreamBlocks(stream);
    if (!Use(stream)) return;
    ALint state = 0, queued = 0;
    alGetSourcei(stream->source, AL_SOURCE_STATE, &state);
    alGetSourcei(stream->source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_PLAYING && queued > 0) alSourcePlay(stream->source);
}

void StopSoundStream(SoundStream* stream) {
    if (!Use(stream)) return;
    ResetStreamQueue(stream);
}

void SetSoundStreamGain(SoundStream* stream, float gain) {
    if (!Use(stream)) return;
    alSourcef(stream->source, AL_GAIN, std::max(0.0f, gain));
}

} // namespace platform
