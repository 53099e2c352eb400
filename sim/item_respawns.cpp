#include "sim/item_respawns.h"

void UpdateItemRespawns() {}
