// Sound files: the wave form and the whole-file compressed form.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

// Loads the same bytes once as a wave file and once as a compressed file into one Sample. It traps
// when an uncompressed wave's loop range falls outside its bytes, then releases the sample and
// compares engine memory with the level taken before loading.
FUZZ_TARGET(sound_file) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/sounds/fuzz.wav", data, size);
    fuzz::WriteScratchFile("data/sounds/fuzz.ogg", data, size);
    const uint32_t baseline = MemoryInUse(EngineMemory);
    Sample sample;
    bool returned = fuzz::Guarded([&] { LoadWav("data\\sounds\\fuzz.wav", &sample); });
    if (sample.data && !sample.compressed) {
        // The drivers play loopStart .. loopEnd out of size bytes.
        if (sample.loopStart < 0 || sample.loopEnd < sample.loopStart ||
            uint32_t(sample.loopEnd) > sample.size) {
            std::fprintf(stderr, "loop %d..%d outside %u bytes\n", sample.loopStart,
                         sample.loopEnd, sample.size);
            __builtin_trap();
        }
    }
    // This second load reuses the first load's Sample, and only one ReleaseSample follows both
    // loads.
    returned &= fuzz::Guarded([&] { LoadWav("data\\sounds\\fuzz.ogg", &sample); });
    ReleaseSample(sample);
    fuzz::ResetResources();
    // Memory is compared only when both Guarded calls reported true.
    if (returned) fuzz::CheckMemoryBalance(baseline, "sound_file");
}
