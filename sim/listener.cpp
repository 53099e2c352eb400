#include "sim/listener.h"

int32_t ListenerAmbientOverride = 0;
