#include "tools/mkdemo/assets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/effect_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/wav_writer.h"

namespace mkdemo {
namespace {

constexpr float kPi = 3.14159265f;

// A sphere of `rings` x `segments` quads split in triangles, facing inwards (seen from inside).
kdata::ModelFileDesc SkySphere(float radius, int rings, int segments) {
    kdata::ModelObjectDesc object;
    for (int r = 0; r <= rings; ++r) {
        float theta = kPi * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            float phi = 2.0f * kPi * float(s) / float(segments);
            object.positions.push_back({radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                                        radius * std::sin(theta) * std::sin(phi)});
        }
    }
    auto at = [segments](int r, int s) { return uint32_t(r * (segments + 1) + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            object.faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s)});
            object.faces.push_back({at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        }
    object.faceTextures.assign(object.faces.size(), 0);
    kdata::ModelFileDesc file;
    file.objects.push_back(object);
    return file;
}

// A flat grid of cells at height `y`, seen from below.
kdata::ModelFileDesc SkyPlane(float half, float y, int cells) {
    kdata::ModelObjectDesc object;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            object.positions.push_back({-half + 2 * half * float(x) / float(cells), y,
                                        -half + 2 * half * float(z) / float(cells)});
    auto at = [cells](int x, int z) { return uint32_t(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            object.faces.push_back({at(x, z), at(x, z + 1), at(x + 1, z)});
            object.faces.push_back({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    object.faceTextures.assign(object.faces.size(), 0);
    kdata::ModelFileDesc file;
    file.objects.push_back(object);
    return file;
}

// One second of a low, slowly beating hum, looping whole.
kdata::WavFileDesc UnderwaterHum() {
    kdata::WavFileDesc wav;
    wav.sampleRate = 44100;
    const int frames = 44100;
    for (int i = 0; i < frames; ++i) {
        float t = float(i) / 44100.0f;
        float v = 0.25f * std::sin(2 * kPi * 55.0f * t) * (0.6f + 0.4f * std::sin(2 * kPi * 2.0f * t));
        int16_t sample = int16_t(v * 32767.0f);
        wav.pcm.push_back(uint8_t(sample));
        wav.pcm.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    wav.loop = kdata::WavLoop{0, frames - 1};
    return wav;
}

// A dark blue-grey panel with a faint diagonal weave: the console's background.
std::vector<uint32_t> WallTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int weave = ((x + y) / 8 + (x - y + size) / 8) % 2 ? 10 : 0;
            uint32_t r = 24 + weave, g = 30 + weave, b = 46 + weave;
            texels[size_t(y) * size + x] = r << 16 | g << 8 | b;
        }
    return texels;
}

// Our 5 x 7 face for the printable ASCII characters 32..126: one byte a row, top row
// first, bit 4 the leftmost column.
constexpr uint8_t kGlyphs5x7[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}, {0x08, 0x14, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, {0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00}, {0x00, 0x00, 0x04, 0x00, 0x04, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}, {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}, {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}, {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}, {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}, {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}, {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}, {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
};
// Character 18 is the mouse pointer: an arrow pointing up and left.
constexpr uint8_t kPointerGlyph[7] = {0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x14, 0x02};

// A 16 x 16 grid of 16-pixel cells in A1R5G5B5: each glyph's dots doubled into a 10 x 14
// block at (3, 1) of its cell, opaque white on transparent black.
std::vector<uint16_t> FontTexels() {
    const int size = 256;
    std::vector<uint16_t> texels(size_t(size) * size, 0);
    auto drawGlyph = [&](int code, const uint8_t* rows) {
        const int cx = (code % 16) * 16 + 3, cy = (code / 16) * 16 + 1;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (!(rows[row] & (0x10 >> col))) continue;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        texels[size_t(cy + row * 2 + dy) * size + size_t(cx + col * 2 + dx)] = 0xFFFF;
            }
    };
    for (int code = 32; code < 127; ++code) drawGlyph(code, kGlyphs5x7[code - 32]);
    drawGlyph(18, kPointerGlyph);
    return texels;
}

// White: the fade veil's texture (its colour comes from the vertices).
std::vector<uint32_t> WhiteTexels(int size) { return std::vector<uint32_t>(size_t(size) * size, 0xFFFFFF); }

// The lens flare: a grey glow falling off from the centre (drawn additively, so black is clear).
std::vector<uint32_t> FlareTexels(int size) {
    std::vector<uint32_t> t(size_t(size) * size);
    const float half = float(size) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            const float d = 1.0f - (dx * dx + dy * dy);
            const uint32_t g = d <= 0.0f ? 0u : uint32_t(d * d * 255.0f);
            t[size_t(y) * size + x] = g << 16 | g << 8 | g;
        }
    return t;
}

// What chrome reflects (the environment pass's picture): soft pale-blue and warm patches over
// dark, tiling seamlessly (the mapping runs over several repeats).
std::vector<uint32_t> ReflectionTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = 2.0f * kPi * float(x) / float(size), v = 2.0f * kPi * float(y) / float(size);
            const float sky = std::clamp(0.5f + 0.5f * std::sin(u) * std::cos(v), 0.0f, 1.0f);
            const float warm = std::clamp(0.5f + 0.5f * std::sin(2.0f * v + u), 0.0f, 1.0f);
            const auto channel = [](float f) { return uint32_t(std::clamp(std::lround(f), 0L, 255L)); };
            texels[size_t(y) * size + x] = channel(40 + 170 * sky + 40 * warm) << 16 |
                                           channel(40 + 190 * sky + 20 * warm) << 8 | channel(50 + 205 * sky);
        }
    return texels;
}

// A rain drop: white, opaque along the middle column and fading toward the sides.
std::vector<uint32_t> RainDropTexels(int size) {
    std::vector<uint32_t> t(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = 1.0f - std::fabs((float(x) + 0.5f) / float(size) * 2.0f - 1.0f);
            t[size_t(y) * size + x] = uint32_t(d * 255.0f) << 24 | 0xFFFFFFu;
        }
    return t;
}

// The blob shadow: white whose alpha falls from full at the centre to none at the rim.
std::vector<uint32_t> ShadowBlobTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    const float half = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            float t = 1.0f - std::sqrt(dx * dx + dy * dy);
            t = t < 0.0f ? 0.0f : t;
            texels[size_t(y) * size + x] = uint32_t(255.0f * t) << 24 | 0xFFFFFFu;
        }
    return texels;
}

// A soft grey grain around mid-grey, multiplied over the loading screen's picture.
std::vector<uint32_t> DetailTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t v = 112 + uint32_t(((x * 7 + y * 13) ^ (x * y)) % 32);
            texels[size_t(y) * size + x] = v << 16 | v << 8 | v;
        }
    return texels;
}

// The sky dome's colour table, seen from above: deep blue at the zenith (the centre) paling
// towards the horizon (the rim).
std::vector<uint32_t> SkyGradientTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    const float half = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            float t = std::sqrt(dx * dx + dy * dy);
            t = t > 1.0f ? 1.0f : t;
            auto mix = [t](int zenith, int horizon) { return uint32_t(float(zenith) + float(horizon - zenith) * t); };
            texels[size_t(y) * size + x] = mix(0x38, 0x98) << 16 | mix(0x68, 0xB8) << 8 | mix(0xC8, 0xE8);
        }
    return texels;
}

} // namespace

bool WriteCommonResources(const std::string& root) {
    const std::string data = root + "/data";
    return kdata::WriteFile(data + "/models/sky/ssphere.cmf", kdata::ModelFile(SkySphere(30000.0f, 8, 16))) &&
           kdata::WriteFile(data + "/textures/sky/skygrad.bmp", kdata::BmpFile24(256, 256, SkyGradientTexels(256))) &&
           kdata::WriteFile(data + "/models/sky/skyplane.cmf", kdata::ModelFile(SkyPlane(40000.0f, 6000.0f, 8))) &&
           kdata::WriteFile(data + "/sounds/a_underw.wav", kdata::WavFile(UnderwaterHum())) &&
           kdata::WriteFile(data + "/textures/interface/wall.bmp", kdata::BmpFile24(256, 256, WallTexels(256))) &&
           kdata::WriteFile(data + "/textures/interface/newfont.tga", kdata::TgaFile16(256, 256, 0x20, FontTexels())) &&
           kdata::WriteFile(data + "/textures/gfx/white.bmp", kdata::BmpFile24(16, 16, WhiteTexels(16))) &&
           kdata::WriteFile(data + "/textures/gfx/flare1.bmp", kdata::BmpFile24(64, 64, FlareTexels(64))) &&
           // The highlight pass maps the same glow, its middle where a face looks along the
           // half-way direction between the light and the eye.
           kdata::WriteFile(data + "/textures/gfx/specular.bmp", kdata::BmpFile24(64, 64, FlareTexels(64))) &&
           kdata::WriteFile(data + "/textures/gfx/env_map.bmp", kdata::BmpFile24(128, 128, ReflectionTexels(128))) &&
           kdata::WriteFile(data + "/textures/gfx/rain_drop.tga", kdata::TgaFile32(8, 8, 8, RainDropTexels(8))) &&
           // The blob under the player: the engine reads a TGA's alpha only when its descriptor
           // is exactly 8 (eight alpha bits, rows bottom-up); with the top-down bit as well the
           // blob was an opaque dark square.
           kdata::WriteFile(data + "/textures/gfx/shadow.tga", kdata::TgaFile32(64, 64, 8, ShadowBlobTexels(64))) &&
           kdata::WriteFile(data + "/textures/detail2/preview.bmp", kdata::BmpFile24(64, 64, DetailTexels(64))) &&
           kdata::WriteEngineEffects(data + "/scripts/shadersfx");
}

} // namespace mkdemo
