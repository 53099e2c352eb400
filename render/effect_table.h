// The effect table: effect files loaded by name, released with the device (the table and
// the effect operations: render/effect_table_local.h).
#pragma once

struct EffectWrapper;

// The table's counts and the two effects the drawers pick by role.
struct EffectsRecord {
    int effectCount = 0;        // was EffectCount: entries 0 .. effectCount - 1 of EffectTable are loaded
    int failedEffectCount = 0;  // was FailedEffectCount: entries of FailedEffectNames in use
    EffectWrapper* floraEffect = nullptr;     // was FloraEffect: "flora.fx"; cleared by ReleaseBuffers
    EffectWrapper* overrideEffect = nullptr;  // was OverrideEffect: the model drawer's instead of the material's
};
extern EffectsRecord Effects;

// Finds or loads "data\scripts\shadersfx\<name>"; null on failure ("Loading effect: %s
// /failure" once per name until the table is emptied). Names of 32 characters or more
// are refused.
EffectWrapper* LoadEffect(const char* name);
