/*
 * Gives the emitters and effect-object procedures minimal simulation services. Spawning appends a
 * zeroed object to the main list with the current GfxSpawnVelocity. Light procedures run through
 * the general procedure runner, which writes LightBeingBuilt, and lights are appended to the table
 * directly. The physics, decal, damage and game-object calls do nothing and return -1, null or
 * zero.
 */
#include "sim/effect_services.h"

#include <cstdio>
#include <cstring>

#include "core/hud_messages.h"
#include "script/engine_vars.h"
#include "script/procedure_runner.h"
#include "sim/gfx_objects.h"

GfxObjectListRecord GfxObjects;
Vec3 GfxSpawnVelocity = {0.0f, 0.0f, 0.0f};
DynamicLightTable DynamicLights;
DynamicLight LightBeingBuilt;
GfxEventRecord GfxEvent;

int32_t SpawnGfxObjectByType(int32_t type, const Vec3& position) {
    // Type 0 marks a free record, so it is rejected along with types past the known count.
    if (type <= 0 || type >= GfxObjectTypeCount() || GfxObjects.count >= kMaxGfxObjects) return -1;
    const int32_t index = GfxObjects.count++;
    GfxObject& object = GfxObjects.objects[index];
    object = GfxObject{};
    object.type = type;
    object.position = position;
    // Each object spawned takes whatever velocity was set last; this function does not reset it.
    object.speed = GfxSpawnVelocity;
    return index;
}

void ToPathLocal(GfxObject&) {}

void ClearGfxObjects() {
    std::memset(&GfxObjects, 0, sizeof GfxObjects);
    GfxSpawnVelocity = {0.0f, 0.0f, 0.0f};
}

// The procedure fills LightBeingBuilt while it runs, and the result is copied back into `light`
// afterwards. Only 0 is screened before RunProcedure.
void EvalLightProcedure(int32_t procedure, DynamicLight& light) {
    light = DynamicLight{};
    light.sector = -1;
    if (procedure == 0) return;
    LightBeingBuilt = light;
    RunProcedure(procedure);
    light = LightBeingBuilt;
}

int32_t AddProcedureLight(const char* name, const Vec3& position, int32_t key) {
    char procedureName[96];
    std::snprintf(procedureName, sizeof procedureName, "%s.init", name ? name : "");
    const int32_t procedure = FindProcedure(procedureName, 0);
    if (procedure == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Procedure '%s' not found.", procedureName);
        addmessage(text, kGreyMessageColour);
        return -1;
    }
    // The table is checked before evaluation, so a full table skips running the procedure.
    if (DynamicLights.count >= kMaxDynamicLights) return -1;
    DynamicLight light;
    EvalLightProcedure(procedure, light);
    light.position = position;
    light.key = key;
    light.procedure = procedure;
    DynamicLights.lights[DynamicLights.count] = light;
    return DynamicLights.count++;
}

void ClearDynamicLights() { std::memset(&DynamicLights, 0, sizeof DynamicLights); }

// These return the values callers treat as "none": -1, null or zero vectors.
int32_t SpawnPhysicsItem(const char*, const Vec3&) { return -1; }
void ThrowPhysicsBody(int32_t, const Vec3&, float) {}
void* BuildDecalModel(const Vec3&, const Vec3&, float, float) { return nullptr; }
void* BodyPartModel(int32_t, int32_t, Vec3& offset) {
    offset = {0.0f, 0.0f, 0.0f};
    return nullptr;
}
void RadialDamage(const Vec3&, float, float, int32_t, int32_t) {}
Vec3 HostPlayerDirection() { return {0.0f, 0.0f, 0.0f}; }
int32_t SpawnGameObject(int32_t, const Vec3&, int32_t) { return -1; }
