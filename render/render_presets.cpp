/*
 * Sets the device's fixed-function states from named presets. SetRenderMode finds its mode in a
 * six-row blend table and writes stage 0's alpha op, fog, alpha test and both blend factors. The
 * other routines set whole stage layouts (lightmapped, single-textured, default blending), the
 * depth compare, anisotropy and the fog range. RenderPresets holds the state they share: the mode
 * last asked for, the keepTextures switch that blocks two presets, and the draw colour. Every
 * device write goes through SetState or SetStage, so without a device the calls only update
 * RenderPresets.
 */
#include "render/render_presets_local.h"

#include "core/core.h"
#include "render/device_state_local.h"
#include "render/render_settings.h"

RenderPresetsRecord RenderPresets;

namespace {

// Script lines set states at any time, also before a device exists: without one they do nothing.
void SetState(uint32_t state, uint32_t value) {
    if (DeviceState.device) DeviceState.device->SetRenderState(state, value);
}
void SetStage(uint32_t stage, uint32_t state, uint32_t value) {
    if (DeviceState.device) DeviceState.device->SetTextureStageState(stage, state, value);
}

// One row of the blend table. For fog, 1 means follow r.distantfog and 0 means off. The last field
// lets keepTextures block the row.
struct BlendPreset {
    int mode;
    uint32_t alphaOp;
    int fog;  // 1: r.distantfog, 0: off
    uint32_t alphaTest, srcBlend, destBlend;
    bool skippedWhileKeepingTextures;
};

// Rows are found by their mode value, so their order does not matter. Only the replace and add
// rows can be blocked by keepTextures.
constexpr BlendPreset kBlendPresets[] = {
    {kBlendReplace, gfx::kTopModulate, 1, 1, gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha, true},
    {kBlendAdd, gfx::kTopModulate, 0, 1, gfx::kBlendSrcAlpha, gfx::kBlendOne, true},
    {kBlendLightmap, gfx::kTopModulate, 0, 0, gfx::kBlendZero, gfx::kBlendSrcColor, false},
    {kBlendDetail, gfx::kTopModulate, 1, 0, gfx::kBlendDestColor, gfx::kBlendSrcColor, false},
    {kBlendNone, gfx::kTopSelectArg2, 0, 0, gfx::kBlendOne, gfx::kBlendZero, false},
    {kBlendAdd1, gfx::kTopSelectArg2, 0, 1, gfx::kBlendSrcAlpha, gfx::kBlendOne, false},
};

} // namespace

void SetRenderMode(int mode) {
    // The mode is stored before the lookup, so an unknown mode or a blocked preset is still
    // remembered.
    RenderPresets.lastRenderMode = mode;
    for (const BlendPreset& p : kBlendPresets) {
        if (p.mode != mode) continue;
        // While keepTextures is set, replace and add return before any write, and the previous
        // blend states stay.
        if (p.skippedWhileKeepingTextures && RenderPresets.keepTextures) return;
        SetStage(0, gfx::kTssAlphaOp, p.alphaOp);
        // Example: replace with r.distantfog 0 writes fog off. Rows with fog 0 always write 0.
        SetState(gfx::kRsFogEnable, p.fog ? uint32_t(RenderVars.distantfog != 0) : 0);
        SetState(gfx::kRsAlphaTestEnable, p.alphaTest);
        SetState(gfx::kRsSrcBlend, p.srcBlend);
        SetState(gfx::kRsDestBlend, p.destBlend);
        return;
    }
}

void SetDefaultBlendStates() {
    SetStage(0, gfx::kTssColorOp, gfx::kTopModulate2x);
    SetState(gfx::kRsAlphaTestEnable, 1);
    SetState(gfx::kRsFogEnable, RenderVars.distantfog != 0);
    SetState(gfx::kRsZWriteEnable, 1);
    SetState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    SetState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    SetState(gfx::kRsAlphaRef, 0);
}

void SetLightmapStages() {
    SetStage(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
    SetStage(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    SetStage(0, gfx::kTssAlphaArg2, gfx::kTaTexture);
    SetStage(1, gfx::kTssAlphaOp, gfx::kTopModulate);
    SetStage(1, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    SetStage(1, gfx::kTssAlphaArg2, gfx::kTaTexture);
    SetStage(0, gfx::kTssTexCoordIndex, 0);
    // Stage 0 adds diffuse and texture signed (their sum minus a half). Stage 1 then doubles the
    // product of its texture and that result.
    SetStage(0, gfx::kTssColorOp, gfx::kTopAddSigned);
    SetStage(0, gfx::kTssColorArg1, gfx::kTaDiffuse);
    SetStage(0, gfx::kTssColorArg2, gfx::kTaTexture);
    // Stage 1 reads the second texture-coordinate set, stage 0 the first.
    SetStage(1, gfx::kTssTexCoordIndex, 1);
    SetStage(1, gfx::kTssColorOp, gfx::kTopModulate2x);
    SetStage(1, gfx::kTssColorArg1, gfx::kTaTexture);
    SetStage(1, gfx::kTssColorArg2, gfx::kTaCurrent);
    // This turns clamping off on stage 0. SetSingleTextureStages turns it back on.
    d3dSetTextureClamp(0, false);
}

void SetSingleTextureStages() {
    d3dSetTextureClamp(0, true);
    // Disabling stage 1 ends the cascade, so only stage 0 shapes the pixel.
    SetStage(1, gfx::kTssAlphaOp, gfx::kTopDisable);
    SetStage(1, gfx::kTssColorOp, gfx::kTopDisable);
    SetStage(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    SetStage(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    SetStage(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    SetStage(0, gfx::kTssColorOp, gfx::kTopModulate2x);
    SetStage(0, gfx::kTssColorArg1, gfx::kTaTexture);
    SetStage(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
}

void SetAnisotropy() {
    // With r.anisotropic 0, both samplers keep whatever maximum they had.
    if (!DeviceState.device || RenderVars.anisotropic == 0) return;
    DeviceState.device->SetSamplerState(0, gfx::kSampMaxAnisotropy, uint32_t(RenderVars.anisotropic));
    DeviceState.device->SetSamplerState(1, gfx::kSampMaxAnisotropy, uint32_t(RenderVars.anisotropic));
}

void SetZFunc(int mode) {
    if (mode == 0)
        SetState(gfx::kRsZFunc, gfx::kCmpAlways);
    else
        SetState(gfx::kRsZFunc, DebugVars.izorder ? gfx::kCmpGreaterEqual : gfx::kCmpLessEqual);
}

void SetDrawColor(uint32_t argb) { RenderPresets.drawColor = argb; }

void SetDepthRange(float start, float end) {
    // Example: r.view 8 gives 4096 units, so SetDepthRange(0.5, 1) puts the fog between 2048 and
    // 4096.
    const float distance = float(RenderVars.view) * 512.0f;
    d3dSetFogRange(start * distance, end * distance);
}
