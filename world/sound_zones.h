// The area's sound zones: a 512 x 512 byte layer of the map (cells of 512 units, row from z,
// column from x) whose bytes select ambient records, and the ambient records' environments.
//
// The map loader fills both when an area loads and clears them when it is released; until it
// exists they stay zero. Main thread only.
#pragma once

#include <cstdint>

#include "world/sound_file.h"

constexpr int kSoundZoneCells = 512;     // per side
constexpr float kSoundZoneCellSize = 512.0f;
constexpr int kMaxAmbients = 256;

constexpr int kAmbientNameSize = 64;
constexpr int kAmbientParamsSize = 1100 - kAmbientNameSize;

// An ambient record of the ".rsc" resource list. The parameter bytes are the ambient
// player's to interpret; the environment is taken from them once that player fixes where it
// lies (0 until then).
struct Ambient {
    char name[kAmbientNameSize] = {};  // sound file, lower case
    uint8_t params[kAmbientParamsSize] = {};
    Sample sample;                     // filled by the area load
    int32_t environment = 0;           // reverb environment number of the zone
};

extern uint8_t SoundZones[kSoundZoneCells * kSoundZoneCells];  // row-major, row = z cell
extern Ambient Ambients[kMaxAmbients];

// The zone byte at a world position: row trunc(z) >> 9, column trunc(x) >> 9. Positions off
// the grid, and NaN, are zone 0; they are checked as floats before any conversion.
int32_t SoundZoneAt(float x, float z);

// Ambient records the area's resource list filled (0 before a load).
int32_t LoadedAmbientCount();
// The area's random sound `index`, or null when there is no such sound.
const Sample* MapRandomSound(int32_t index);
