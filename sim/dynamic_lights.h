// Dynamic lights: the short-lived coloured point lights the emitters, actions, effect objects
// and scripts add; each fades in, holds and fades out over the times of its light procedure,
// and the renderer lights the world with its current colour. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kMaxDynamicLights = 121;

struct DynamicLight {
    Vec3 position;
    Vec3 cameraPosition;  // the lighting pass's, each frame
    float radius;
    float colour[3];      // current red, green, blue (0..255): what the renderer uses
    float baseColour[3];  // at full strength
    float age;            // ms
    float inTime;         // ms of fading in
    float outTime;        // ms of fading out
    int32_t key;          // given by the creator; 0 from "adddynlight"
    Vec3 direction;
    // What the creating emitter or action keeps: the sector piece it belongs to (-1 none) and
    // the group listing the faces it may light (0 all). Also the procedure it came from.
    int32_t sector;
    int32_t precacheGroup;
    int32_t procedure;
};
struct DynamicLightTable {
    DynamicLight lights[kMaxDynamicLights];
    int32_t count;
};
extern DynamicLightTable DynamicLights;
// The light record being built by a light procedure (also read by the emitters' precompute).
extern DynamicLight LightBeingBuilt;

// Clears `light` (no sector) and runs the lines of light procedure `procedure` into it
// ("color", "color_r/g/b", "radius", "in_time"/"out_time" in seconds, "directionx/y/z", waves
// and assignments; other lines do nothing). 0 only clears.
void EvalLightProcedure(int32_t procedure, DynamicLight& light);
// Appends a copy of `light`; its index, or -1 while dynamic lights are off ("r.dynlights"),
// the world is frozen or the table is full.
int32_t AddDynamicLight(const DynamicLight& light);
// Adds the light of the procedure "<name>.init" at `position` under `key`; its index, or -1
// when no light was added ("Procedure '%s' not found." on the HUD for a missing procedure).
int32_t AddProcedureLight(const char* name, const Vec3& position, int32_t key);
// The light with `key`: `hint` when that light has it, else the first; -1 when none.
int32_t FindDynamicLight(int32_t hint, int32_t key);
// One frame of every light: fading in, holding, fading out and removal past in + out time.
// A light whose times add up to under 1 ms shows at full colour for one frame; one without
// fade-out time keeps full colour until it goes.
void AgeDynamicLights();
void ClearDynamicLights();
// The light's three colour amounts for the colour bytes 2, 1 and 0 (red, green, blue), as the
// model lighting adds them at the light's centre.
void DynamicLightAmounts(const DynamicLight& light, float amounts[3]);

// The built-in "adddynlight": a light from the script data block (obj_data0..: position,
// radius, colour, in-time and out-time in ms), key 0.
constexpr int kDynamicLightDataSize = 9;
void AddDynamicLightFromData(const float data[kDynamicLightDataSize]);
