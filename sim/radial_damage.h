// Radial damage: the explosion that hurts and pushes the player, the bodies and the
// characters within its radius. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// An explosion at `centre`; the character pass runs only when `characterSwitch` is 0 or
// more, `playerValue` goes to the player's damage procedure. Started by the built-in
// "makeradialdamage" and the effect-object line "radial_damage". Nothing is hurt until the
// damage work arrives.
void MakeRadialDamage(const Vec3& centre, float radius, float power, int32_t characterSwitch,
                      int32_t playerValue);
