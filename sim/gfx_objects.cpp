/*
 * Keeps the effect-object type table and three fixed-size object lists (main, server, client
 * copy), each holding its live records in the first `count` slots. Create_GFX_VTL builds the types
 * from the loaded procedures: each "<type>.draw" names a type, and its hooks are looked up as
 * "<type>.<hook>". Spawning builds a fresh record and runs the type's init hook on it, then keeps
 * it or releases what the init attached. Records cross machines in a 176-byte form; the client
 * reader rewrites body, path and sector numbers that mean nothing on this machine. Script views
 * copy chosen fields to and from float slots.
 */
#include "sim/gfx_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/script.h"
#include "sim/dynamic_lights.h"
#include "sim/gfx_objects_local.h"
#include "sim/item_respawns.h"
#include "sim/physics_world.h"
#include "sim/record_bytes_local.h"
#include "world/world.h"

// The count starts at 1 so that type number 0 stays free to mean "no type".
GfxObjectTypeTable GfxObjectTypes = {{}, 1};
GfxObjectListRecord GfxObjects;
GfxScriptStateRecord GfxScriptState;
ServerGfxObjectListRecord ServerGfxObjects;
ServerGfxObjectListRecord ClientGfxObjects;

namespace {

constexpr Mat3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

using gfx_local::SetScriptVar;
using gfx_local::WorldFrozen;

// A new record as every spawn starts it: scale 1, no sector hit yet, no turn.
GfxObject NewGfxObject(int32_t type, const Vec3& position) {
    GfxObject object{};
    object.type = static_cast<uint16_t>(type);
    object.startPosition = position;
    object.position = position;
    object.size = {1.0f, 1.0f, 1.0f};
    object.hitSector = -1;
    object.rotation = kIdentity;
    return object;
}

// The init procedure of a type, or 0 for a number outside the table.
int32_t InitHook(int32_t type) {
    const GfxObjectType* record = FindGfxObjectTypeRecord(type);
    return record ? record->init : 0;
}

// The buffer fits a full 67-character type name, a dot and the longest hook name, e.g. "spark" and
// "clcollision" give "spark.clcollision"; snprintf cuts anything longer.
int32_t FindHook(const char* typeName, const char* hook) {
    char name[kGfxObjectTypeNameSize + 16];
    std::snprintf(name, sizeof name, "%s.%s", typeName, hook);
    return FindProcedure(name, 0);
}

} // namespace

int32_t GfxObjectTypeCount() { return GfxObjectTypes.count; }
const GfxObjectType* FindGfxObjectTypeRecord(int32_t type) {
    // Valid numbers run from 1 to count - 1, so an empty table (count 1) gives null for every
    // number.
    return type >= 1 && type < GfxObjectTypes.count ? &GfxObjectTypes.types[type] : nullptr;
}
const char* GfxObjectTypeName(int32_t type) {
    const GfxObjectType* record = FindGfxObjectTypeRecord(type);
    return record ? record->name : nullptr;
}

void CreateGfxObjectType(int32_t type) {
    if (type < 1 || type >= GfxObjectTypes.count) return;
    GfxObjectType& t = GfxObjectTypes.types[type];
    // This array and `names` must list the hooks in the same order, and the loop below assumes
    // both hold exactly 10 entries.
    int32_t* hooks[] = {&t.init, &t.draw, &t.run, &t.svrun, &t.clrun, &t.collision, &t.clcollision, &t.done, &t.svdone, &t.cldone};
    const char* names[] = {"init", "draw", "run", "svrun", "clrun", "collision", "clcollision", "done", "svdone", "cldone"};
    for (int k = 0; k < 10; ++k) *hooks[k] = FindHook(t.name, names[k]);
}

int32_t AddGfxObjectType(const char* name) {
    // A full table returns 0, which is also the "no type" number, so callers cannot tell the two
    // apart.
    if (GfxObjectTypes.count >= kMaxGfxObjectTypes) return 0;
    GfxObjectType& t = GfxObjectTypes.types[GfxObjectTypes.count];
    // The slot is zeroed first so that no hooks or name left in it earlier survive.
    t = GfxObjectType{};
    std::snprintf(t.name, sizeof t.name, "%s", name ? name : "");
    // The count is raised before CreateGfxObjectType runs, because that function rejects any
    // number at or above the count.
    const int32_t type = GfxObjectTypes.count++;
    CreateGfxObjectType(type);
    return type;
}

void SetEntityTypeHooks(int32_t entityType, const char* name) {
    // The number is checked against both the live count and the slot count, so it stays inside the
    // EntityTypes array.
    if (entityType < 1 || entityType >= EntityTypeCount || entityType >= kEntityTypeSlots || !name) return;
    EntityType& e = EntityTypes[entityType];
    e.drawProcedure = FindHook(name, "draw");
    e.runProcedure = FindHook(name, "run");
    e.damageProcedure = FindHook(name, "damage");
}

void ClearGfxObjectTypes() {
    std::memset(&GfxObjectTypes, 0, sizeof GfxObjectTypes);
    GfxObjectTypes.count = 1;
}

void Create_GFX_VTL() {
    ClearGfxObjectTypes();
    // Procedure 0 is skipped, and the scan stops at the first empty name or at either bound.
    for (int32_t i = 1; i < Procedures.count && i < kProcedureCapacity; ++i) {
        const char* name = Procedures.records[i].name;
        if (name[0] == '\0') break;
        const char* draw = std::strstr(name, ".draw");
        if (!draw) continue;
        char typeName[kGfxObjectTypeNameSize];
        // The type name is what stands before the first ".draw": for "spark.draw", draw - name is
        // 5, which gives "spark". It is cut to fit the name field.
        std::snprintf(typeName, sizeof typeName, "%.*s", static_cast<int>(draw - name), name);
        if (const int32_t entity = FindEntityType(typeName); entity != 0) {
            SetEntityTypeHooks(entity, typeName);
            continue;
        }
        AddGfxObjectType(typeName);
        // The halt comes once the count reaches kMaxGfxObjectTypes, so filling the last slot also
        // stops the build.
        if (GfxObjectTypes.count >= kMaxGfxObjectTypes) AbnormalHalt("Too many gfx objects");
    }
    char line[64];
    std::snprintf(line, sizeof line, "GFX objects allocated: %d", GfxObjectTypes.count);
    printlog(line);
}

int32_t AddGfxObject(const GfxObject& object) {
    if (WorldFrozen() || GfxObjects.count >= kMaxGfxObjects) return -1;
    GfxObjects.objects[GfxObjects.count] = object;
    return GfxObjects.count++;
}

int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position) {
    if (type <= 0 || type >= GfxObjectTypeCount()) return -1;
    // The count at this point is the slot AddGfxObject is about to use, so the init hook can find
    // its own object by this index.
    SetScriptVar(EngineVarIndexes.index, static_cast<float>(GfxObjects.count));
    const int32_t index = AddGfxObject(NewGfxObject(type, position));
    if (index < 0) return -1;
    // The init runs on the record in place in the list; a nonzero result keeps it there.
    if (RunGfxObjectProcedure(InitHook(type), &GfxObjects.objects[index]) != 0) return index;
    // Refused: the init may have appended objects of its own, so only this slot goes, filled
    // by the last object, with what the init attached to it.
    if (index < GfxObjects.count) {
        ReleaseGfxObjectHoldings(GfxObjects.objects[index]);
        // A swap-remove: if index 5 was added when the count was 5 and the init appended two more
        // (count 7), slot 5 takes object 6 and the count drops to 6. The moved object therefore
        // changes index. The `index < count` test guards against an init that shrank the list.
        GfxObjects.objects[index] = GfxObjects.objects[GfxObjects.count - 1];
        --GfxObjects.count;
    }
    return -1;
}

int32_t SpawnGfxObject(const char* typeName, const Vec3& position) {
    const int32_t type = GetGfxObjectIndex(typeName);
    if (type == 0) {
        char text[kGfxObjectTypeNameSize + 32];
        std::snprintf(text, sizeof text, "Object %s not found.", typeName ? typeName : "");
        addmessage(text, kGreyMessageColour);
        return -1;
    }
    GfxObject object = NewGfxObject(type, position);
    // Unlike SpawnGfxObjectByType, the init sees a local copy that is not yet listed, so objects
    // it spawns come before this one in the list.
    const bool accepted = RunGfxObjectProcedure(InitHook(type), &object) != 0;
    const int32_t index = accepted ? AddGfxObject(object) : -1;
    // A refused object, or one the list has no room for, takes what its init attached along.
    if (index < 0) ReleaseGfxObjectHoldings(object);
    return index;
}

int32_t AddServerGfxObject(const GfxObject& object) {
    if (WorldFrozen() || ServerGfxObjects.count >= kMaxServerGfxObjects) return -1;
    GfxObject record = object;
    // Every server object starts with the identity rotation and no body, whatever the caller
    // passed.
    record.rotation = kIdentity;
    record.body = 0;
    RunGfxObjectProcedure(InitHook(record.type), &record);
    // The init may have added server objects of its own.
    if (ServerGfxObjects.count >= kMaxServerGfxObjects) {
        ReleaseGfxObjectHoldings(record);
        return -1;
    }
    ServerGfxObjects.objects[ServerGfxObjects.count] = record;
    return ServerGfxObjects.count++;
}

int32_t SpawnGameObject(int32_t type, const Vec3& position, int32_t creationValue) {
    if (type <= 0 || type >= GfxObjectTypeCount()) return -1;
    GfxObject object = NewGfxObject(type, position);
    // Server objects start with a zero start position rather than the spawn position.
    object.startPosition = {0.0f, 0.0f, 0.0f};
    object.creationValue = static_cast<uint16_t>(creationValue);
    return AddServerGfxObject(object);
}

int32_t SpawnGameObjectFrom(const GfxObject& maker, int32_t type, const Vec3& position) {
    if (type <= 0 || type >= GfxObjectTypeCount()) return -1;
    GfxObject object = NewGfxObject(type, position);
    object.startPosition = {0.0f, 0.0f, 0.0f};
    object.creationValue = maker.creationValue;
    // The two angles a spawner may hand over: an effect object has none to give, so they are 0.
    object.angle = {0.0f, 0.0f, 0.0f};
    object.hitSector = maker.hitSector;
    object.hitGroup = maker.hitGroup;
    object.path = maker.path;
    return AddServerGfxObject(object);
}

int32_t SpawnServerGfxObject(const char* typeName, const Vec3& position, int32_t creationValue) {
    // A name that is not found gives type 0, which SpawnGameObject turns into -1 without a
    // message.
    return SpawnGameObject(GetGfxObjectIndex(typeName), position, creationValue);
}

void ClearGfxObjects() {
    std::memset(&GfxObjects, 0, sizeof GfxObjects);
    GfxScriptState.spawnVelocity = {0.0f, 0.0f, 0.0f};
}

void ClearGameObjects() {
    ClearGfxObjects();
    std::memset(&ServerGfxObjects, 0, sizeof ServerGfxObjects);
    std::memset(&ClientGfxObjects, 0, sizeof ClientGfxObjects);
    ClearDynamicLights();
    ClearItemRespawns();
}

// `data` must hold kGfxObjectDataSize floats. Unlike NewGfxObject, this leaves the rotation, start
// position and hit sector at 0.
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
// Byte offsets: four u16 fields take bytes 0-7; six Vec3 at 12 bytes each take 8-79; age, lifetime
// and start delay take 80-91; the value pair takes 92-95; the model takes 96-99; running time,
// light counter and colour take 100-111; nine rotation floats take 112-147; and the seven ints
// from 148 end at 176, which is kGfxObjectBytes.
constexpr size_t kAtStartPosition = 8, kAtAge = 80, kAtValue = 92, kAtModel = 96, kAtRunningTime = 100;
constexpr size_t kAtRotation = 112, kAtBody = 148;
constexpr int kVectorFloats = 18;  // the six vectors from the start position on
} // namespace

void WriteGfxObject(const GfxObject& o, uint8_t out[kGfxObjectBytes]) {
    using namespace record_bytes;
    // The buffer is zeroed first so that every byte of the record is defined.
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
    // The model is always written as 0, since a pointer is meaningless on another machine.
    PutU32(out, kAtModel, 0);
    PutI32(out, kAtRunningTime, o.runningTime);
    PutI32(out, kAtRunningTime + 4, o.lightCounter);
    PutU32(out, kAtRunningTime + 8, o.lightColour);
    PutFloats(out, kAtRotation, o.rotation.m, 9);
    const int32_t tail[] = {o.body, o.hitSector, o.hitGroup, o.path, o.collisionSector, o.collisionGroup, o.hitMaterial};
    for (int k = 0; k < 7; ++k) PutI32(out, kAtBody + 4 * size_t(k), tail[k]);
}

namespace {
// The record as the bytes say, unchecked (the vectors also to `vectors`).
void DecodeGfxObject(const uint8_t* in, GfxObject& o, float vectors[kVectorFloats]) {
    using namespace record_bytes;
    o = GfxObject{};
    o.type = GetU16(in, 0);
    o.flags = GetU16(in, 2);
    o.id = GetU16(in, 4);
    o.unused6 = GetU16(in, 6);
    // The six vectors lie next to each other in the byte form, so all 18 floats are read in one
    // call; the caller checks them for finiteness as they are.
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
}
} // namespace

namespace {
// The frame adds its milliseconds to the clocks (and takes them from the start delay), and
// the client's update may set the age to lifetime - 1: clocks beyond these bounds (no object
// lives for weeks) would overflow.
void BoundClocks(GfxObject& o) {
    // The bound is 1073741824 ms, so adding one frame's milliseconds stays far below the int32
    // maximum of 2147483647.
    for (int32_t* clock : {&o.age, &o.lifetime, &o.startDelay, &o.runningTime})
        *clock = std::clamp(*clock, -kGfxClockBound, kGfxClockBound);
}
} // namespace

bool ReadGfxObject(const uint8_t* in, size_t size, GfxObject& object) {
    if (!in || size < kGfxObjectBytes) return false;
    // The record is decoded into a local copy, so a refused record leaves `object` untouched.
    GfxObject o;
    float vectors[kVectorFloats];
    DecodeGfxObject(in, o, vectors);
    // -1 is accepted as "no sector". Sectors are checked only against kMaxSectors, not against the
    // loaded area's sector count.
    const auto sectorOk = [](int32_t sector) { return sector >= -1 && sector < kMaxSectors; };
    if (o.type == 0 || o.type >= GfxObjectTypeCount()) return false;
    if (!record_bytes::AllFinite(vectors, kVectorFloats) || !record_bytes::AllFinite(o.rotation.m, 9)) return false;
    // The hit and collision groups are not range-checked here.
    if (o.body < 0 || o.path < 0 || !sectorOk(o.hitSector) || !sectorOk(o.collisionSector)) return false;
    BoundClocks(o);
    object = o;
    return true;
}

// Where ReadGfxObject refuses a record, this reader repairs the body, path and sector fields
// instead and keeps it.
bool ReadClientGfxObject(const uint8_t* in, size_t size, GfxObject& object) {
    if (!in || size < kGfxObjectBytes) return false;
    GfxObject o;
    float vectors[kVectorFloats];
    DecodeGfxObject(in, o, vectors);
    if (o.type == 0 || o.type >= GfxObjectTypeCount()) return false;
    if (!record_bytes::AllFinite(vectors, kVectorFloats) || !record_bytes::AllFinite(o.rotation.m, 9)) return false;
    BoundClocks(o);
    // Another machine's body numbers mean nothing here: the object only keeps "has a body".
    o.body = o.body != 0 ? 1 : 0;
    if (o.path < 0 || o.path >= kPathSlotCount || !PathInSlot(o.path)) o.path = 0;
    const auto sectorIn = [](int32_t sector) { return sector >= 0 && sector < SectorCount && sector < kMaxSectors; };
    // The sector test runs first so that Sectors[collisionSector] is indexed only when the number
    // is in range; short-circuit evaluation keeps the groupCount read safe.
    if (!sectorIn(o.collisionSector) || o.collisionGroup < 0 || o.collisionGroup >= kSectorGroupSlots ||
        o.collisionGroup >= Sectors[o.collisionSector].groupCount) {
        o.collisionSector = -1;
        o.collisionGroup = 0;
    }
    // The hit group is cleared together with a hit sector that names nothing here.
    if (!sectorIn(o.hitSector)) {
        o.hitSector = -1;
        o.hitGroup = 0;
    }
    object = o;
    return true;
}

// `out` must have room for `limit` times 176 bytes. The result is the smaller of the list's count
// and `limit`.
int32_t WriteServerGfxObjectsForState(uint8_t* out, int32_t limit) {
    int32_t n = 0;
    for (; n < ServerGfxObjects.count && n < limit; ++n)
        WriteGfxObject(ServerGfxObjects.objects[n], out + size_t(n) * kGfxObjectBytes);
    return n;
}

void ReplaceClientGfxObjectsFromState(const uint8_t* records, int32_t count) {
    // The list is emptied first, so null records leave it empty.
    ClientGfxObjects.count = 0;
    if (!records) return;
    for (int32_t k = 0; k < count && k < kMaxServerGfxObjects; ++k) {
        GfxObject o;
        // Refused records are skipped and the kept ones close up, so a client index can differ
        // from the server's index for the same object.
        if (ReadClientGfxObject(records + size_t(k) * kGfxObjectBytes, kGfxObjectBytes, o))
            ClientGfxObjects.objects[ClientGfxObjects.count++] = o;
    }
}

bool IsClientGfxHookProcedure(int32_t procedure) {
    if (procedure <= 0) return false;
    // This scans every type on each call.
    for (int32_t t = 1; t < GfxObjectTypes.count; ++t)
        if (GfxObjectTypes.types[t].clcollision == procedure || GfxObjectTypes.types[t].cldone == procedure) return true;
    return false;
}

bool TakeServerGfxObjectBodyPose(int32_t object, Mat3& rotation) {
    if (object < 0 || object >= ServerGfxObjects.count) return false;
    GfxObject& o = ServerGfxObjects.objects[object];
    // The field holds the body number plus one, so 0 becomes -1 and is refused.
    const int32_t body = o.body - 1;
    if (body < 0 || body >= PhysicsBodies.count || !PhysicsBodies.bodies) return false;
    // Only the position is written to the object; the orientation goes to `rotation`, and the
    // object's own rotation is left unchanged.
    o.position = PhysicsBodies.bodies[body].position;
    rotation = PhysicsBodies.bodies[body].orientation;
    return true;
}

void RenumberGfxObjectBodies(int32_t removedBody) {
    // The body field holds the body number + 1, 0 for none.
    const int32_t field = removedBody + 1;
    auto follow = [field](GfxObject& o) {
        if (o.body == field) o.body = 0;
        else if (o.body > field) --o.body;
    };
    for (int32_t k = 0; k < GfxObjects.count; ++k) follow(GfxObjects.objects[k]);
    for (int32_t k = 0; k < ServerGfxObjects.count; ++k) follow(ServerGfxObjects.objects[k]);
}

void ReleaseGfxObjectBody(GfxObject& object) {
    if (object.body <= 0) return;
    const int32_t body = object.body - 1;
    // The field is cleared before RemoveBody renumbers the lists, so this record already holds no
    // body when that happens.
    object.body = 0;
    RemoveBody(body);
}

void ReleaseGfxObjectModel(GfxObject& object) {
    Model* model = static_cast<Model*>(object.model);
    ReleaseScratchModel(model);
    object.model = nullptr;
}

void ReleaseGfxObjectHoldings(GfxObject& object) {
    ReleaseGfxObjectBody(object);
    ReleaseGfxObjectModel(object);
}

void ReleaseGfxObjectModels() {
    // Only the live records of each list are visited.
    for (int32_t k = 0; k < GfxObjects.count; ++k) ReleaseGfxObjectModel(GfxObjects.objects[k]);
    for (int32_t k = 0; k < ServerGfxObjects.count; ++k) ReleaseGfxObjectModel(ServerGfxObjects.objects[k]);
    // The client's copies never own a model: a received one is always null.
    for (int32_t k = 0; k < ClientGfxObjects.count; ++k) ClientGfxObjects.objects[k].model = nullptr;
}

// ---- script views ----------------------------------------------------------------------------

namespace {
GfxObject* ListObject(GfxObjectList list, int32_t object) {
    switch (list) {
    // Each case checks the index against the live count of its own list.
    case GfxObjectList::Main: return object >= 0 && object < GfxObjects.count ? &GfxObjects.objects[object] : nullptr;
    case GfxObjectList::ClientCopy:
        return object >= 0 && object < ClientGfxObjects.count ? &ClientGfxObjects.objects[object] : nullptr;
    case GfxObjectList::Server:
        return object >= 0 && object < ServerGfxObjects.count ? &ServerGfxObjects.objects[object] : nullptr;
    }
    // This is reached only for a value outside the enum.
    return nullptr;
}
} // namespace

bool GetGfxObjectView(GfxObjectList list, int32_t object, float* view) {
    const GfxObject* o = ListObject(list, object);
    if (!o) return false;
    // Slot layout: 0 flags, 1-15 the five vectors from the position on (the start position is left
    // out), 16 lifetime, 17 creation value, 18 id, 19 age, 20 hit material.
    view[0] = o->flags;
    const Vec3* vectors[] = {&o->position, &o->speed, &o->angularSpeed, &o->size, &o->angle};
    for (int k = 0; k < 5; ++k) {
        view[1 + 3 * k] = vectors[k]->x;
        view[2 + 3 * k] = vectors[k]->y;
        view[3 + 3 * k] = vectors[k]->z;
    }
    view[16] = static_cast<float>(o->lifetime);
    view[17] = o->creationValue;
    view[18] = o->id;
    view[19] = static_cast<float>(o->age);
    view[20] = static_cast<float>(o->hitMaterial);
    return true;
}

bool SetGfxObjectView(GfxObjectList list, int32_t object, const float* view) {
    GfxObject* o = ListObject(list, object);
    if (!o) return false;
    // Slot 20 is never written back. Values written here bypass the clamping that BoundClocks
    // applies to read records.
    o->flags = static_cast<uint16_t>(TruncToInt(view[0]));
    Vec3* vectors[] = {&o->position, &o->speed, &o->angularSpeed, &o->size, &o->angle};
    for (int k = 0; k < 5; ++k) *vectors[k] = {view[1 + 3 * k], view[2 + 3 * k], view[3 + 3 * k]};
    o->lifetime = TruncToInt(view[16]);
    o->creationValue = static_cast<uint16_t>(TruncToInt(view[17]));
    o->id = static_cast<uint16_t>(TruncToInt(view[18]));
    o->age = TruncToInt(view[19]);
    return true;
}
