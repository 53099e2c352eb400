// The sky gradients: a colour table read from an image and the colour per vertex of the sky
// model it is laid over, which the sky drawing uses. Loaded by "r.loadskyspheregradient" and
// "r.loadskyplanegradient". Main thread only.
#pragma once

#include <cstdint>

constexpr int kSkyTableSide = 256;
constexpr int kSkyVertexColours = 16384;  // room for the largest sky model
// One sky's colour table (row = second index) and the colour per vertex of its model, which
// the renderer uses when it draws that sky.
struct SkyGradient {
    uint32_t table[kSkyTableSide * kSkyTableSide];
    uint32_t vertexColours[kSkyVertexColours];
    int32_t vertexCount;
};
extern SkyGradient SkySphereGradient;
extern SkyGradient SkyPlaneGradient;

// "r.loadskyspheregradient" / "r.loadskyplanegradient" with an image in "data\textures".
void LoadSkySphereGradient(const char* name);
void LoadSkyPlaneGradient(const char* name);
