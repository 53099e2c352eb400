/*
 * Storage for the frame clock and the shared run flags.
 */
#include "core/frame_time.h"

FrameTimeRecord FrameTime;
RunFlagsRecord RunFlags;
