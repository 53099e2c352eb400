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
// The image id (ExtTextures index) of `name`, through and into the caller's cache, loading
// the image when needed but neither uploading nor binding it; 0 for an empty or missing name.
int32_t FindTextureByName(const char* name, int32_t* cachedId);
// Binds texture `id` as GetTexture does: ids below 1024 name ExtTextures (up to 10 levels),
// ids from 1024 on the sector light map id - 1024 (one level). Ids that name nothing loaded,
// as sector files may hold, bind nothing.
constexpr int32_t kLightMapTextureIds = 1024;
void BindTextureById(int32_t id);
// Binds sector light-map record `record` (one level); nothing outside the table.
void UploadTextureRecord(int32_t record);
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
