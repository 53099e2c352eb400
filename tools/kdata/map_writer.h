// ".map" terrain files (header and nine layers, raw or PackBits) and ".rsc" resource lists,
// as the area loader reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdata {

// PackBits over units of `unit` bytes (2 or 4; anything else works on bytes). `size` must
// be a whole number of units.
std::vector<uint8_t> PackBits(const uint8_t* data, size_t size, uint32_t unit);

constexpr int kMapLayerCount = 9;

struct MapFileSpec {
    uint32_t version = 0x04000000;
    uint32_t colorA = 0x808080;
    uint32_t colorB = 0x404040;
    int32_t lightFactor = 255;
    // The raw layers in file order; a layer of the wrong size is written as it is.
    std::vector<uint8_t> layers[kMapLayerCount];
    bool packed[kMapLayerCount] = {};
};

// Cells and unit size of a layer.
uint32_t MapLayerCells(int layer);
uint32_t MapLayerUnit(int layer);
// Every layer at its empty value: no markers (65535), no water (255), flat terrain at
// height 0 with texture 0, everything else 0.
MapFileSpec EmptyMap();
void SetLayer16(MapFileSpec& map, int layer, uint32_t index, uint16_t value);
void SetLayer8(MapFileSpec& map, int layer, uint32_t index, uint8_t value);
std::vector<uint8_t> MapFile(const MapFileSpec& map);

struct RscModel {
    int32_t params[3] = {};
    uint32_t flags = 0;
    int32_t radius = 0;
    uint32_t grey = 0;
    std::string file;
};
struct RscWater {
    uint32_t texture = 0;
    int32_t level = 0;
    float surface1 = 0.0f, surface2 = 0.0f;
};
struct RscItem {
    std::string type;
    float x = 0, y = 0, z = 0;
    int32_t yaw = 0;
    uint32_t param1 = 0, param2 = 0;
    int32_t gameMode = 0;
    uint32_t skillMask = 0;
};
struct RscCharacter {
    std::string type;
    float x = 0, y = 0, z = 0;
    uint32_t flags = 0;
    int32_t yaw = 0, aiState = 0, id = 0;
    uint32_t variantBits = 0;
    int32_t animationSlot = 0, value = 0;
    std::string handler;
};
// A random sound of an ambient: the map's random-sound index, the period in seconds, the
// position (world units beyond 1024 from the origin, map cells up to 1024, all 0: anywhere
// around the listener) and the volume.
struct RscRandomSound {
    int32_t sound = 0;
    float period = 0.0f;
    float position[3] = {};
    int32_t volume = 0;
};
// An ambient's parameter bytes as the listener reads them: flags (bit 0: music), volume, the
// count of random sounds and a 24-byte record for each.
std::vector<uint8_t> AmbientParams(uint32_t flags, int32_t volume, const std::vector<RscRandomSound>& sounds);

struct RscFileSpec {
    uint32_t version = 0x04000000;
    std::vector<std::vector<uint16_t>> tiles;  // 128 x 128 A1R5G5B5 each
    std::vector<uint32_t> materials;           // one per tile (missing ones are 0)
    std::vector<RscModel> models;
    std::vector<std::string> sectors;
    std::vector<std::string> ambients;         // sound file names
    // The parameter bytes of each ambient (up to 1036, after its name); missing bytes are 0.
    std::vector<std::vector<uint8_t>> ambientParams;
    std::vector<std::string> randomSounds;
    std::vector<RscWater> water;
    std::vector<RscItem> items;
    std::vector<RscCharacter> characters;
};
std::vector<uint8_t> RscFile(const RscFileSpec& rsc);

} // namespace kdata
