// What the test audio drivers record of the calls the engine makes; read through the export
// "FakeAudio_Record" of a loaded test driver.
#pragma once

#include <cstdint>

#include "audio/driver.h"

struct FakeVoiceCall {
    const Sample* sample;
    float x, y, z;
    int32_t volume, key, room;
    float minDistance, maxDistance;
    int32_t occluded;
};

struct FakeAudioRecord {
    int32_t initCalls, shutdownCalls, stopCalls, restoreCalls, stopMusicCalls;
    void* window;
    uint8_t reverb;
    AudioMessageFn message;
    int32_t voiceCalls;
    FakeVoiceCall voice;  // the last voice
    int32_t stopVoiceCalls;
    const Sample* stoppedSample;
    int32_t stoppedKey;
    int32_t musicCalls;
    const SoundFileImage* music;
    int32_t musicVolume;
    int32_t ambientCalls;
    uint32_t ambientSize;
    const void* ambientData;
    int32_t ambientVolume;
    int32_t environmentCalls;
    int32_t environmentA, environmentB;
    float mix;
    int32_t extDataCalls;
    int32_t extKind;
    float ext[3];
    int32_t cameraCalls;
    float camera[6];
    int32_t masterVolume;
};

using FakeAudioRecordFn = FakeAudioRecord* (*)();
