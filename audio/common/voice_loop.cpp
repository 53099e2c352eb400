/*
 * Derives a voice's loop bounds from a sample, clamping the loop end and dropping invalid loops.
 */
#include "audio/common/driver_common.h"

#include <algorithm>

VoiceLoop LoopOfSample(const Sample& sample) {
    VoiceLoop loop;
    // Clamped in 64 bits: a negative loopEnd becomes 0, one past size becomes size.
    loop.end = uint32_t(std::clamp<int64_t>(sample.loopEnd, 0, sample.size));
    loop.looping = sample.loopStart > 0 && uint32_t(sample.loopStart) < loop.end;
    loop.start = loop.looping ? uint32_t(sample.loopStart) : 0;
    return loop;
}
