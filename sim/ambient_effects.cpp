#include "sim/ambient_effects.h"

void SpawnAmbientEffects() {}
