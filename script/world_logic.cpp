#include "script/world_logic.h"

// Actions, triggers and emitters arrive with the world-logic work.
void UpdateWorldLogic() {}
