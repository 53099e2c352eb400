#include "sim/player_movement.h"

#include "script/script.h"

void RunPlayerControls() { RunProcedure(HookProcedures.clientWorkControls); }
