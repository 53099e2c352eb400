// The emitter record: particle, light and sound sources placed in sector pieces. The sector
// reader fills the fields that come from the ".csf" file; the living-world code fills the
// run-time fields and runs the emitters.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kEmitterNameSize = 32;
constexpr int kEmitterTextSize = 64;
constexpr int kEmitterTextCount = 8;
constexpr int kEmitterLightValues = 8;

// Emitter flag: runs also while its sector is not drawn.
constexpr uint32_t kEmitterRunsUndrawn = 0x4000;

// Text slots, in the order of the record; the file calls them texts 1 to 8.
enum EmitterText : int {
    kEmitterEffectType = 0,
    kEmitterLightName = 1,
    kEmitterCollisionGroup = 2,
    kEmitterPathName = 3,
    kEmitterGroupName = 4,
    kEmitterOnProcedure = 5,
    kEmitterOffProcedure = 6,
    kEmitterSoundProcedure = 7,
};

// Positions are relative to the sector piece's origin. Times are seconds, distances world
// units. Names and texts are NUL-terminated inside their fields.
struct Emitter {
    Mat3 rotation;         // as placed (file)
    Mat3 currentRotation;  // run time
    Vec3 position;         // file
    Vec3 currentPosition;  // run time
    uint32_t flags;
    char name[kEmitterNameSize];  // lower case after the sector build
    char texts[kEmitterTextCount][kEmitterTextSize];
    uint32_t word1;  // read from the file, not used
    float nearDistance;
    float farDistance;
    float onTime;
    float onTimeRandom;
    float period;
    float pauseRandom;
    float currentPause;  // run time
    float onTimer;       // run time
    float frequency;
    float count;
    float spread;
    float speed;
    Vec3 boxSize;
    float lightValues[kEmitterLightValues];
    // Run-time caches, 0 for none.
    int32_t effectType;
    uint32_t lightProcedure;
    uint32_t pathSlot;
    uint32_t soundProcedure;
    uint32_t precacheGroup;
    uint32_t collisionGroup;
    uint32_t attachedGroup;
    uint32_t onProcedure;
    uint32_t offProcedure;
    uint32_t reserved;
};
static_assert(sizeof(Emitter) == 780);
