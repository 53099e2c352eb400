#include "world/living_world.h"

void PrecashEmitters() {}
void Link_SectorAmbients() {}
