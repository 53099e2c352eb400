#include "tools/mkdemo/assets.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/kdata/byte_writer.h"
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

// A 16 x 16 grid of 16-pixel cells in A1R5G5B5; each cell holds a framed block so every
// character draws as a visible box until a real face is drawn for it.
std::vector<uint16_t> FontTexels() {
    const int size = 256;
    std::vector<uint16_t> texels(size_t(size) * size, 0);
    for (int cell = 33; cell < 127; ++cell) {
        int cx = (cell % 16) * 16, cy = (cell / 16) * 16;
        for (int y = 3; y < 13; ++y)
            for (int x = 4; x < 11; ++x) {
                bool edge = y == 3 || y == 12 || x == 4 || x == 10;
                if (edge) texels[size_t(cy + y) * size + cx + x] = 0xFFFF;
            }
    }
    return texels;
}

} // namespace

bool WriteCommonResources(const std::string& root) {
    const std::string data = root + "/data";
    return kdata::WriteFile(data + "/models/sky/ssphere.cmf", kdata::ModelFile(SkySphere(30000.0f, 8, 16))) &&
           kdata::WriteFile(data + "/models/sky/skyplane.cmf", kdata::ModelFile(SkyPlane(40000.0f, 6000.0f, 8))) &&
           kdata::WriteFile(data + "/sounds/a_underw.wav", kdata::WavFile(UnderwaterHum())) &&
           kdata::WriteFile(data + "/textures/interface/wall.bmp", kdata::BmpFile24(256, 256, WallTexels(256))) &&
           kdata::WriteFile(data + "/textures/interface/newfont.tga", kdata::TgaFile16(256, 256, 0x20, FontTexels()));
}

} // namespace mkdemo
