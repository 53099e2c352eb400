// The action run loop: advances every action thread's clock, rebuilds each moving group from
// its rest pose, runs the sections and carries what stands on the groups. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

// restore 0: a normal frame; 1: after a saved game was read back, only rebuild the poses.
// `time` is the frame being stepped: threads advance by its milliseconds.
void RunActions(int32_t restore, const FrameTimeRecord& time);
