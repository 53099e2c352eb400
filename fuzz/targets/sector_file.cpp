// ".csf" sector files, loaded through LoadSectorFile as the area loader's sector section
// does (both ways of building the pieces, chosen by the input's size), then released as
// an area release does.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

FUZZ_TARGET(sector_file) {
    fuzz::ResetResources();
    fuzz::ResetArea();
    RenderVars.realshadows = size & 1;
    RenderVars.subsectors = size >> 1 & 1;
    const uint32_t baseline = MemoryInUse(EngineMemory);
    fuzz::WriteScratchFile("data/areas/fuzz/sectors/fuzz.csf", data, size);
    fuzz::Guarded([] { LoadSectorFile("data\\areas\\fuzz\\sectors\\fuzz.csf"); });
    fuzz::ResetArea();
    fuzz::ResetResources();
    fuzz::CheckMemoryBalance(baseline, "sector_file");
}
