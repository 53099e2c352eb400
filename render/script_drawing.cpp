/*
 * Binds textures and sets blending, depth-write and alpha-test state for script lines, recording
 * each request in ScriptRenderState before handing it to the device. Ids resolve to an ExtTextures
 * image or a sector light-map image, which BindTextureImage uploads and binds only when CanBind
 * holds.
 */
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

namespace {

// Uploads (when needed) and binds an image with at most `maxLevels` of its levels.
void BindTextureImage(TextureImage& image, uint32_t maxLevels) {
    int32_t slot = int32_t(image.deviceSlot);
    // Levels are capped and never 0: levelCount 12 with maxLevels 10 gives 10, and levelCount 0
    // gives 1.
    uint32_t levels = image.levelCount < maxLevels ? image.levelCount : maxLevels;
    if (levels == 0) levels = 1;
    // d3dAllocTexture reads the slot and may rewrite it, and the image keeps it for the next bind.
    d3dAllocTexture(image.pixels, &slot, uint32_t(image.width), uint32_t(image.height), levels, image.bytesPerPixel,
                    image.format);
    image.deviceSlot = uint32_t(slot);
}

bool CanBind() { return RendererReady && DeviceState.device; }

} // namespace

void GetTexture(const char* name, int32_t* cachedSlot) {
    if (!name || !name[0]) return;
    std::snprintf(ScriptRenderState.texture, sizeof ScriptRenderState.texture, "%s", name);
    if (!CanBind() || !cachedSlot) return;
    const int32_t id = FindTextureByName(name, cachedSlot);
    if (id > 0 && id < kResourceSlots) BindTextureImage(ExtTextures[id].image, 10);
}

int32_t FindTextureByName(const char* name, int32_t* cachedId) {
    if (!name || !name[0] || !cachedId) return 0;
    const int32_t id = *cachedId;
    // A cache hit needs an in-range index, a loaded image and a matching name. On a miss, the
    // loader's result replaces the cached value.
    if (id > 0 && id < kResourceSlots && ExtTextures[id].image.pixels &&
        std::strncmp(ExtTextures[id].name, name, sizeof ExtTextures[id].name) == 0)
        return id;
    return *cachedId = LoadExtTexture(name);
}

void BindTextureById(int32_t id) {
    if (!CanBind()) return;
    if (id > 0 && id < kResourceSlots) {
        if (ExtTextures[id].image.pixels) BindTextureImage(ExtTextures[id].image, 10);
    } else if (id >= kLightMapTextureIds) {
        UploadTextureRecord(id - kLightMapTextureIds);
    }
}

void UploadTextureRecord(int32_t record) {
    if (!CanBind()) return;
    if (TextureImage* image = SectorLightMapImage(record)) BindTextureImage(*image, 1);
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
