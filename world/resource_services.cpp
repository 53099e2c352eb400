/*
 * Bridges from the resource loaders to the platform, memory, script, audio and renderer modules,
 * each a few lines. The area library lookup is held in one file-local pointer that
 * SetAreaLibraryLookup installs and AreaLibraryExport consults.
 */
#include "world/resource_services.h"

#include <cstdio>

#include "audio/audio.h"
#include "core/core.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script/script.h"
#include "world/texture_image.h"

void MarkDataFile(const char* path) {
    if (DebugVars.checkfiles && path) platform::SetHiddenAttribute(path);
}

bool ReadDataFile(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    MarkDataFile(path);
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return false;
    // The size comes from seeking to the end; if the seek or ftell fails, length stays -1 and the
    // read is refused.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    bool ok = length >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(length));
        // A file that shrinks meanwhile is read as far as it goes.
        out.resize(std::fread(out.data(), 1, out.size(), f));
        ok = !std::ferror(f);
    }
    std::fclose(f);
    // Every failing path, including a stream error after part of the file was read, returns with
    // `out` empty.
    if (!ok) out.clear();
    return ok;
}

void* AllocCounted(size_t size) {
    void* block = MemAlloc(EngineMemory, size);
    if (!block) AbnormalHalt("Memory allocation error");
    return block;
}

void FreeCounted(void* block) { MemFree(EngineMemory, block); }

uint32_t FindProcedureQuietly(const char* name) {
    int32_t index = FindProcedure(name, 0);
    // Any index of 0 or below from FindProcedure maps to 0, so 0 is the only "none" answer.
    return index > 0 ? static_cast<uint32_t>(index) : 0;
}

// The driver's stop forgets every voice, the music and anything cached by data pointer.
void StopSampleUse(const Sample&) { AudioStop(); }

void ForgetDeviceTexture(TextureImage& image) {
    ForgetTexturePixels(image.pixels);
    // The slot number is cleared with the device texture, so the image keeps no number for a
    // texture that was dropped.
    image.deviceSlot = 0;
}

namespace {
// Null until SetAreaLibraryLookup runs; until then every export lookup answers null.
void* (*AreaLibraryLookup)(const char*) = nullptr;
}

void* AreaLibraryExport(const char* name) { return AreaLibraryLookup ? AreaLibraryLookup(name) : nullptr; }
void SetAreaLibraryLookup(void* (*lookup)(const char* name)) { AreaLibraryLookup = lookup; }
