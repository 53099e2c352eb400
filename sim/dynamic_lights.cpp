#include "sim/dynamic_lights.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/script.h"

DynamicLightTable DynamicLights;
DynamicLight LightBeingBuilt;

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
