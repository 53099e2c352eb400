// Named state presets: the blend modes command lists select by number, the texture-stage
// set-ups of lightmapped and single-textured geometry, the default blend states.
#pragma once

#include <cstdint>

constexpr int kBlendReplace = 1148;   // "blend_replace"
constexpr int kBlendAdd = 1149;       // "blend_add"
constexpr int kBlendLightmap = 1150;  // "blend_lightmap"
constexpr int kBlendDetail = 1151;    // "blend_detail"
constexpr int kBlendNone = 1152;      // "blend_none"
constexpr int kBlendAdd1 = 1153;      // "blend_add1"

struct RenderPresetsRecord {
    int lastRenderMode = 0;           // was LastRenderMode: the mode SetRenderMode last got
    int keepTextures = 0;             // was KeepTextures: while set, 1148 and 1149 change nothing
    uint32_t drawColor = 0xFFFFFFFF;  // was DrawColor: ARGB of the immediate polygon drawers
};
extern RenderPresetsRecord RenderPresets;

// Stage-0 blend presets 1148-1153; any other mode is only remembered.
void SetRenderMode(int mode);
void SetDefaultBlendStates();
void SetLightmapStages();
void SetSingleTextureStages();
// 0: depth test off (compare always); otherwise LESSEQUAL, or GREATEREQUAL with d.izorder.
void SetZFunc(int mode);
void SetDrawColor(uint32_t argb);
// FOGSTART and FOGEND at the given fractions of the view distance.
void SetDepthRange(float start, float end);
