#include "script/action_threads.h"

// The group motion work binds a thread's saved values into the shared lines; until it
// exists the lines keep the values the start wrote into them.
void BindThreadVars(int32_t, int32_t) {}
