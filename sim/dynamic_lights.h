// Dynamic lights: the table the emitters, actions, effect objects and scripts add to, and the
// light procedures that build a light.
//
// The light record holds what its users need so far (position, radius, the key and procedure
// it came from, the sector it is bound to); colour, fade times and direction arrive with the
// light work. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kMaxDynamicLights = 121;

struct DynamicLight {
    Vec3 position;
    float radius;
    int32_t key;
    int32_t procedure;
    int32_t sector;         // sector piece, or -1
    int32_t precacheGroup;  // group listing the faces it may light, 0 for all
};
struct DynamicLightTable {
    DynamicLight lights[kMaxDynamicLights];
    int32_t count;
};
extern DynamicLightTable DynamicLights;
// The light record being built by a light procedure.
extern DynamicLight LightBeingBuilt;

// Clears `light` and runs light procedure `procedure` into it (0: only clears).
void EvalLightProcedure(int32_t procedure, DynamicLight& light);
// Adds the light of the procedure "<name>.init" at `position` under `key`; its index, or -1
// when no light was added ("Procedure '%s' not found." on the HUD for a missing procedure).
int32_t AddProcedureLight(const char* name, const Vec3& position, int32_t key);
void ClearDynamicLights();
// The light's three colour amounts for the colour bytes 2, 1 and 0 (red, green, blue), as the
// model lighting adds them at the light's centre.
void DynamicLightAmounts(const DynamicLight& light, float amounts[3]);

// The built-in "adddynlight": a light from the script data block (obj_data0..: position,
// radius, colour, in-time, out-time), key 0.
constexpr int kDynamicLightDataSize = 9;
void AddDynamicLightFromData(const float data[kDynamicLightDataSize]);
