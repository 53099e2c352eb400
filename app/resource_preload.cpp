/*
 * Loads external resources named by compiled script lines. Each line's opcode, text and cache slot
 * from procedures, shader lists and action sections go to PreloadResource, which picks a loader by
 * opcode. The engine's memory use before and after gives the reported size.
 */
#include "app/resource_preload.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "script/script.h"
#include "world/world.h"

namespace {

void PreloadLines(ScriptInstruction* lines, int32_t count) {
    // A null line array is skipped, and a count of zero or less loops no times.
    if (!lines) return;
    for (int32_t i = 0; i < count; ++i) PreloadResource(lines[i].opcode, LineText(lines[i]), &lines[i].cache);
}

} // namespace

void PreloadScriptResources() {
    int64_t before = static_cast<int64_t>(MemoryInUse(EngineMemory));
    printlog("Preloading external resources...");
    // Procedure index 0 is not visited.
    for (int32_t p = 1; p < Procedures.count; ++p)
        PreloadLines(Procedures.records[p].lines, Procedures.records[p].lineCount);
    for (int32_t s = 0; s < Shaders.count; ++s)
        PreloadLines(Shaders.records[s].lines, Shaders.records[s].lineCount);
    for (int32_t a = 0; a < Actions.count; ++a) {
        ActionSectionArray& sections = Actions.records[a].sections;
        for (int32_t k = 0; sections.data && k < sections.count; ++k)
            PreloadLines(sections.data[k].lines, sections.data[k].lineCount);
    }
    int64_t grown = static_cast<int64_t>(MemoryInUse(EngineMemory)) - before;
    // Bytes are shifted to kilobytes, so 3145728 bytes prints "3072K"; a shrink prints a negative
    // number.
    ConsolePrintf("%dK of data preloaded.", static_cast<int32_t>(grown >> 10));
}

void PreloadResource(uint32_t type, const char* name, int32_t* cachedSlot) {
    if (!name || std::strchr(name, '*')) return;
    char text[kResourceNameSize];
    // Names longer than the buffer are cut before lookup.
    std::snprintf(text, sizeof text, "%s", name);
    switch (type) {
    case kPreloadTexture:
    case kPreloadSimpleTexture: PreloadNamedResource(text, cachedSlot); break;
    case kPreloadModel: GetModel(text, cachedSlot); break;
    case kPreloadWav:
    case kPreloadVoice:
    case kPreloadLocalVoice:
        // Only names containing ".wav" are loaded for sound opcodes.
        if (std::strstr(text, ".wav")) GetWav(text, cachedSlot);
        break;
    case kPreloadTrack: GetTrack(text, cachedSlot); break;
    case kPreloadPath: GetPath(text, cachedSlot); break;
    default: break;
    }
}

void PreloadNamedResource(const char* name, int32_t* cachedSlot) {
    if (!name || !*name) return;
    // A slot from 1 to kResourceSlots-1 that has pixels and the same name is kept; otherwise the
    // slot is replaced with the new load's slot.
    int32_t slot = *cachedSlot;
    if (slot > 0 && slot < kResourceSlots && ExtTextures[slot].image.pixels &&
        std::strcmp(ExtTextures[slot].name, name) == 0)
        return;
    *cachedSlot = LoadExtTexture(name);
}
