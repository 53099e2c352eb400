// Animation track files: a header, one record per object with its sparse keys, a trailer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdata {

struct TrackKeyDesc {
    int32_t frame = 0;
    int32_t set = 1;
    int32_t ease = 0;                // 32 means 1.0
    std::array<float, 9> values{};   // 0 to 2 in degrees
};

struct TrackObjectDesc {
    std::string name;
    std::vector<TrackKeyDesc> keys;
    std::optional<uint32_t> keyCount;  // written instead of keys.size()
};

struct TrackFileDesc {
    std::optional<uint32_t> objectCount;  // written instead of objects.size()
    int32_t lastFrame = 1;
    uint32_t firstFrameWord = 0;          // the first frame in bits 8 to 15
    int32_t fps = 25;
    std::vector<TrackObjectDesc> objects;
    uint32_t trailer1 = 0, trailer2 = 0;
};

std::vector<uint8_t> TrackFile(const TrackFileDesc& desc);

} // namespace kdata
