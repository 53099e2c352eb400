// ".map" terrain files, read through ReadMapFile as the area loader does.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

FUZZ_TARGET(map_file) {
    fuzz::ResetResources();
    const uint32_t baseline = MemoryInUse(EngineMemory);
    fuzz::WriteScratchFile("data/areas/fuzz/fuzz.map", data, size);
    fuzz::Guarded([] { ReadMapFile("data\\areas\\fuzz\\fuzz.map"); });
    fuzz::ResetResources();
    fuzz::CheckMemoryBalance(baseline, "map_file");
}
