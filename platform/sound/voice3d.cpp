// Positioned voices, the listener and the two reverb slots, built on OpenAL and its EFX extension;
// the define comes before every AL header so the EFX calls below are declared as functions. Each
// call makes the voice's or device's context current through Use, clears any pending AL error,
// issues its AL calls and reports success as whether the error state is still clear. A SoundVoice
// owns one source and one static buffer, plus lowpass filters made on demand. The slots and their
// EAX reverb effects belong to the SoundDevice and are created lazily by SoundReverbAvailable,
// which every reverb setter and routing call runs first; ReleaseDeviceEffects frees them.
#define AL_ALEXT_PROTOTYPES 1
#include "platform/sound/sound3d.h"

#include <AL/efx.h>

#include <algorithm>
#include <cmath>

#include "platform/sound/sound_local.h"

namespace platform {

// The device is borrowed, not owned. Source and buffer are made together in CreateSoundVoice. Both
// filters stay 0 until SetSoundVoiceLowpass, or RouteSoundVoice with a gain below 1, makes them;
// DestroySoundVoice frees any that are nonzero.
struct SoundVoice {
    SoundDevice* device = nullptr;
    ALuint source = 0;
    ALuint buffer = 0;
    ALuint directFilter = 0;
    ALuint sendFilter = 0;
};

namespace {

// A null voice, or one whose device has no context, gives false, so every voice call below then
// fails without touching AL.
bool Use(const SoundVoice* voice) { return voice && Use(voice->device); }

// Reading the error also clears it, which is why callers clear it once beforehand: a stale error
// from earlier code would otherwise count against them.
bool Clean() { return alGetError() == AL_NO_ERROR; }

// Slots are 0 when the reverb setup failed or was released, so this also rejects a slot that was
// never made.
bool ValidSlot(const SoundDevice* device, int slot) {
    return device && slot >= 0 && slot < kSoundReverbSlots && device->slots[slot] != 0;
}

// Both gains are clamped to 0..1. Returns 0 on failure, deleting the half-made filter and
// discarding any error the delete raises, so a caller's later Clean is not tripped by it.
ALuint MakeLowpass(float gain, float gainHF) {
    ALuint filter = 0;
    alGenFilters(1, &filter);
    if (!Clean()) return 0;
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAIN, std::clamp(gain, 0.0f, 1.0f));
    alFilterf(filter, AL_LOWPASS_GAINHF, std::clamp(gainHF, 0.0f, 1.0f));
    if (!Clean()) {
        alDeleteFilters(1, &filter);
        alGetError();
        return 0;
    }
    return filter;
}

} // namespace

// What the driver reports for ALC_MONO_SOURCES; 0 for a null or closed device.
int SoundDeviceMonoSources(SoundDevice* device) {
    if (!device || !device->device) return 0;
    ALCint count = 0;
    alcGetIntegerv(device->device, ALC_MONO_SOURCES, 1, &count);
    return count;
}

// bytes < 2 rejects data with no whole sample, and the length is rounded down to even: 7 bytes
// upload as 6, three samples. alBufferData copies the samples, so the caller may free pcm on
// return. A failure after the source exists goes through DestroySoundVoice, which frees whatever
// was made.
SoundVoice* CreateSoundVoice(SoundDevice* device, const int16_t* pcm, uint32_t bytes, uint32_t rate) {
    if (!Use(device) || !pcm || bytes < 2 || rate < kSoundVoiceMinRate || rate > kSoundVoiceMaxRate) return nullptr;
    alGetError();
    auto* voice = new SoundVoice;
    voice->device = device;
    alGenSources(1, &voice->source);
    if (!Clean()) {
        delete voice;
        return nullptr;
    }
    alGenBuffers(1, &voice->buffer);
    if (Clean()) alBufferData(voice->buffer, AL_FORMAT_MONO16, pcm, ALsizei(bytes & ~1u), ALsizei(rate));
    if (!Clean()) {
        DestroySoundVoice(voice);
        return nullptr;
    }
    // Configured for one-shot playback at a world position: no looping, not listener-relative,
    // rolloff 1 and an effective gain capped at 1.
    alSourcei(voice->source, AL_BUFFER, ALint(voice->buffer));
    alSourcei(voice->source, AL_LOOPING, AL_FALSE);
    alSourcei(voice->source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(voice->source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(voice->source, AL_MAX_GAIN, 1.0f);
    if (!Clean()) {
        DestroySoundVoice(voice);
        return nullptr;
    }
    return voice;
}

// The source is stopped and its buffer detached before deletion, because OpenAL refuses to delete
// a buffer still attached to a source. When the context can no longer be made current, only the
// struct is freed.
void DestroySoundVoice(SoundVoice* voice) {
    if (!voice) return;
    if (Use(voice)) {
        alSourceStop(voice->source);
        alSourcei(voice->source, AL_BUFFER, 0);
        if (voice->source) alDeleteSources(1, &voice->source);
        if (voice->buffer) alDeleteBuffers(1, &voice->buffer);
        if (voice->directFilter) alDeleteFilters(1, &voice->directFilter);
        if (voice->sendFilter) alDeleteFilters(1, &voice->sendFilter);
        alGetError();
    }
    delete voice;
}

bool SetSoundVoiceDistances(SoundVoice* voice, float minDistance, float maxDistance) {
    // The negated comparisons reject NaN, since NaN >= 0 is false; isfinite rejects an infinite
    // max, and min is bounded by max. Example: (2, 1) fails and keeps the old values, (0, 0) is
    // accepted.
    if (!Use(voice) || !(minDistance >= 0) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance)) {
        return false;
    }
    alGetError();
    alSourcef(voice->source, AL_REFERENCE_DISTANCE, minDistance);
    alSourcef(voice->source, AL_MAX_DISTANCE, maxDistance);
    return Clean();
}

bool SetSoundVoicePosition(SoundVoice* voice, float x, float y, float z) {
    if (!Use(voice)) return false;
    alGetError();
    alSource3f(voice->source, AL_POSITION, x, y, z);
    return Clean();
}

bool GetSoundVoicePosition(SoundVoice* voice, float out[3]) {
    if (!Use(voice)) return false;
    alGetError();
    alGetSource3f(voice->source, AL_POSITION, &out[0], &out[1], &out[2]);
    return Clean();
}

bool SetSoundVoiceGain(SoundVoice* voice, float gain) {
    if (!Use(voice)) return false;
    alGetError();
    // Only negative gains are clamped here; a value above 1 is passed on, and AL_MAX_GAIN set at
    // creation still limits the effective gain to 1.
    alSourcef(voice->source, AL_GAIN, std::max(0.0f, gain));
    return Clean();
}

bool PlaySoundVoice(SoundVoice* voice) {
    if (!Use(voice)) return false;
    alGetError();
    // The rewind makes a voice that is playing or has finished start again from the beginning.
    alSourceRewind(voice->source);
    alSourcePlay(voice->source);
    return Clean();
}

// No result is reported; any error is discarded.
void StopSoundVoice(SoundVoice* voice) {
    if (!Use(voice)) return;
    alSourceStop(voice->source);
    alGetError();
}

bool SoundVoicePlaying(SoundVoice* voice, bool& playing) {
    if (!Use(voice)) return false;
    alGetError();
    // Stays AL_STOPPED if the query fails; paused and initial states also read as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    playing = state == AL_PLAYING;
    return Clean();
}

bool GetSoundVoiceCursor(SoundVoice* voice, uint32_t& bytes) {
    if (!Use(voice)) return false;
    alGetError();
    ALint offset = 0;
    alGetSourcei(voice->source, AL_BYTE_OFFSET, &offset);
    // A negative offset is reported as 0.
    bytes = uint32_t(std::max(0, offset));
    return Clean();
}

bool SetSoundVoiceCursor(SoundVoice* voice, uint32_t bytes) {
    if (!Use(voice)) return false;
    alGetError();
    // Rounded down to a whole 16-bit sample: 5 becomes 4.
    alSourcei(voice->source, AL_BYTE_OFFSET, ALint(bytes & ~1u));
    return Clean();
}

// Position, front and up are read without null checks, so each must point at three floats.
// AL_ORIENTATION takes front then up as six values.
bool SetSoundListener(SoundDevice* device, const float position[3], const float front[3], const float up[3]) {
    if (!Use(device)) return false;
    alGetError();
    const ALfloat orientation[6] = {front[0], front[1], front[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    return Clean();
}

// Also switches to the inverse-clamped distance model on every call. AL_METERS_PER_UNIT is an EFX
// listener property, so it is set only when the device lists ALC_EXT_EFX; errors are discarded.
void SetSoundUnitScale(SoundDevice* device, float metersPerUnit) {
    if (!Use(device)) return;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alcIsExtensionPresent(device->device, "ALC_EXT_EFX") == ALC_TRUE) alListenerf(AL_METERS_PER_UNIT, metersPerUnit);
    alGetError();
}

// ---- reverb ---------------------------------------------------------------------------------

void ReleaseDeviceEffects(SoundDevice* device) {
    // Each effect is detached from its slot before slot and effect are deleted, and both names are
    // zeroed, so SoundReverbAvailable then reports false. effectsTried stays set, so the setup is
    // not run again. Nothing is freed when the context cannot be made current.
    if (!Use(device)) return;
    for (int i = 0; i < kSoundReverbSlots; ++i) {
        if (device->slots[i]) {
            alAuxiliaryEffectSloti(device->slots[i], AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
            alDeleteAuxiliaryEffectSlots(1, &device->slots[i]);
        }
        if (device->effects[i]) alDeleteEffects(1, &device->effects[i]);
        device->slots[i] = device->effects[i] = 0;
    }
    alGetError();
}

bool SoundReverbAvailable(SoundDevice* device) {
    if (!Use(device)) return false;
    // effectsTried is set before any check, so a device without EFX, or with fewer than two
    // auxiliary sends, is probed once and later calls return false.
    if (!device->effectsTried) {
        device->effectsTried = true;
        if (alcIsExtensionPresent(device->device, "ALC_EXT_EFX") != ALC_TRUE) return false;
        ALCint sends = 0;
        alcGetIntegerv(device->device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
        if (sends < kSoundReverbSlots) return false;
        alGetError();
        bool ok = true;
        // Per slot: make the slot, make an effect, set it to EAX reverb, attach it. The first
        // failure ends the loop, and the release then zeroes both slots.
        for (int i = 0; i < kSoundReverbSlots && ok; ++i) {
            alGenAuxiliaryEffectSlots(1, &device->slots[i]);
            ok = Clean();
            if (ok) alGenEffects(1, &device->effects[i]);
            ok = ok && Clean();
            if (ok) alEffecti(device->effects[i], AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
            ok = ok && Clean();
            if (ok) alAuxiliaryEffectSloti(device->slots[i], AL_EFFECTSLOT_EFFECT, ALint(device->effects[i]));
            ok = ok && Clean();
        }
        if (!ok) ReleaseDeviceEffects(device);
    }
    // After a failure the release zeroes every slot, so a nonzero slot 0 means both slots were
    // made.
    return device->slots[0] != 0;
}

bool SetSoundReverb(SoundDevice* device, int slot, const SoundReverb& r) {
    if (!SoundReverbAvailable(device) || !ValidSlot(device, slot)) return false;
    alGetError();
    const ALuint e = device->effects[slot];
    // Each value held to the range the effect accepts.
    struct Parameter {
        ALenum name;
        float value, low, high;
    };
    const Parameter parameters[] = {
        {AL_EAXREVERB_DENSITY, r.density, 0, 1},
        {AL_EAXREVERB_DIFFUSION, r.diffusion, 0, 1},
        {AL_EAXREVERB_GAIN, r.gain, 0, 1},
        {AL_EAXREVERB_GAINHF, r.gainHF, 0, 1},
        {AL_EAXREVERB_GAINLF, r.gainLF, 0, 1},
        {AL_EAXREVERB_DECAY_TIME, r.decayTime, 0.1f, 20},
        {AL_EAXREVERB_DECAY_HFRATIO, r.decayHFRatio, 0.1f, 2},
        {AL_EAXREVERB_DECAY_LFRATIO, r.decayLFRatio, 0.1f, 2},
        {AL_EAXREVERB_REFLECTIONS_GAIN, r.reflectionsGain, 0, 3.16f},
        {AL_EAXREVERB_REFLECTIONS_DELAY, r.reflectionsDelay, 0, 0.3f},
        {AL_EAXREVERB_LATE_REVERB_GAIN, r.lateReverbGain, 0, 10},
        {AL_EAXREVERB_LATE_REVERB_DELAY, r.lateReverbDelay, 0, 0.1f},
        {AL_EAXREVERB_ECHO_TIME, r.echoTime, 0.075f, 0.25f},
        {AL_EAXREVERB_ECHO_DEPTH, r.echoDepth, 0, 1},
        {AL_EAXREVERB_MODULATION_TIME, r.modulationTime, 0.04f, 4},
        {AL_EAXREVERB_MODULATION_DEPTH, r.modulationDepth, 0, 1},
        {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.airAbsorptionGainHF, 0.892f, 1},
        {AL_EAXREVERB_HFREFERENCE, r.hfReference, 1000, 20000},
        {AL_EAXREVERB_LFREFERENCE, r.lfReference, 20, 1000},
        {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.roomRolloffFactor, 0, 10},
    };
    // Out-of-range values are held to the table's ends: a decayTime of 30 is set as 20, and 0.05
    // as 0.1.
    for (const Parameter& p : parameters) {
        // NaN takes the low end.
        alEffectf(e, p.name, p.value >= p.low ? std::min(p.value, p.high) : p.low);
    }
    // The pan vectors go through unclamped.
    alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, r.reflectionsPan);
    alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, r.lateReverbPan);
    alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, r.decayHFLimit ? AL_TRUE : AL_FALSE);
    // A slot takes a copy of its effect: attach it again to hear the change.
    alAuxiliaryEffectSloti(device->slots[slot], AL_EFFECTSLOT_EFFECT, ALint(e));
    return Clean();
}

bool SetSoundReverbGain(SoundDevice* device, int slot, float gain) {
    if (!SoundReverbAvailable(device) || !ValidSlot(device, slot)) return false;
    alGetError();
    // Slot gain is held to 0..1, so 1.5 plays as 1.
    alAuxiliaryEffectSlotf(device->slots[slot], AL_EFFECTSLOT_GAIN, std::clamp(gain, 0.0f, 1.0f));
    return Clean();
}

// One vector pans both reflections and late reverb; the effect is attached again for the same
// reason as in SetSoundReverb.
bool SetSoundReverbPan(SoundDevice* device, int slot, const float pan[3]) {
    if (!SoundReverbAvailable(device) || !ValidSlot(device, slot)) return false;
    alGetError();
    const ALuint e = device->effects[slot];
    alEffectfv(e, AL_EAXREVERB_LATE_REVERB_PAN, pan);
    alEffectfv(e, AL_EAXREVERB_REFLECTIONS_PAN, pan);
    alAuxiliaryEffectSloti(device->slots[slot], AL_EFFECTSLOT_EFFECT, ALint(e));
    return Clean();
}

bool RouteSoundVoice(SoundVoice* voice, float sendGain, float sendGainHF) {
    if (!Use(voice) || !SoundReverbAvailable(voice->device)) return false;
    alGetError();
    ALuint filter = AL_FILTER_NULL;
    // A filter is used only when either gain is below 1. With (1, 1), or values above 1, the sends
    // carry no filter, and any existing sendFilter is kept for later use. If MakeLowpass fails,
    // filter stays 0 and the sends go unfiltered.
    if (sendGain < 1.0f || sendGainHF < 1.0f) {
        if (!voice->sendFilter) voice->sendFilter = MakeLowpass(sendGain, sendGainHF);
        else {
            alFilterf(voice->sendFilter, AL_LOWPASS_GAIN, std::clamp(sendGain, 0.0f, 1.0f));
            alFilterf(voice->sendFilter, AL_LOWPASS_GAINHF, std::clamp(sendGainHF, 0.0f, 1.0f));
        }
        filter = voice->sendFilter;
    }
    for (int i = 0; i < kSoundReverbSlots; ++i) {
        // Send i feeds slot i at full level. Each call attaches the filter again, so new gains
        // take effect.
        alSource3i(voice->source, AL_AUXILIARY_SEND_FILTER, ALint(voice->device->slots[i]), i, ALint(filter));
    }
    return Clean();
}

bool SetSoundVoiceLowpass(SoundVoice* voice, float gain, float gainHF) {
    // Filters come from EFX, so this runs the reverb setup too and fails on devices without
    // reverb. Unlike RouteSoundVoice, gains of (1, 1) still make and attach a filter.
    if (!Use(voice) || !SoundReverbAvailable(voice->device)) return false;
    alGetError();
    if (!voice->directFilter) voice->directFilter = MakeLowpass(gain, gainHF);
    else {
        alFilterf(voice->directFilter, AL_LOWPASS_GAIN, std::clamp(gain, 0.0f, 1.0f));
        alFilterf(voice->directFilter, AL_LOWPASS_GAINHF, std::clamp(gainHF, 0.0f, 1.0f));
    }
    // Reached when MakeLowpass failed; the direct path is then left as it was.
    if (!voice->directFilter) return false;
    alSourcei(voice->source, AL_DIRECT_FILTER, ALint(voice->directFilter));
    return Clean();
}

} // namespace platform
