// Lens flares: the lights with a flare seen in the frame's sector render list, kept across
// frames while their light stays in view. The renderer lists and draws them; the effect-object
// update decides their visibility and fades their brightness. Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kMaxFlares = 62;

struct Flare {
    Vec3 position;       // world position
    int32_t key;         // sector x 256 + light index
    int32_t visible;     // the occlusion result, 0 when added
    float size;          // the light's flare size x 0.25
    float intensity;     // the target: the light's flare intensity x 8
    float brightness;    // what is drawn; moves toward the target while visible, else toward 0
    float r, g, b;       // the light's colour, 0..255 each
    int32_t traceTimer;  // ms until the next occlusion trace, 0 when added
    int32_t lastSeen;    // frame-start ms of the last frame that listed the light
};
struct FlareListRecord {
    Flare flares[kMaxFlares];
    int32_t count;
};
extern FlareListRecord Flares;

// Refreshes the flare of `key` (its lastSeen becomes the frame's start time) or appends a
// new one while fewer than 62 exist; a full list ignores the light.
void AddFlare(float x, float y, float z, int32_t key, float size, float intensity, float r, float g, float b);
// No flares (the map load and the game reset).
void ClearFlares();
