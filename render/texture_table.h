// The texture table: device textures keyed by the address of the source pixels, released
// with the device or the area (the table and the upload: render/texture_table_local.h).
#pragma once

#include <cstdint>

struct TextureStateRecord {
    // was UploadTexTime and UploadTexCount: texture uploads over the run, logged at
    // shutdown: milliseconds spent creating and filling device textures, and how many
    // were made.
    int32_t uploadTexTime = 0;
    int32_t uploadTexCount = 0;
    int textureCount = 0;        // was TextureCount: textures in TextureTable
    int textureUploadBytes = 0;  // was TextureUploadBytes: since the renderer started
    int bindStage = 0;           // was BindStage: stage d3dAllocTexture binds into
    int uploadRowPixels = 0;     // was UploadRowPixels: source row length of the next upload (0: packed)
    uint32_t lastTextureWidth = 0;   // was LastTextureWidth: of the last upload
    uint32_t lastTextureHeight = 0;  // was LastTextureHeight
};
extern TextureStateRecord TextureState;

// Unbinds stages 0-3 and releases every texture (with a device); empties the table.
void ReleaseTextures();
// The image owning `pixels` is about to free or replace them: its texture is released
// and its slot forgotten, so a later image at the same address never gets it. The slot is
// free for the next upload; forgotten slots at the end of the table leave the count.
void ForgetTexturePixels(const void* pixels);
