#include "sim/gfx_objects.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "sim/dynamic_lights.h"
#include "sim/record_bytes_local.h"
#include "world/world.h"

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

namespace {
constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// A new record as every spawn starts it: scale 1, no sector hit yet, no turn.
GfxObject NewGfxObject(int32_t type) {
    GfxObject object{};
    object.type = static_cast<uint16_t>(type);
    object.size = {1.0f, 1.0f, 1.0f};
    object.hitSector = -1;
    object.rotation = kIdentity;
    return object;
}
} // namespace

int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position) {
    if (type <= 0 || type >= GfxObjectTypeCount()) return -1;
    GfxObject object = NewGfxObject(type);
    object.startPosition = position;
    object.position = position;
    object.speed = GfxScriptState.spawnVelocity;
    return AddGfxObject(object);
}

void ClearGfxObjects() {
    std::memset(&GfxObjects, 0, sizeof GfxObjects);
    GfxScriptState.spawnVelocity = {0.0f, 0.0f, 0.0f};
}

// The server and client lists, the flares and the item respawn queue join this reset when
// they exist.
void ClearGameObjects() {
    ClearGfxObjects();
    ClearDynamicLights();
}

GfxObject GfxObjectFromData(int32_t type, const float* data) {
    GfxObject object{};
    object.type = static_cast<uint16_t>(type);
    object.flags = static_cast<uint16_t>(TruncToInt(data[0]));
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

// Offsets of the byte form.
namespace {
constexpr size_t kAtStartPosition = 8, kAtAge = 80, kAtValue = 92, kAtModel = 96, kAtRunningTime = 100;
constexpr size_t kAtRotation = 112, kAtBody = 148;
constexpr int kVectorFloats = 18;  // the six vectors from the start position on
} // namespace

void WriteGfxObject(const GfxObject& o, uint8_t out[kGfxObjectBytes]) {
    using namespace record_bytes;
    std::memset(out, 0, kGfxObjectBytes);
    PutU16(out, 0, o.type);
    PutU16(out, 2, o.flags);
    PutU16(out, 4, o.id);
    PutU16(out, 6, o.unused6);
    const Vec3* vectors[] = {&o.startPosition, &o.position, &o.speed, &o.angularSpeed, &o.size, &o.angle};
    for (int k = 0; k < 6; ++k) PutVec3(out, kAtStartPosition + 12 * size_t(k), *vectors[k]);
    PutI32(out, kAtAge, o.age);
    PutI32(out, kAtAge + 4, o.lifetime);
    PutI32(out, kAtAge + 8, o.startDelay);
    PutU16(out, kAtValue, o.creationValue);
    PutU16(out, kAtValue + 2, o.unused94);
    PutU32(out, kAtModel, 0);
    PutI32(out, kAtRunningTime, o.runningTime);
    PutI32(out, kAtRunningTime + 4, o.lightCounter);
    PutU32(out, kAtRunningTime + 8, o.lightColour);
    PutFloats(out, kAtRotation, o.rotation.m, 9);
    const int32_t tail[] = {o.body, o.hitSector, o.hitGroup, o.path, o.collisionSector, o.collisionGroup, o.hitMaterial};
    for (int k = 0; k < 7; ++k) PutI32(out, kAtBody + 4 * size_t(k), tail[k]);
}

bool ReadGfxObject(const uint8_t* in, size_t size, GfxObject& object) {
    using namespace record_bytes;
    if (!in || size < kGfxObjectBytes) return false;
    GfxObject o{};
    o.type = GetU16(in, 0);
    o.flags = GetU16(in, 2);
    o.id = GetU16(in, 4);
    o.unused6 = GetU16(in, 6);
    float vectors[kVectorFloats];
    GetFloats(in, kAtStartPosition, vectors, kVectorFloats);
    Vec3* fields[] = {&o.startPosition, &o.position, &o.speed, &o.angularSpeed, &o.size, &o.angle};
    for (int k = 0; k < 6; ++k) *fields[k] = {vectors[3 * k], vectors[3 * k + 1], vectors[3 * k + 2]};
    o.age = GetI32(in, kAtAge);
    o.lifetime = GetI32(in, kAtAge + 4);
    o.startDelay = GetI32(in, kAtAge + 8);
    o.creationValue = GetU16(in, kAtValue);
    o.unused94 = GetU16(in, kAtValue + 2);
    o.model = nullptr;
    o.runningTime = GetI32(in, kAtRunningTime);
    o.lightCounter = GetI32(in, kAtRunningTime + 4);
    o.lightColour = GetU32(in, kAtRunningTime + 8);
    GetFloats(in, kAtRotation, o.rotation.m, 9);
    int32_t* tail[] = {&o.body, &o.hitSector, &o.hitGroup, &o.path, &o.collisionSector, &o.collisionGroup, &o.hitMaterial};
    for (int k = 0; k < 7; ++k) *tail[k] = GetI32(in, kAtBody + 4 * size_t(k));

    const auto sectorOk = [](int32_t sector) { return sector >= -1 && sector < kMaxSectors; };
    if (o.type == 0 || o.type >= GfxObjectTypeCount()) return false;
    if (!AllFinite(vectors, kVectorFloats) || !AllFinite(o.rotation.m, 9)) return false;
    if (o.body < 0 || o.path < 0 || !sectorOk(o.hitSector) || !sectorOk(o.collisionSector)) return false;
    object = o;
    return true;
}
