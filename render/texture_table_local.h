// The texture table: device textures keyed by the address of the source pixels, with the
// slot cached by the caller (the image record), released with the device.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"
#include "render/texture_table.h"

struct TextureSlot {
    platform::gfx::Texture* texture;
    uint32_t width, height;  // of the uploaded top level
    const void* key;         // the first uploaded level's pixels; null: forgotten
};

constexpr int kTextureTableSize = 1024;  // slot 0 is never used; full at 1023
extern TextureSlot TextureTable[kTextureTableSize];

// Uploads the image when the table has no texture for its pixels, then binds it into
// TextureState.bindStage. `cachedSlot` is the image's remembered slot (0: none).
void d3dAllocTexture(const uint8_t* pixels, int32_t* cachedSlot, uint32_t width, uint32_t height, uint32_t levels,
                     uint32_t bytesPerPixel, uint32_t format);
// Writes new pixels into the image's existing texture.
void d3dReuploadTexture(const uint8_t* pixels, int32_t* cachedSlot, uint32_t width, uint32_t height,
                        uint32_t levels, uint32_t bytesPerPixel);
platform::gfx::Texture* FindTextureSlot(int32_t* cachedSlot, const void* key);
uint32_t TextureSizeWithMips(uint32_t width, uint32_t height, uint32_t levels, uint32_t bytesPerPixel);
// The image owning `pixels` is about to free or replace them: its texture is released
// and its slot forgotten, so a later image at the same address never gets it.
void ForgetTexturePixels(const void* pixels);
// An area texture (ExtTextures entry `id`, below 1024) or a light map (id - 1024 from 1024 on)
// bound into TextureState.bindStage.
void BindTextureById(int32_t id);
