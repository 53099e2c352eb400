// Ogg Vorbis files encoded from 16-bit PCM, for the demo's streamed sounds and for fixtures.
#pragma once

#include <cstdint>
#include <vector>

namespace kdata {

struct OggFileDesc {
    uint32_t sampleRate = 44100;
    int channels = 1;               // 1 or 2; samples interleaved
    std::vector<int16_t> samples;
    float quality = 0.3f;           // Vorbis VBR quality, -0.1 to 1.0
};

// The whole stream: the three header packets, then the audio. Empty when the encoder refuses
// the parameters.
std::vector<uint8_t> OggVorbisFile(const OggFileDesc& desc);

} // namespace kdata
