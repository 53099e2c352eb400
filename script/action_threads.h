// Action threads: what the program uses of them, the replay of the action-control events
// that the thread operations record. Starting, removing and finding threads is the folder's
// own (action_threads_local.h). Main thread only.
#pragma once

#include <cstdint>

#include "script/actions.h"

// Applies an action-control event from a recording. Indexes that name no action or thread
// are ignored.
void ApplyActionEvent(int32_t a, int32_t code, int32_t b, int32_t c);
