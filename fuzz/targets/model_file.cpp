// Model files, loaded by name as the resource tables do, then given back.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

FUZZ_TARGET(model_file) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/models/fuzz.cmf", data, size);
    const uint32_t baseline = MemoryInUse(EngineMemory);
    ModelSet set{};
    const bool returned = fuzz::Guarded([&] { LoadModel(set, "fuzz.3df"); });
    if (returned)
        for (uint32_t i = 0; i < set.modelCount; ++i) BuildFaceUvTable(*set.models[i]);
    ReleaseModelSet(set);
    fuzz::ResetResources();
    if (returned) fuzz::CheckMemoryBalance(baseline, "model_file");
}
