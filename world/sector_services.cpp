/*
 * Reads the scripting tables for the sector code, each read bounded by both the table's count and
 * its fixed capacity.
 */
#include "world/sector_services.h"

#include "script/script.h"

uint32_t SectorShaderFlags(int32_t index) {
    // Both limits are tested, so a count above the capacity cannot index past the records.
    if (index < 0 || index >= Shaders.count || index >= kShaderCapacity) return 0;
    return Shaders.records[index].flags;
}

int32_t ActionLookupCount() { return Actions.count; }

const char* ActionLookupName(int32_t index) {
    if (index < 0 || index >= Actions.count || index >= kActionCapacity) return nullptr;
    return Actions.records[index].name;
}

bool ActionLookupTarget(int32_t index, int32_t& sector, int32_t& group) {
    if (index < 0 || index >= Actions.count || index >= kActionCapacity) return false;
    // Only the first thread slot gives the default target.
    sector = Actions.records[index].threads[0].sector;
    group = Actions.records[index].threads[0].group;
    return true;
}
