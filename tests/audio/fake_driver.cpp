// A test audio driver that records every call. Built in several variants:
// FAKE_VERSION (default 11), FAKE_INIT_RESULT (default 1), FAKE_WITHOUT_SET_ENVIRONMENT.
#include "fake_driver.h"

#ifndef FAKE_VERSION
// Each variant build can define its own version before this default applies.
#define FAKE_VERSION 11
#endif
#ifndef FAKE_INIT_RESULT
#define FAKE_INIT_RESULT 1
#endif

// Gives every entry point C linkage and default visibility, so a loader can find it by its plain
// name, as HeldDriver does for FakeAudio_Record.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// One record per loaded copy of the library, zero-initialized as a static and reachable from
// outside only through FakeAudio_Record.
FakeAudioRecord Record;
}

// Returns the record's address rather than a copy, so a test sees the counts that later calls
// update.
EXPORT FakeAudioRecord* FakeAudio_Record() { return &Record; }

EXPORT int32_t Audio_GetVersion() { return FAKE_VERSION; }

EXPORT uint8_t Audio_InitSystem(void* window, uint8_t reverb, AudioMessageFn message) {
    ++Record.initCalls;
    Record.window = window;
    Record.reverb = reverb;
    Record.message = message;
    // The result is fixed per build, so a variant can report a failed start.
    return FAKE_INIT_RESULT;
}

// Returns the count after the increment: the first restore returns 1.
EXPORT int32_t Audio_Restore() { return ++Record.restoreCalls; }
EXPORT void Audio_Stop() { ++Record.stopCalls; }
EXPORT void Audio_Shutdown() { ++Record.shutdownCalls; }
EXPORT void Audio_StopMusic() { ++Record.stopMusicCalls; }

EXPORT void Audio_SetCameraPos(float x, float y, float z, float yaw, float pitch,
                               float hearingDistance, int32_t masterVolume) {
    ++Record.cameraCalls;
    // Stored in the order x, y, z, yaw, pitch, hearingDistance.
    const float values[6] = {x, y, z, yaw, pitch, hearingDistance};
    for (int i = 0; i < 6; ++i) Record.camera[i] = values[i];
    Record.masterVolume = masterVolume;
}

#ifndef FAKE_WITHOUT_SET_ENVIRONMENT
EXPORT void Audio_SetEnvironment(int32_t a, int32_t b, float mix) {
    ++Record.environmentCalls;
    Record.environmentA = a;
    Record.environmentB = b;
    Record.mix = mix;
}
#endif

EXPORT void Audio_SetExtData(int32_t kind, float a, float b, float c) {
    ++Record.extDataCalls;
    Record.extKind = kind;
    Record.ext[0] = a;
    Record.ext[1] = b;
    Record.ext[2] = c;
}

EXPORT void Audio_SetAmbient(uint32_t size, const void* data, int32_t volume) {
    ++Record.ambientCalls;
    Record.ambientSize = size;
    // Keeps the caller's pointer, not the bytes it points to.
    Record.ambientData = data;
    Record.ambientVolume = volume;
}

EXPORT void Audio_SetMusic(const SoundFileImage* music, int32_t volume) {
    ++Record.musicCalls;
    Record.music = music;
    Record.musicVolume = volume;
}

EXPORT void AddVoice3dv(const Sample* sample, float x, float y, float z, int32_t volume,
                        int32_t key, int32_t room, float minDistance, float maxDistance,
                        int32_t occluded) {
    ++Record.voiceCalls;
    // Overwrites the previous voice: only the last is kept, while voiceCalls counts all of them.
    Record.voice = {sample, x, y, z, volume, key, room, minDistance, maxDistance, occluded};
}

EXPORT void StopVoice(const Sample* sample, int32_t key) {
    ++Record.stopVoiceCalls;
    Record.stoppedSample = sample;
    Record.stoppedKey = key;
}

// Reports zero free channels however many voices were added.
EXPORT int32_t Audio_GetFreeChannels() { return 0; }
