// The effect table: effect files loaded by name, released with the device (the table and
// the effect operations: render/effect_table_local.h).
#pragma once

struct EffectWrapper;

extern EffectWrapper* FloraEffect;  // "flora.fx"; cleared by ReleaseBuffers

// Finds or loads "data\scripts\shadersfx\<name>"; null on failure ("Loading effect: %s
// /failure" once per name until the table is emptied). Names of 32 characters or more
// are refused.
EffectWrapper* LoadEffect(const char* name);
