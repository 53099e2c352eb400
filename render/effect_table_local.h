// The effect table and the effect operations (what other subsystems use: render/effect_table.h).
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"
#include "render/effect_table.h"

struct EffectWrapper {
    const char* techniqueName;  // owned by the effect
    platform::gfx::Result lastResult;
    platform::gfx::Effect* effect;  // null when not created
    platform::gfx::Device* device;
};

constexpr int kMaxEffects = 1024;
constexpr int kEffectNameSize = 32;  // 31 characters and the terminator
extern EffectWrapper EffectTable[kMaxEffects];
extern char EffectNames[kMaxEffects][kEffectNameSize];
// Names that failed to load since the table was last emptied; not tried again.
extern char FailedEffectNames[kMaxEffects][kEffectNameSize];

void d3dInitEffect(EffectWrapper& wrapper);
void d3dSetEffectDevice(EffectWrapper& wrapper, platform::gfx::Device* device);
// Reads and compiles an effect file; false (with the reason in "render.log") when it is
// missing, is not an effect or does not compile. Paths naming a "vsh" file are refused.
bool d3dLoadEffectFile(EffectWrapper& wrapper, const char* path);
bool d3dBeginEffect(EffectWrapper& wrapper, uint32_t* passes);
bool d3dBeginEffectPass(EffectWrapper& wrapper, uint32_t pass);
bool d3dEndEffect(EffectWrapper& wrapper);
bool d3dReleaseEffect(EffectWrapper& wrapper);
// True when the wrapper holds an effect to draw with; a null wrapper or one without an
// effect draws with the fixed-function path.
inline bool EffectUsable(const EffectWrapper* wrapper) { return wrapper && wrapper->effect; }

// Releases every effect (with a device), forgets the effects every shader record bound
// and empties the table.
void ReleaseEffects();
