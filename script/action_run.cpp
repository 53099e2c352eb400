#include "script/action_run.h"

// The run loop arrives with the action interpreter.
void RunActions(int32_t) {}
