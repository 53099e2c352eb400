// RIFF WAVE files as the engine reads them: the canonical 44-byte header (16-bit mono), the
// PCM bytes, then optionally a sampler chunk with one loop and any trailing bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kdata {

struct WavLoop {
    int32_t start;  // sample frames
    int32_t end;
};

struct WavFileDesc {
    uint32_t sampleRate = 44100;
    std::vector<uint8_t> pcm;
    std::optional<WavLoop> loop;  // a "smpl" chunk directly after the PCM bytes
    // Written into the "data" length instead of the PCM size, to make lying files.
    std::optional<uint32_t> dataLength;
    std::vector<uint8_t> trailer;  // bytes after everything else
};

std::vector<uint8_t> WavFile(const WavFileDesc& desc);

} // namespace kdata
