/*
 * Builds ".map" terrain files and ".rsc" resource lists from spec structs, writing fields in file
 * order through ByteWriter. EmptyMap, SetLayer16 and SetLayer8 fill the raw layers that MapFile
 * writes, and MapLayerCells and MapLayerUnit give the layer sizes they all depend on. RscFile
 * writes fixed-width records section by section, and AmbientParams builds the parameter bytes that
 * one ambient may carry.
 */
#include "tools/kdata/map_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/kdata/byte_writer.h"

namespace kdata {

// Each packet starts with a signed header byte. For a run of n equal units it is 1 - n (-1 to
// -127), followed by that unit once. For n literal units it is n - 1 (0 to 127), followed by those
// units. With byte units, A A A B C C gives FE A, 00 B, FF C. Bytes past the last whole unit are
// not written.
std::vector<uint8_t> PackBits(const uint8_t* data, size_t size, uint32_t unit) {
    if (unit != 2 && unit != 4) unit = 1;
    const size_t units = size / unit;
    std::vector<uint8_t> out;
    auto same = [&](size_t a, size_t b) { return std::memcmp(data + a * unit, data + b * unit, unit) == 0; };
    size_t i = 0;
    while (i < units) {
        size_t run = 1;
        while (i + run < units && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
            out.insert(out.end(), data + i * unit, data + (i + 1) * unit);
            i += run;
            continue;
        }
        size_t literal = 1;
        // A literal stops before a pair of equal units so that pair can open a run packet instead.
        while (i + literal < units && literal < 128 &&
               !(i + literal + 1 < units && same(i + literal, i + literal + 1)))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), data + i * unit, data + (i + literal) * unit);
        i += literal;
    }
    return out;
}

uint32_t MapLayerCells(int layer) {
    // The layer must be 0 to 8, and there is no bounds check. Layer 5, for instance, has 2048 x
    // 2048 cells of 4 bytes, which is 16,777,216 raw bytes.
    static const uint32_t cells[kMapLayerCount] = {512 * 512,   512 * 512,   512 * 512,
                                                   1024 * 1024, 1024 * 1024, 2048 * 2048,
                                                   512 * 512,   1024 * 1024, 512 * 512};
    return cells[layer];
}
uint32_t MapLayerUnit(int layer) {
    static const uint32_t units[kMapLayerCount] = {2, 2, 1, 2, 2, 4, 1, 2, 1};
    return units[layer];
}

MapFileSpec EmptyMap() {
    MapFileSpec map;
    for (int layer = 0; layer < kMapLayerCount; ++layer)
        map.layers[layer].assign(size_t(MapLayerCells(layer)) * MapLayerUnit(layer), 0);
    // Byte 0xFF gives 65535 in each two-byte cell of layer 3 and 255 in each cell of layer 6.
    map.layers[3].assign(map.layers[3].size(), 0xFF);  // markers empty
    map.layers[6].assign(map.layers[6].size(), 0xFF);  // no water body
    // Every layer starts packed. An all-zero 512 x 512 layer of two-byte units therefore shrinks
    // from 524,288 bytes to 2048 run packets of 3 bytes, which is 6144 bytes.
    for (bool& p : map.packed) p = true;
    return map;
}

// The index counts cells, not bytes, and must be below MapLayerCells(layer). The value goes low
// byte first, so 0x1234 becomes 34 12.
void SetLayer16(MapFileSpec& map, int layer, uint32_t index, uint16_t value) {
    map.layers[layer][2 * index] = uint8_t(value);
    map.layers[layer][2 * index + 1] = uint8_t(value >> 8);
}
void SetLayer8(MapFileSpec& map, int layer, uint32_t index, uint8_t value) {
    map.layers[layer][index] = value;
}

// Each layer follows the five header words as a 32-bit byte count and that many bytes, whether
// packed or raw.
std::vector<uint8_t> MapFile(const MapFileSpec& map) {
    ByteWriter w;
    w.U32(map.version);
    w.U32(map.colorA);
    w.U32(map.colorB);
    w.U32(0);
    w.I32(map.lightFactor);
    for (int layer = 0; layer < kMapLayerCount; ++layer) {
        const std::vector<uint8_t>& raw = map.layers[layer];
        if (map.packed[layer]) {
            std::vector<uint8_t> packed = PackBits(raw.data(), raw.size(), MapLayerUnit(layer));
            // A packed stream of exactly the raw size would be read as raw.
            if (packed.size() != raw.size()) {
                w.U32(static_cast<uint32_t>(packed.size()));
                w.Bytes(packed);
                continue;
            }
        }
        w.U32(static_cast<uint32_t>(raw.size()));
        w.Bytes(raw);
    }
    return w.Take();
}

std::vector<uint8_t> AmbientParams(uint32_t flags, int32_t volume, const std::vector<RscRandomSound>& sounds) {
    ByteWriter w;
    w.U32(flags);
    w.I32(volume);
    // The record is this 12-byte head plus 24 bytes per sound, so two sounds give 60 bytes.
    w.U32(static_cast<uint32_t>(sounds.size()));
    for (const RscRandomSound& r : sounds) {
        w.I32(r.sound);
        w.F32(r.period);
        for (float v : r.position) w.F32(v);
        w.I32(r.volume);
    }
    return w.Take();
}

std::vector<uint8_t> RscFile(const RscFileSpec& rsc) {
    ByteWriter w;
    w.U32(rsc.version);
    w.U32(static_cast<uint32_t>(rsc.tiles.size()));
    w.U32(static_cast<uint32_t>(rsc.models.size()));
    w.U32(static_cast<uint32_t>(rsc.sectors.size()));
    // Every tile takes 128 x 128 words: a shorter tile is padded with zeros and a longer one is
    // cut. One material word follows per tile, so materials beyond the tile count are dropped.
    for (const std::vector<uint16_t>& tile : rsc.tiles)
        for (size_t t = 0; t < 128 * 128; ++t) w.U16(t < tile.size() ? tile[t] : 0);
    for (size_t i = 0; i < rsc.tiles.size(); ++i)
        w.U32(i < rsc.materials.size() ? rsc.materials[i] : 0);
    // A model record is 12 bytes of params, 16 zero bytes, three words, 24 zero bytes and a
    // 64-byte name field, 128 bytes in all. Items and characters below also come to 128 bytes
    // each.
    for (const RscModel& m : rsc.models) {
        for (int32_t p : m.params) w.I32(p);
        w.Zeros(16);
        w.U32(m.flags);
        w.I32(m.radius);
        w.U32(m.grey);
        w.Zeros(24);
        w.FixedString(m.file, 64);
    }
    for (const std::string& s : rsc.sectors) {
        w.FixedString(s, 64);
        w.Zeros(32);
    }
    w.U32(static_cast<uint32_t>(rsc.ambients.size()));
    // An ambient record is 1132 bytes: the 64-byte name, at most 1036 parameter bytes, and zeros
    // for the rest. At least 32 zero bytes therefore always end it.
    constexpr size_t kAmbientParamBytes = 1100 - 64;
    for (size_t i = 0; i < rsc.ambients.size(); ++i) {
        w.FixedString(rsc.ambients[i], 64);
        size_t params = 0;
        if (i < rsc.ambientParams.size()) {
            params = std::min(rsc.ambientParams[i].size(), kAmbientParamBytes);
            w.Bytes(rsc.ambientParams[i].data(), params);
        }
        w.Zeros(1132 - 64 - params);
    }
    w.U32(static_cast<uint32_t>(rsc.randomSounds.size()));
    for (const std::string& r : rsc.randomSounds) w.FixedString(r, 64);
    w.U32(static_cast<uint32_t>(rsc.water.size()));
    for (const RscWater& b : rsc.water) {
        w.U32(b.texture);
        w.I32(b.level);
        w.F32(b.surface1);
        w.F32(b.surface2);
    }
    w.U32(static_cast<uint32_t>(rsc.items.size()));
    for (const RscItem& it : rsc.items) {
        w.FixedString(it.type, 36);
        w.F32(it.x), w.F32(it.y), w.F32(it.z);
        w.U32(0);
        w.I32(it.yaw);
        w.U32(it.param1);
        w.U32(it.param2);
        w.I32(it.gameMode);
        w.U32(it.skillMask);
        w.Zeros(56);
    }
    w.U32(static_cast<uint32_t>(rsc.characters.size()));
    for (const RscCharacter& c : rsc.characters) {
        w.FixedString(c.type, 36);
        w.F32(c.x), w.F32(c.y), w.F32(c.z);
        w.U32(c.flags);
        w.I32(c.yaw);
        w.I32(c.aiState);
        w.I32(c.id);
        w.Zeros(16);
        w.U32(c.variantBits);
        w.I32(c.animationSlot);
        w.I32(c.value);
        w.U32(0);
        w.FixedString(c.handler, 32);
    }
    return w.Take();
}

} // namespace kdata
