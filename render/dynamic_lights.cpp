#include "render/dynamic_lights.h"

void ApplyDynamicLights() {}
