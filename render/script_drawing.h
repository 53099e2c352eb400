// The renderer's services that script procedures draw with: texture binding, blending and
// depth state, as script lines set them (the text and quads: render/bitmap_font.h; the
// radar: render/radar.h).
//
// Without a device these only remember what was asked (so callers and tests can read it
// back) and draw nothing.
#pragma once

#include <cstdint>

// Binds the texture `name` into TextureState.bindStage, reusing the image of the caller's cached slot
// (an ExtTextures index) when its name matches, else finding or loading it; nothing while
// the renderer is not ready or `name` is empty.
void GetTexture(const char* name, int32_t* cachedSlot);
// Raised around one GetTexture call by "simpletexture"; read by the texture upload.
extern int32_t SimpleTextureMode;

// Blending presets 1148..1153 (1148: source alpha / inverse source alpha), depth writes and
// the alpha-test reference as script lines set them: remembered in ScriptRenderState, then
// handed to the device.
constexpr int32_t kRenderModeAlphaBlend = 1148;
void ScriptSetRenderMode(int32_t preset);
void ScriptSetZWrite(bool on);
void ScriptSetAlphaRef(int32_t value);

struct ScriptRenderStateRecord {
    int32_t renderMode = kRenderModeAlphaBlend;
    bool depthWrite = true;
    int32_t alphaRef = 0;
    char texture[64] = {};  // name of the texture last asked for
    // The latest text drawn with DrawFontText.
    float textX = 0.0f;
    float textY = 0.0f;
    uint32_t textColour = 0;
    int32_t textSize = 0;
    int32_t textDraws = 0;
};
extern ScriptRenderStateRecord ScriptRenderState;
