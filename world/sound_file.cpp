#include "world/sound_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "world/resource_services.h"

namespace {

constexpr size_t kWavHeaderBytes = 36;
constexpr size_t kRateOffset = 24;
// After "smpl": the chunk length, nine header words, the first loop's cue id and type.
constexpr size_t kSamplerSkip = 48;
constexpr uint32_t kPreferredRate = 44100;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Loop points from a sampler chunk starting at `at` (its "smpl" id); the record keeps no
// loop when the chunk is cut short or the points fall outside the data or out of order.
void ReadSamplerLoop(const std::vector<uint8_t>& file, size_t at, Sample& sample) {
    if (at + 4 + kSamplerSkip + 8 > file.size()) return;
    int64_t start = int32_t(ReadU32(&file[at + 4 + kSamplerSkip]));
    int64_t end = int32_t(ReadU32(&file[at + 8 + kSamplerSkip]));
    if (start == 0) start = 1;  // 0 would mark a sound that does not loop
    start *= 2;                 // frames of 16-bit mono into bytes
    end *= 2;
    const int64_t size = sample.size;
    if (start < 0 || start > size || end < 0 || end > size || end <= start) return;
    sample.loopStart = int32_t(start);
    sample.loopEnd = int32_t(end);
    sample.playLength = sample.loopEnd - sample.loopStart;
}

} // namespace

void ReleaseSample(Sample& sample) {
    if (sample.data) {
        StopSampleUse(sample);
        if (sample.compressed) {
            auto* image = static_cast<SoundFileImage*>(sample.data);
            FreeCounted(image->bytes);
            std::free(image);
        } else {
            FreeCounted(sample.data);
        }
    }
    sample.data = nullptr;
    sample.compressed = 0;
}

SoundFileImage* ReadWholeFile(const char* path) {
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || uint64_t(length) > UINT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    auto* image = static_cast<SoundFileImage*>(std::calloc(1, sizeof(SoundFileImage)));
    if (!image) AbnormalHalt("Memory allocation error");
    image->size = uint32_t(length);
    image->bytes = static_cast<uint8_t*>(AllocCounted(image->size));
    image->position = 0;
    // A file that shrinks while read keeps zero bytes in its tail.
    size_t got = std::fread(image->bytes, 1, image->size, f);
    (void)got;
    std::fclose(f);
    return image;
}

void LoadOgg(const char* path, Sample* sample) {
    if (!path) return;
    ReleaseSample(*sample);
    *sample = Sample{};
    SoundFileImage* image = ReadWholeFile(path);
    if (!image) {
        printlogef("Error opening file: %s\n", path);
        return;
    }
    sample->data = image;
    sample->compressed = 1;
    sample->size = image->size;
}

void LoadWav(const char* path, Sample* sample) {
    if (!path) return;
    if (std::strstr(path, ".ogg")) {
        LoadOgg(path, sample);
        return;
    }
    ReleaseSample(*sample);
    *sample = Sample{};
    sample->sampleRate = kDefaultSampleRate;

    std::vector<uint8_t> file;
    if (!ReadDataFile(path, file)) {
        printlogef("Error opening file: %s\n", path);
        return;
    }
    // The first occurrence of "data" from byte 36 on, wherever it lies.
    size_t at = file.size();
    for (size_t i = kWavHeaderBytes; i + 4 <= file.size(); ++i) {
        if (file[i] == 'd' && std::memcmp(&file[i], "data", 4) == 0) {
            at = i;
            break;
        }
    }
    if (at + 8 > file.size()) {
        printlogef("No sound data in file: %s\n", path);
        return;
    }
    const uint32_t rate = ReadU32(&file[kRateOffset]);
    const size_t pcm = at + 8;
    uint32_t size = ReadU32(&file[at + 4]);
    if (size > file.size() - pcm) {
        printlogef("Sound data cut short: %s\n", path);
        size = uint32_t(file.size() - pcm);
    }
    if (rate != kPreferredRate) printlogef("not 44100 srate wav found: %s\n", path);

    sample->sampleRate = rate;
    sample->size = size;
    sample->playLength = int32_t(size);
    sample->loopStart = 0;
    sample->loopEnd = int32_t(size);
    sample->data = AllocCounted(size);
    std::memcpy(sample->data, &file[pcm], size);

    // Only a sampler chunk directly after the PCM bytes counts (no pad byte is skipped).
    const size_t next = pcm + size;
    if (next + 4 <= file.size() && std::memcmp(&file[next], "smpl", 4) == 0)
        ReadSamplerLoop(file, next, *sample);
}
