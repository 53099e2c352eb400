#include "render/script_drawing.h"

#include <cstdio>
#include <cstring>

#include "render/device_lifecycle_local.h"
#include "render/device_state_local.h"
#include "render/render_presets_local.h"
#include "render/texture_table_local.h"
#include "world/world.h"

int32_t SimpleTextureMode = 0;
ScriptRenderStateRecord ScriptRenderState;

void GetTexture(const char* name, int32_t* cachedSlot) {
    if (!name || !name[0]) return;
    std::snprintf(ScriptRenderState.texture, sizeof ScriptRenderState.texture, "%s", name);
    if (!RendererReady || !DeviceState.device || !cachedSlot) return;
    int32_t id = *cachedSlot;
    const bool cached = id > 0 && id < kResourceSlots && ExtTextures[id].image.pixels &&
                        std::strncmp(ExtTextures[id].name, name, sizeof ExtTextures[id].name) == 0;
    if (!cached) id = *cachedSlot = LoadExtTexture(name);
    if (id <= 0 || id >= kResourceSlots) return;
    TextureImage& image = ExtTextures[id].image;
    int32_t slot = int32_t(image.deviceSlot);
    const uint32_t levels = image.levelCount < 10 ? image.levelCount : 10;
    d3dAllocTexture(image.pixels, &slot, uint32_t(image.width), uint32_t(image.height), levels ? levels : 1,
                    image.bytesPerPixel, image.format);
    image.deviceSlot = uint32_t(slot);
}

void ScriptSetRenderMode(int32_t preset) {
    ScriptRenderState.renderMode = preset;
    SetRenderMode(preset);
}

void ScriptSetZWrite(bool on) {
    ScriptRenderState.depthWrite = on;
    d3dSetZWrite(on);
}

void ScriptSetAlphaRef(int32_t value) {
    ScriptRenderState.alphaRef = value;
    d3dSetAlphaRef(static_cast<uint32_t>(value));
}
