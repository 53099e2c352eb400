/*
 * Loads an area's map file: ReadMapFile checks the version in the top byte of the first word,
 * reads two colours and a factor to compute MapLightColor, then fills each terrain table in turn
 * through ReadPackedLayer. Each layer is copied raw when its stored size equals cells x unit;
 * otherwise it is expanded by UnpackLayer, which uses FillRun for repeat runs. All reads go
 * through one ByteSource, whose position advances layer by layer, so the layers must be read in
 * the order TerrainLayer numbers them.
 */
#include "world/map_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "world/byte_source.h"
#include "world/resource_services.h"
#include "world/terrain_layers.h"

namespace {

// `bytes` (a multiple of `unit`) of `unit`-byte copies of `value`: one copy, then the filled
// part copied after itself, so a run costs a few block copies instead of one per cell.
void FillRun(uint8_t* out, const uint8_t* value, uint32_t unit, size_t bytes) {
    if (bytes == 0) return;
    if (unit == 1) {
        std::memset(out, *value, bytes);
        return;
    }
    std::memcpy(out, value, unit);
    for (size_t filled = unit; filled < bytes;) {
        // Each pass copies the part already filled after itself, doubling it. Example with unit 4
        // and 20 bytes: 4 copied, then 4 (filled 8), then 8 (filled 16), then the last 4.
        const size_t chunk = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, chunk);
        filled += chunk;
    }
}

} // namespace

int UnpackLayer(const uint8_t* source, size_t sourceSize, uint32_t unit, void* destination,
                uint32_t cells) {
    // Any other unit is treated as single bytes.
    if (unit != 2 && unit != 4) unit = 1;
    auto* out = static_cast<uint8_t*>(destination);
    const size_t capacity = size_t(cells) * unit;
    size_t at = 0, written = 0;
    while (at < sourceSize && written < capacity) {
        int8_t control = static_cast<int8_t>(source[at++]);
        // A control byte of -128 carries no data and is passed over.
        if (control == -128) continue;
        if (control >= 0) {
            // A control of 0..127 is followed by control + 1 literal units; the copy is cut to the
            // whole units left in the source and the room left in the destination.
            size_t bytes = (size_t(control) + 1) * unit;
            bytes = std::min({bytes, (sourceSize - at) / unit * unit, capacity - written});
            std::memcpy(out + written, source + at, bytes);
            at += bytes;
            written += bytes;
            // A literal run cut short by the end of the source ends the stream.
            if (bytes < (size_t(control) + 1) * unit) break;
        } else {
            if (sourceSize - at < unit) break;
            const uint8_t* value = source + at;
            at += unit;
            // A control of -1..-127 repeats the following unit 1 - control times. Example: -3
            // gives 4 copies, and -127 gives 128.
            const size_t bytes = std::min(size_t(1 - control) * unit, capacity - written);
            FillRun(out + written, value, unit, bytes);
            written += bytes;
        }
    }
    return 1;
}

bool ReadPackedLayer(ByteSource& file, void* destination, uint32_t cells, uint32_t unit) {
    uint32_t stored = 0;
    if (!file.U32(stored)) return false;
    // A stored size equal to the raw grid size means the layer is raw, so it is copied without
    // unpacking.
    if (stored == uint64_t(cells) * unit) return file.Take(destination, stored);
    if (stored > kMaxStoredLayerSize || stored > file.Remaining()) return false;
    UnpackLayer(file.data + file.position, stored, unit, destination, cells);
    // The whole stored size is skipped, however much of it UnpackLayer used, so the next layer
    // starts at the right place.
    return file.Skip(stored);
}

void ComputeMapLightColor(uint32_t colorA, uint32_t colorB, int32_t factor) {
    int32_t result[3];
    for (int c = 0; c < 3; ++c) {
        // The shifts 16, 8 and 0 take the red, green and blue bytes. Example: a = 200, b = 100,
        // factor 255 gives 100 x 255 / 255 + 50 = 150.
        int shift = 16 - 8 * c;
        int64_t a = (colorA >> shift) & 0xFF;
        int64_t b = (colorB >> shift) & 0xFF;
        // Negative factors would give negative light: every channel stays within 0..255.
        int64_t value = (a / 2) * factor / 255 + b / 2;
        result[c] = static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255));
    }
    MapLightColor.r = result[0];
    MapLightColor.g = result[1];
    MapLightColor.b = result[2];
    MapLightColor.grey = (result[0] + result[1] + result[2]) / 3;
}

void ReadMapFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadDataFile(path, bytes)) return AbnormalHalt("Error opening map file.");
    ByteSource file{bytes.data(), bytes.size(), 0};
    uint32_t version = 0, colorA = 0, colorB = 0, reserved = 0;
    int32_t factor = 0;
    if (!file.U32(version)) return AbnormalHalt("Error reading map file.");
    if ((version >> 24) != kAreaFileVersion) return AbnormalHalt("Incorrect file version.");
    if (!file.U32(colorA) || !file.U32(colorB) || !file.U32(reserved) || !file.I32(factor))
        return AbnormalHalt("Error reading map file.");
    ComputeMapLightColor(colorA, colorB, factor);
    for (int layer = 0; layer < kTerrainLayerCount; ++layer) {
        TerrainLayerInfo info = TerrainLayer(layer);
        if (!ReadPackedLayer(file, info.table, info.cells, info.unit))
            return AbnormalHalt("Error reading map file.");
    }
    // The colour map is reset to mid grey after every layer has been read.
    std::fill(std::begin(TerrainColorMap), std::end(TerrainColorMap), 0x808080u);
}
