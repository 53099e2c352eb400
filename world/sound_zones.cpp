#include "world/sound_zones.h"

#include "core/core.h"

uint8_t SoundZones[kSoundZoneCells * kSoundZoneCells];
Ambient Ambients[kMaxAmbients];

namespace {

// Truncation toward zero keeps (-1, 0) in cell 0; the comparisons are false for NaN.
bool OnZoneGrid(float v) { return v > -1.0f && v < kSoundZoneCells * kSoundZoneCellSize; }

} // namespace

int32_t SoundZoneAt(float x, float z) {
    if (!OnZoneGrid(x) || !OnZoneGrid(z)) return 0;
    const int32_t row = TruncToInt(z) >> 9;
    const int32_t column = TruncToInt(x) >> 9;
    return SoundZones[row * kSoundZoneCells + column];
}
