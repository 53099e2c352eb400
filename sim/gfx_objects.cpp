#include "sim/gfx_objects.h"

#include <cstdio>

namespace {
char gTypeNames[kMaxGfxObjectTypes + 1][kGfxObjectTypeNameSize];
int32_t gTypeCount = 1;
} // namespace

int32_t GfxObjectTypeCount() { return gTypeCount; }
const char* GfxObjectTypeName(int32_t type) {
    return type >= 1 && type < gTypeCount ? gTypeNames[type] : nullptr;
}
int32_t AddGfxObjectType(const char* name) {
    if (gTypeCount > kMaxGfxObjectTypes) return 0;
    std::snprintf(gTypeNames[gTypeCount], kGfxObjectTypeNameSize, "%s", name ? name : "");
    return gTypeCount++;
}
void ClearGfxObjectTypes() { gTypeCount = 1; }
void CreateGfxObject(int32_t, const Vec3&) {}

int32_t LiveGfxObjectCount() { return 0; }
int32_t LiveGfxObjectType(int32_t) { return 0; }

void UpdateServerGfxObjects() {}
void UpdateClientGfxObjects() {}
void UpdateGfxObjects() {}
