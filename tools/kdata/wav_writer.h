// RIFF WAVE files: by default the canonical 44-byte header (16-bit mono PCM), the PCM bytes,
// then optionally a sampler chunk with one loop and any trailing bytes. The other fields give
// the layouts sound editors write: other formats, the extensible format chunk, chunks of
// their own before the format or the data, the sampler chunk before the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdata {

struct WavLoop {
    int32_t start;  // sample frames
    int32_t end;
};

struct WavChunk {
    std::string id;  // four characters
    std::vector<uint8_t> body;  // padded to an even length in the file
};

struct WavFileDesc {
    uint32_t sampleRate = 44100;
    std::vector<uint8_t> pcm{};
    std::optional<WavLoop> loop{};  // a "smpl" chunk after the PCM bytes (and their pad byte)
    // Written into the "data" length instead of the PCM size, to make lying files.
    std::optional<uint32_t> dataLength{};
    std::vector<uint8_t> trailer{};  // bytes after everything else

    uint16_t formatTag = 1;  // 1 PCM, 3 float, 6 A-law, 7 mu-law, 2 and 0x11 ADPCM
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    // The 40-byte extensible format chunk (tag 0xFFFE) with formatTag as its sub-format.
    bool extensible = false;
    std::vector<WavChunk> beforeFormat{}, beforeData{}, afterData{};
    bool loopBeforeData = false;  // the "smpl" chunk among those before the data
};

std::vector<uint8_t> WavFile(const WavFileDesc& desc);

} // namespace kdata
