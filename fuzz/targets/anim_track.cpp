// Animation tracks, read for a model whose object count the track's first word names (up to
// 8, so that most inputs get past the count check while the key tables stay small enough
// for many runs a second).
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

FUZZ_TARGET(anim_track) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/tracks/fuzz.trk", data, size);
    static Model model;
    std::memset(&model, 0, sizeof model);
    uint32_t objects = 3;
    if (size >= 4) {
        uint32_t word = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                        uint32_t(data[3]) << 24;
        if (word <= 8) objects = word;
    }
    model.objectCount = objects;
    for (uint32_t o = 0; o < objects; ++o)
        std::snprintf(model.objects[o].name, kModelObjectNameSize, "part%u", o);
    const uint32_t baseline = MemoryInUse(EngineMemory);
    AnimTrack track{};
    const bool returned = fuzz::Guarded([&] { LoadTrack(track, &model, "fuzz.trk"); });
    if (returned && track.keys && track.frameCount > 2)
        InterpolateTrackKeys(track, track.objectCount - 1 > 0 ? track.objectCount - 1 : 0,
                             track.frameCount / 2);
    ReleaseTrack(track);
    fuzz::ResetResources();
    if (returned) fuzz::CheckMemoryBalance(baseline, "anim_track");
}
