#include "world/sector_services.h"

uint32_t SectorShaderFlags(int32_t) { return 0; }

int32_t ActionLookupCount() { return 0; }

const char* ActionLookupName(int32_t) { return nullptr; }

bool ActionLookupTarget(int32_t, int32_t&, int32_t&) { return false; }
