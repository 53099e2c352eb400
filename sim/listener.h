// The audio listener that the camera update passes to the driver each network tick: the
// ambient of the camera's sound zone or sector, the music, the reverb environment (mixed
// toward an opening into another sound environment) and the ambient's random sounds.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "world/world.h"

// Unless -1 (none), the next listener update uses this ambient number instead of the camera
// sector's ambient and sets it back to -1 ("audio_setambient").
extern int32_t ListenerAmbientOverride;

constexpr int kAmbientRandomSounds = 8;

// What the listener reads of an ambient record's parameter bytes (little-endian):
// +0 flags (bit 0: a music ambient), +4 volume (0..255), +8 the count of random sounds (at
// most 8), then from +12 one 24-byte record per random sound: the map's random-sound index,
// the period in seconds, the position (three floats: world units beyond 1024 from the
// origin, map cells up to 1024, the camera's surroundings up to 1) and the volume. Volumes
// are taken within 0..255; a random sound whose period is not above 0 never plays.
struct AmbientRandomSound {
    int32_t sound = 0;
    float period = 0.0f;
    Vec3 position{};
    int32_t volume = 0;
};
struct AmbientParams {
    bool music = false;
    int32_t volume = 0;
    int32_t randomCount = 0;
    AmbientRandomSound random[kAmbientRandomSounds];
};
AmbientParams ReadAmbientParams(const Ambient& ambient);

struct ListenerRecord {
    // Seconds until each random sound of each ambient plays again (0: not started).
    float randomTimers[kMaxAmbients][kAmbientRandomSounds] = {};
    // An action locked the music: music ambients no longer change it.
    bool musicLocked = false;
};
extern ListenerRecord Listener;

// From the 4th frame on: the ambient, music, environment and random sounds for where the
// camera stands. Called by UpdateCamera.
void UpdateListener();
