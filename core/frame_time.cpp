#include "core/frame_time.h"

FrameTimeRecord FrameTime;
int32_t GameRunning = 0;
int32_t NeedRVM = 0;
int32_t NeedRDI = 0;
