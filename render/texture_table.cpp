/*
 * Keeps device textures in a fixed table keyed by the address of the pixels they were uploaded
 * from, with slot 0 unused. d3dAllocTexture looks the key up through the caller's cached slot,
 * uploads into a free slot on a miss and binds the result. d3dReuploadTexture refills an existing
 * entry, ForgetTexturePixels drops the entries of one key, and ReleaseTextures empties the whole
 * table. TextureState holds the slot count, the upload statistics and the bind stage that these
 * calls share.
 */
#include "render/texture_table_local.h"

#include <cstring>

#include "core/core.h"
#include "render/device_state_local.h"

TextureSlot TextureTable[kTextureTableSize];
TextureStateRecord TextureState;

namespace {
// "Textures buffer overflow" is shown once per table lifetime, not on every refused bind.
bool OverflowReported = false;
// TextureState.uploadTexTime before it is cut to whole milliseconds, so short uploads add up.
double UploadSeconds = 0.0;

// A slot ForgetTexturePixels emptied below the count, else the next one past it (0 when the
// table is full).
int32_t FreeTextureSlot() {
    for (int32_t i = 1; i <= TextureState.textureCount; ++i)
        if (!TextureTable[i].key && !TextureTable[i].texture) return i;
    return TextureState.textureCount < kTextureTableSize - 1 ? TextureState.textureCount + 1 : 0;
}

// Skips one mip level; e.g. 256 x 256 at 4 bytes moves `pixels` 262144 bytes on, to the 128 x 128
// level.
void DropTopLevel(const uint8_t*& pixels, uint32_t& width, uint32_t& height, uint32_t& levels,
                  uint32_t bytesPerPixel) {
    pixels += size_t(width) * height * bytesPerPixel;
    width /= 2;
    height /= 2;
    levels -= 1;
}
} // namespace

gfx::Texture* FindTextureSlot(int32_t* cachedSlot, const void* key) {
    if (!key) return nullptr;
    const int32_t cached = *cachedSlot;
    // The cached slot is tried first and trusted only while its key still matches; a hit in the
    // scan updates it, and a miss leaves it unchanged.
    if (cached >= 1 && cached <= TextureState.textureCount && TextureTable[cached].key == key)
        return TextureTable[cached].texture;
    for (int32_t i = 1; i <= TextureState.textureCount; ++i)
        if (TextureTable[i].key == key) {
            *cachedSlot = i;
            return TextureTable[i].texture;
        }
    return nullptr;
}

// Each level is a quarter of the one above, rounded down; e.g. 256 x 256 x 4 with 3 levels is
// 262144 + 65536 + 16384 = 344064 bytes.
uint32_t TextureSizeWithMips(uint32_t width, uint32_t height, uint32_t levels, uint32_t bytesPerPixel) {
    uint32_t level = width * height * bytesPerPixel;
    uint32_t total = level;
    for (uint32_t i = 1; i < levels; ++i) {
        level /= 4;
        total += level;
    }
    return total;
}

void d3dAllocTexture(const uint8_t* pixels, int32_t* cachedSlot, uint32_t width, uint32_t height, uint32_t levels,
                     uint32_t bytesPerPixel, uint32_t format) {
    if (!pixels) return;
    // Up to r.textures (at most 10) top levels are skipped while more than one remains, and one
    // more when txmaps512 is off and the image is over 256. The shifted pointer serves as both
    // lookup and stored key, so the same image under a different drop count gets its own slot.
    int32_t drops = RenderVars.textures;
    if (drops > 10) drops = 10;
    for (int32_t i = 0; i < drops; ++i)
        if (levels > 1) DropTopLevel(pixels, width, height, levels, bytesPerPixel);
    if (RenderVars.txmaps512 == 0 && (width > 256 || height > 256) && levels > 1)
        DropTopLevel(pixels, width, height, levels, bytesPerPixel);
    TextureState.lastTextureWidth = width;
    TextureState.lastTextureHeight = height;
    if (RenderVars.mipmapping == 0) levels = 1;
    while (levels >= 2 && ((width >> (levels - 1)) == 0 || (height >> (levels - 1)) == 0)) --levels;
    if (DeviceState.batch.vertexCount != 0) {
        // The binding below would change what the pending geometry is drawn with.
        d3dFlushBatch();
        d3dSetVertexMode(kBatchIndexed);
    }
    if (format == 0) format = bytesPerPixel == 2 ? gfx::kFormatA1R5G5B5 : gfx::kFormatA8R8G8B8;
    gfx::Texture* texture = FindTextureSlot(cachedSlot, pixels);
    // On a full table or a failed create or fill, the function returns without binding: the stage
    // keeps what it held and the cached slot is unchanged.
    if (!texture) {
        const int32_t slot = FreeTextureSlot();
        if (slot == 0) {
            if (!OverflowReported) addmessage("Textures buffer overflow", 0xFF909090);
            OverflowReported = true;
            return;
        }
        Stopwatch uploadWatch;
        StopwatchLap(uploadWatch);
        texture = d3dCreateTexture(width, height, levels, format, 0);
        if (!texture) {
            printlog("can't create texture in d3dAllocTexture()\n");
            const gfx::Result r = DeviceState.lastResult;
            if (r == gfx::kErrInvalidCall) printlog("  D3DERR_INVALIDCALL\n");
            if (r == gfx::kErrOutOfVideoMemory) printlog("  D3DERR_OUTOFVIDEOMEMORY\n");
            if (r == gfx::kErrOutOfMemory) printlog("  E_OUTOFMEMORY\n");
            return;
        }
        if (!d3dFillTexture(texture, width, height, levels, bytesPerPixel, pixels,
                            uint32_t(TextureState.uploadRowPixels))) {
            printlogf("can't upload texture: error %u\n", uint32_t(DeviceState.lastResult));
            d3dReleaseTexture(&texture);
            return;
        }
        UploadSeconds += double(StopwatchLap(uploadWatch));
        TextureState.uploadTexTime = int32_t(UploadSeconds * 1000.0);
        TextureState.uploadTexCount += 1;
        // A reused slot below the count leaves the count as it is; only a slot past the end raises
        // it.
        if (slot > TextureState.textureCount) TextureState.textureCount = slot;
        TextureTable[slot] = {texture, width, height, pixels};
        TextureState.textureUploadBytes += int(TextureSizeWithMips(width, height, levels, bytesPerPixel));
    }
    // A texture already in the table is bound as well, without another upload.
    d3dSetTexture(uint32_t(TextureState.bindStage), texture);
}

void d3dReuploadTexture(const uint8_t* pixels, int32_t* cachedSlot, uint32_t width, uint32_t height,
                        uint32_t levels, uint32_t bytesPerPixel) {
    // Only an image that already holds a slot is refilled. Rows are read packed here, while
    // d3dAllocTexture passes uploadRowPixels.
    if (*cachedSlot == 0 || !pixels) return;
    gfx::Texture* texture = FindTextureSlot(cachedSlot, pixels);
    if (!texture) {
        printlog("Fatal texture uploading error");
        return;
    }
    if (!d3dFillTexture(texture, width, height, levels, bytesPerPixel, pixels, 0))
        printlogf("can't upload texture: error %u\n", uint32_t(DeviceState.lastResult));
}

void ReleaseTextures() {
    // Without a device nothing is unbound or released, but the table is still emptied; the upload
    // time and count are kept.
    if (DeviceState.device) {
        for (uint32_t stage = 0; stage < 4; ++stage) d3dSetTexture(stage, nullptr);
        for (int i = 1; i <= TextureState.textureCount; ++i) d3dReleaseTexture(&TextureTable[i].texture);
    }
    std::memset(TextureTable, 0, sizeof TextureTable);
    TextureState.textureUploadBytes = 0;
    TextureState.textureCount = 0;
    OverflowReported = false;
}

void ForgetTexturePixels(const void* pixels) {
    if (!pixels) return;
    for (int i = 1; i <= TextureState.textureCount; ++i) {
        TextureSlot& slot = TextureTable[i];
        if (slot.key != pixels) continue;
        if (DeviceState.device && slot.texture) {
            // Every stage that still holds the texture is unbound before the texture is released.
            for (uint32_t stage = 0; stage < gfx::kMaxStages; ++stage)
                if (DeviceState.device->GetTexture(stage) == slot.texture) d3dSetTexture(stage, nullptr);
            d3dReleaseTexture(&slot.texture);
        }
        slot = TextureSlot{};
    }
    // Forgotten slots at the end leave the count; those below it are taken by the next uploads.
    while (TextureState.textureCount > 0 && !TextureTable[TextureState.textureCount].key &&
           !TextureTable[TextureState.textureCount].texture)
        TextureState.textureCount -= 1;
}
