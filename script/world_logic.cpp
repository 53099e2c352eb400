#include "script/world_logic.h"

#include "script/action_run.h"
#include "script/triggers.h"

// The full ordered step arrives with the action run loop.
void UpdateWorldLogic() {
    UpdateTriggers();
    RunActions(0);
}
