#include "world/sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "world/resource_services.h"

namespace {

constexpr uint32_t kPreferredRate = 44100;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kRiffHeaderBytes = 12;  // "RIFF", length, "WAVE"
constexpr size_t kFormatBytes = 16;
constexpr size_t kExtensibleFormatBytes = 40;
// In a sampler chunk's body: the loop count, then the first loop's start and end (after nine
// header words, the first loop's cue id and type).
constexpr size_t kSamplerLoopCount = 28;
constexpr size_t kSamplerFirstLoop = 44;

// Where the chunks a wave file needs stand. Bodies cut off by the end of the file keep
// their stated length in `dataSize` only; the others are cut to what is present.
struct WavChunks {
    const uint8_t* format = nullptr;
    size_t formatSize = 0;
    size_t dataAt = 0;  // 0: no data chunk
    uint32_t dataSize = 0;
    const uint8_t* sampler = nullptr;
    size_t samplerSize = 0;
};

// Walks the RIFF chunks by their ids and lengths (each odd length followed by a pad byte);
// the first of each kind counts. A chunk that runs past the end of the file ends the walk.
WavChunks WalkChunks(const std::vector<uint8_t>& file) {
    WavChunks found;
    size_t at = kRiffHeaderBytes;
    while (at + 8 <= file.size()) {
        const uint8_t* id = &file[at];
        const uint32_t length = ReadU32(&file[at + 4]);
        const size_t body = at + 8;
        const size_t present = std::min<size_t>(length, file.size() - body);
        if (std::memcmp(id, "fmt ", 4) == 0 && !found.format) {
            found.format = &file[body];
            found.formatSize = present;
        } else if (std::memcmp(id, "data", 4) == 0 && !found.dataAt) {
            found.dataAt = body;
            found.dataSize = length;
        } else if (std::memcmp(id, "smpl", 4) == 0 && !found.sampler) {
            found.sampler = &file[body];
            found.samplerSize = present;
        }
        if (present < length) break;
        at = body + length + (length & 1);
    }
    return found;
}

const char* FormatName(uint32_t tag) {
    switch (tag) {
    case 1: return "PCM";
    case 2: return "ADPCM";
    case 3: return "float";
    case 6: return "A-law";
    case 7: return "mu-law";
    case 0x11: return "IMA ADPCM";
    case 0x55: return "MP3";
    default: return "format";
    }
}

// The format tag, with the extensible form's sub-format in its place when it is one of the
// standard ones (their GUIDs end in the same 14 bytes).
uint32_t FormatTag(const WavChunks& c) {
    const uint32_t tag = ReadU16(c.format);
    if (tag != kFormatExtensible || c.formatSize < kExtensibleFormatBytes) return tag;
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(c.format + 26, kGuidTail, sizeof kGuidTail) != 0) return tag;
    return ReadU16(c.format + 24);
}

// Whether the format chunk says 16-bit mono PCM at a usable rate; otherwise a line naming
// the file and what it holds.
bool FormatIsReadable(const WavChunks& c, const char* path) {
    if (!c.format) {
        printlogef("No sound format in file: %s\n", path);
        return false;
    }
    if (c.formatSize < kFormatBytes) {
        printlogef("Damaged sound file: %s (format chunk of %u bytes)\n", path, unsigned(c.formatSize));
        return false;
    }
    const uint32_t tag = FormatTag(c);
    const uint32_t channels = ReadU16(c.format + 2);
    const uint32_t bits = ReadU16(c.format + 14);
    if (tag != kFormatPcm || channels != 1 || bits != 16) {
        printlogef("Unsupported sound file: %s (%s %u, %u channels, %u bits; only 16-bit mono PCM is played)\n",
                   path, FormatName(tag), tag, channels, bits);
        return false;
    }
    if (ReadU32(c.format + 4) == 0) {
        printlogef("Damaged sound file: %s (sample rate 0)\n", path);
        return false;
    }
    return true;
}

// Loop points from the first loop of a sampler chunk; the record keeps no loop when the
// chunk holds none or is cut short, or the points fall outside the data or out of order.
void ReadSamplerLoop(const WavChunks& c, Sample& sample) {
    if (!c.sampler || c.samplerSize < kSamplerFirstLoop + 8) return;
    if (ReadU32(c.sampler + kSamplerLoopCount) == 0) return;
    int64_t start = int32_t(ReadU32(c.sampler + kSamplerFirstLoop));
    int64_t end = int32_t(ReadU32(c.sampler + kSamplerFirstLoop + 4));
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
    if (file.size() < kRiffHeaderBytes || std::memcmp(&file[0], "RIFF", 4) != 0 ||
        std::memcmp(&file[8], "WAVE", 4) != 0) {
        printlogef("Not a RIFF WAVE file: %s\n", path);
        return;
    }
    const WavChunks chunks = WalkChunks(file);
    if (!FormatIsReadable(chunks, path)) return;
    if (!chunks.dataAt) {
        printlogef("No sound data in file: %s\n", path);
        return;
    }
    const uint32_t rate = ReadU32(chunks.format + 4);
    const size_t pcm = chunks.dataAt;
    uint32_t size = chunks.dataSize;
    if (size > file.size() - pcm) {
        printlogef("Sound data cut short: %s\n", path);
        size = uint32_t(file.size() - pcm);
    }
    // The drivers play whole 16-bit samples: half of one would shift every later byte.
    if (size & 1) {
        printlogef("Sound data of odd length, last byte dropped: %s\n", path);
        --size;
    }
    if (rate != kPreferredRate) printlogef("not 44100 srate wav found: %s\n", path);

    sample->sampleRate = rate;
    sample->size = size;
    sample->playLength = int32_t(size);
    sample->loopStart = 0;
    sample->loopEnd = int32_t(size);
    sample->data = AllocCounted(size);
    std::memcpy(sample->data, &file[pcm], size);
    ReadSamplerLoop(chunks, *sample);
}
