#include "world/sector_services.h"

#include "script/procedure_compiler.h"

uint32_t SectorShaderFlags(int32_t index) {
    if (index < 0 || index >= Shaders.count || index >= kShaderCapacity) return 0;
    return Shaders.records[index].flags;
}

int32_t ActionLookupCount() { return 0; }

const char* ActionLookupName(int32_t) { return nullptr; }

bool ActionLookupTarget(int32_t, int32_t&, int32_t&) { return false; }
