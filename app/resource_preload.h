// "preload_scripts_res": loads ahead of time every external resource that the compiled
// procedures, shader lists and actions name, so the first frame that needs one does not stall.
// Main thread only.
#pragma once

#include <cstdint>

// Resource opcodes of compiled lines.
constexpr uint32_t kPreloadTexture = 1;        // "texture", "detailtexture"
constexpr uint32_t kPreloadSimpleTexture = 3;  // "simpletexture"
constexpr uint32_t kPreloadModel = 4;
constexpr uint32_t kPreloadWav = 5;
constexpr uint32_t kPreloadTrack = 6;
constexpr uint32_t kPreloadPath = 7;
constexpr uint32_t kPreloadVoice = 1005;       // "create_voice"
constexpr uint32_t kPreloadLocalVoice = 1006;  // "create_localvoice"

void PreloadScriptResources();
// One line's resource by its opcode, through the line's cached slot; names with "*" are
// formed at run time and skipped.
void PreloadResource(uint32_t type, const char* name, int32_t* cachedSlot);
// A texture by name unless the cached slot already holds it.
void PreloadNamedResource(const char* name, int32_t* cachedSlot);
