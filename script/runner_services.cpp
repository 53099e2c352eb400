#include "script/procedure_compiler_local.h"
#include "script/runner_services.h"

#include <cstdio>

#include "script/procedure_compiler.h"
#include "world/world.h"

void SelectScriptResource(uint32_t opcode, const char* name, int32_t* cachedSlot) {
    // The lookups may lower-case their argument in place; the line's text stays as compiled.
    char copy[kLineTextLimit];
    std::snprintf(copy, sizeof copy, "%s", name ? name : "");
    switch (opcode) {
    case kOpModel: GetModel(copy, cachedSlot); break;
    case kOpWav: GetWav(copy, cachedSlot); break;
    case kOpTrack: GetTrack(copy, cachedSlot); break;
    case kOpPath: GetPath(copy, cachedSlot); break;
    default: break;
    }
}
