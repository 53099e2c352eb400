/*
 * Looks up action a and its thread t by index and binds that thread's saved values; any index out
 * of range does nothing.
 */
#include "script/action_threads.h"

#include "script/action_threads_local.h"
#include "script/actions.h"
#include "script/group_motion_local.h"

void BindThreadVars(int32_t a, int32_t t) {
    if (a < 0 || a >= Actions.count || a >= kActionCapacity || t < 0 || t >= kActionThreadSlots) return;
    Action& action = Actions.records[a];
    BindThreadVars(action, action.threads[t].savedValues);
}
