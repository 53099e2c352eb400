#include "sim/gfx_objects.h"

int32_t GfxObjectTypeCount() { return 1; }
const char* GfxObjectTypeName(int32_t) { return nullptr; }
void CreateGfxObject(int32_t, const Vec3&) {}

int32_t LiveGfxObjectCount() { return 0; }
int32_t LiveGfxObjectType(int32_t) { return 0; }
