#include "sim/gfx_objects.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {
char gTypeNames[kMaxGfxObjectTypes + 1][kGfxObjectTypeNameSize];
int32_t gTypeCount = 1;
} // namespace

GfxObjectListRecord GfxObjects;
GfxScriptStateRecord GfxScriptState;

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

int32_t AddGfxObject(const GfxObject& object) {
    if (GfxObjects.count >= kMaxGfxObjects) return -1;
    GfxObjects.objects[GfxObjects.count] = object;
    return GfxObjects.count++;
}

int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position) {
    if (type <= 0 || type >= GfxObjectTypeCount()) return -1;
    GfxObject object{};
    object.type = type;
    object.startPosition = position;
    object.position = position;
    object.speed = GfxScriptState.spawnVelocity;
    return AddGfxObject(object);
}

void ClearGfxObjects() {
    std::memset(&GfxObjects, 0, sizeof GfxObjects);
    GfxScriptState.spawnVelocity = {0.0f, 0.0f, 0.0f};
}

GfxObject GfxObjectFromData(int32_t type, const float* data) {
    GfxObject object{};
    object.type = type;
    object.flags = static_cast<uint32_t>(TruncToInt(data[0]));
    object.position = {data[1], data[2], data[3]};
    object.speed = {data[4], data[5], data[6]};
    object.angularSpeed = {data[7], data[8], data[9]};
    object.size = {data[10], data[11], data[12]};
    object.angle = {data[13], data[14], data[15]};
    object.lifetime = TruncToInt(data[16]);
    object.creationValue = static_cast<uint16_t>(TruncToInt(data[17]));
    object.id = static_cast<uint16_t>(TruncToInt(data[18]));
    return object;
}
