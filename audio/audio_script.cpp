/*
 * Finds the sound the last "wav" lookup chose and passes it to the front end's AddVoice, with room
 * 0, or to AudioStopVoice; with no such sound, both calls do nothing.
 */
#include "audio/audio_script.h"

#include "audio/audio.h"
#include "world/world.h"

namespace {

// Null when the lookup index lies outside 0..kResourceSlots-1 or its slot holds no data.
const Sample* CurrentSample() {
    if (ResourceLookup.currentWav < 0 || ResourceLookup.currentWav >= kResourceSlots) return nullptr;
    const Sample& sample = Wavs[ResourceLookup.currentWav].sample;
    return sample.data ? &sample : nullptr;
}

} // namespace

void ScriptAudioStop() { AudioStop(); }

void ScriptAddVoice(const Vec3& position, int32_t volume, int32_t key, float minDistance, float maxDistance,
                    int32_t trace) {
    if (const Sample* sample = CurrentSample())
        AddVoice(sample, position.x, position.y, position.z, volume, key, minDistance, maxDistance, trace, 0);
}

void ScriptStopVoice(int32_t key) {
    if (const Sample* sample = CurrentSample()) AudioStopVoice(sample, key);
}
