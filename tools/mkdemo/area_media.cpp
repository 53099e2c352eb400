// The demo area's sounds, models, textures and path file: short generated tones and noises
// (WAV with loops, one Ogg Vorbis), small box models, flat-coloured textures and a
// closed drift path for the hall's floating dust.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/kdata/ogg_writer.h"
#include "tools/kdata/path_writer.h"
#include "tools/kdata/wav_writer.h"
#include "tools/mkdemo/demo_area.h"
#include "tools/mkdemo/theme.h"

namespace mkdemo {
namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kRate = 44100;  // the only rate the engine takes for WAV

// A small deterministic noise source, so every build writes the same bytes.
struct Noise {
    uint32_t state = 0x2545F491u;
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state % 20001u) / 10000.0f - 1.0f;
    }
};

std::vector<int16_t> Render(int frames, float (*sample)(int, Noise&)) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    Noise noise;
    for (int i = 0; i < frames; ++i) out[size_t(i)] = int16_t(std::lround(sample(i, noise) * 32767.0f));
    return out;
}

kdata::WavFileDesc Wav(const std::vector<int16_t>& samples, bool loopWhole) {
    kdata::WavFileDesc wav;
    wav.sampleRate = kRate;
    for (int16_t s : samples) {
        wav.pcm.push_back(uint8_t(uint16_t(s)));
        wav.pcm.push_back(uint8_t(uint16_t(s) >> 8));
    }
    if (loopWhole) wav.loop = kdata::WavLoop{0, int32_t(samples.size()) - 1};
    return wav;
}

// Two seconds of softly gusting wind: smoothed noise under a slow swell. Loops whole.
float WindSample(int i, Noise& n) {
    static float low = 0.0f;
    if (i == 0) low = 0.0f;
    low += 0.02f * (n.Next() - low);
    const float t = float(i) / float(kRate);
    return 0.6f * low * (0.5f + 0.5f * std::sin(2 * kPi * 0.5f * t));
}
// A gust of wind heard in the open: louder smoothed noise swelling in and out over 1.5 s.
float GustSample(int i, Noise& n) {
    static float low = 0.0f;
    if (i == 0) low = 0.0f;
    low += 0.02f * (n.Next() - low);
    const float swell = std::sin(kPi * float(i) / (1.5f * float(kRate)));
    return std::clamp(3.0f * low * swell * swell, -1.0f, 1.0f);
}
// The still air of the house: a faint low hum; loops whole (1 s, whole periods).
float RoomSample(int i, Noise&) {
    const float t = float(i) / float(kRate);
    return 0.05f * std::sin(2 * kPi * 60.0f * t);
}
// Water lapping on the shore: soft noise under a slow wash; loops whole (2 s).
float ShoreSample(int i, Noise& n) {
    static float low = 0.0f;
    if (i == 0) low = 0.0f;
    low += 0.05f * (n.Next() - low);
    const float t = float(i) / float(kRate);
    return 0.4f * low * (0.6f + 0.4f * std::sin(2 * kPi * t));
}
// A drop: a falling chirp that dies away in a quarter of a second.
float DripSample(int i, Noise&) {
    const float t = float(i) / float(kRate);
    return 0.5f * std::exp(-18.0f * t) * std::sin(2 * kPi * (1400.0f - 1800.0f * t) * t);
}
// The door: a low grinding rumble of one second.
float DoorSample(int i, Noise& n) {
    const float t = float(i) / float(kRate);
    return 0.35f * std::sin(2 * kPi * 70.0f * t) * (0.7f + 0.3f * n.Next()) * std::min(1.0f, 4.0f * (1.0f - t));
}
// The lift's motor: a steady hum with its first overtone; loops whole (1 s, whole periods).
float LiftSample(int i, Noise&) {
    const float t = float(i) / float(kRate);
    return 0.3f * std::sin(2 * kPi * 90.0f * t) + 0.1f * std::sin(2 * kPi * 180.0f * t);
}

// The torch: a steady hiss of fire with crackles, about -16 dBFS; loops whole (1 s).
float CrackleSample(int i, Noise& n) {
    static float pop = 0.0f;
    if (i == 0) pop = 0.0f;
    if (n.Next() > 0.998f) pop = n.Next();  // a crackle about every 10 ms, dying in 2 ms
    pop *= 0.99f;
    return 0.25f * n.Next() + 0.5f * pop * n.Next();
}

// A throw: a rush of air that swells and dies away within a third of a second, its pitch
// (a resonance swept down from 900 to 300 Hz) falling as the object leaves the hand.
float ThrowSample(int i, Noise& n) {
    static float low = 0.0f, band = 0.0f;
    if (i == 0) low = band = 0.0f;
    const float t = float(i) / float(kRate);
    const float f = 2.0f * std::sin(kPi * (900.0f - 1800.0f * t) / float(kRate));
    // A state-variable filter: `band` rings at f, fed by noise.
    low += f * band;
    band += f * (n.Next() - low - 0.3f * band);
    const float swell = std::sin(kPi * std::min(1.0f, t / 0.33f));
    return std::clamp(band * swell * swell, -1.0f, 1.0f);
}

bool WriteSounds(const std::string& root) {
    const std::string sounds = root + "/data/sounds/demo/";
    kdata::OggFileDesc theme;
    theme.sampleRate = kThemeRate;
    theme.samples = DemoThemePcm();
    const std::vector<uint8_t> ogg = kdata::OggVorbisFile(theme);
    return !ogg.empty() && kdata::WriteFile(sounds + "theme.ogg", ogg) &&
           kdata::WriteFile(sounds + "wind.wav", kdata::WavFile(Wav(Render(2 * int(kRate), WindSample), true))) &&
           kdata::WriteFile(sounds + "gust.wav", kdata::WavFile(Wav(Render(3 * int(kRate) / 2, GustSample), false))) &&
           kdata::WriteFile(sounds + "room.wav", kdata::WavFile(Wav(Render(int(kRate), RoomSample), true))) &&
           kdata::WriteFile(sounds + "shore.wav", kdata::WavFile(Wav(Render(2 * int(kRate), ShoreSample), true))) &&
           kdata::WriteFile(sounds + "drip.wav", kdata::WavFile(Wav(Render(int(kRate) / 4, DripSample), false))) &&
           kdata::WriteFile(sounds + "door.wav", kdata::WavFile(Wav(Render(int(kRate), DoorSample), false))) &&
           kdata::WriteFile(sounds + "lift.wav", kdata::WavFile(Wav(Render(int(kRate), LiftSample), true))) &&
           kdata::WriteFile(sounds + "crackle.wav", kdata::WavFile(Wav(Render(int(kRate), CrackleSample), true))) &&
           kdata::WriteFile(sounds + "throw.wav", kdata::WavFile(Wav(Render(int(kRate) / 3, ThrowSample), false)));
}

// A box from lo to hi, faces outwards, one texture.
kdata::ModelFileDesc BoxModel(std::array<float, 3> lo, std::array<float, 3> hi, const std::string& texture) {
    kdata::ModelFileDesc file;
    file.textures = {texture};
    file.objects.push_back(kdata::BoxObject(lo, hi));
    return file;
}

std::vector<uint32_t> Flat(int size, uint32_t rgb, int grain) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int n = ((x * 29 + y * 71) ^ (x * y)) % (2 * grain + 1) - grain;
            auto c = [n](uint32_t v) { return uint32_t(std::min(255, std::max(0, int(v) + n))); };
            texels[size_t(y) * size + x] = c(rgb >> 16 & 255) << 16 | c(rgb >> 8 & 255) << 8 | c(rgb & 255);
        }
    return texels;
}

// The ripples of the water running down the tower's wall: bands of light and deep water
// across u, 16 texels apart, which its material scrolls.
std::vector<uint32_t> RippleTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float wave = 0.5f + 0.5f * std::sin(2.0f * kPi * float(x) / 16.0f);
            const auto c = [wave](float deep, float light) { return uint32_t(deep + (light - deep) * wave); };
            texels[size_t(y) * size + x] = c(0x18, 0x70) << 16 | c(0x40, 0xA8) << 8 | c(0x68, 0xD8);
        }
    return texels;
}

// The tower's glass: a pale blue-green tint with faint streaks, added over what lies behind it
// ("glass_pane" in shader.cfg), so the pane shows the room through it, lightened.
std::vector<uint32_t> GlassTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int streak = ((x + y) % 21 < 2 || (x + y + 9) % 29 < 1) ? 0x30 : 0;
            texels[size_t(y) * size + x] =
                uint32_t(0xB0 + streak) << 16 | uint32_t(0xC8 + streak) << 8 | uint32_t(0xCF + streak);
        }
    return texels;
}

// The picture of the loading screen: the demo area in a few flat shapes, the sky fading down
// to the horizon, the grass below it, the house of two rooms and the tower beyond.
std::vector<uint32_t> PreviewTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    const int horizon = size * 5 / 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t c;
            if (y < horizon) {
                const int k = 255 * y / horizon;
                c = uint32_t(0x50 + k * 0x60 / 255) << 16 | uint32_t(0x80 + k * 0x50 / 255) << 8 | 0xE0u;
            } else {
                c = ((x * 7 + y * 13) % 11 < 2) ? 0x4E8A3Cu : 0x5A9A44u;
            }
            const bool house = y >= horizon - size / 6 && y < horizon + size / 32 && x >= size / 8 && x < size / 2;
            const bool roof = y >= horizon - size / 6 - size / 32 && y < horizon - size / 6 && x >= size / 8 - 4 &&
                              x < size / 2 + 4;
            const bool door = y >= horizon - size / 16 && y < horizon + size / 32 && x >= size / 4 && x < size / 4 + 12;
            const bool tower = y >= horizon - size / 3 && y < horizon + size / 48 && x >= size * 3 / 4 &&
                               x < size * 3 / 4 + size / 8;
            if (house) c = 0xC8C0B0u;
            if (roof) c = 0x8A6240u;
            if (door) c = 0x6A4828u;
            if (tower) c = 0x8C8A84u;
            texels[size_t(y) * size + x] = c;
        }
    return texels;
}

// The loading screen's pattern, laid over the picture as a detail texture (twice texel times
// picture): a fine weave about the neutral grey, which leaves the picture's brightness as it is.
std::vector<uint32_t> WeaveTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int v = ((x / 4 + y / 4) % 2 == 0 ? 0x88 : 0x78) + ((x % 4 == 0 || y % 4 == 0) ? -10 : 0);
            texels[size_t(y) * size + x] = uint32_t(v) * 0x010101u;
        }
    return texels;
}

bool WriteModelsAndTextures(const std::string& root) {
    const std::string models = root + "/data/models/demo/", textures = root + "/data/textures/demo/";
    const struct {
        const char* name;
        uint32_t rgb;
    } kTextures[] = {{"plaster", 0xC8C0B0}, {"planks", 0x8A6240}, {"metal", 0x707880},
                     {"stone", 0x8C8A84}, {"pool", 0x305878}, {"crate", 0xA07848}, {"medkit", 0xD03030},
                     {"suit", 0xE8C020}, {"flame", 0xFFB028}, {"torch_wood", 0x6A4828}};
    for (const auto& t : kTextures)
        if (!kdata::WriteFile(textures + t.name + ".bmp", kdata::BmpFile24(64, 64, Flat(64, t.rgb, 12)))) return false;
    if (!kdata::WriteFile(textures + "glass.bmp", kdata::BmpFile24(64, 64, GlassTexels(64))) ||
        !kdata::WriteFile(root + "/data/areas/demo/preview.bmp", kdata::BmpFile24(256, 256, PreviewTexels(256))) ||
        !kdata::WriteFile(root + "/data/textures/detail2/preview.bmp", kdata::BmpFile24(64, 64, WeaveTexels(64))))
        return false;
    // The hall mirror's glass: a faint silver over the reflection it shows.
    if (!kdata::WriteFile(textures + "ripples.bmp", kdata::BmpFile24(64, 64, RippleTexels(64))) ||
        !kdata::WriteFile(textures + "mirror.tga", kdata::TgaFile32(8, 8, 8, std::vector<uint32_t>(64, 0x30C0C8D0u))))
        return false;
    return kdata::WriteFile(models + "stone.cmf", kdata::ModelFile(BoxModel({-96, 0, -80}, {96, 90, 80}, "textures\\demo\\stone.bmp"))) &&
           kdata::WriteFile(models + "crate.cmf", kdata::ModelFile(BoxModel({-64, -64, -64}, {64, 64, 64}, "textures\\demo\\crate.bmp"))) &&
           kdata::WriteFile(models + "medkit.cmf", kdata::ModelFile(BoxModel({-24, 0, -16}, {24, 20, 16}, "textures\\demo\\medkit.bmp"))) &&
           // The knife that shots cut holes with: a small closed box, scaled down at each cut.
           kdata::WriteFile(root + "/data/models/gfx/objects/knifer.cmf",
                            kdata::ModelFile(BoxModel({-32, -32, -32}, {32, 32, 32}, "textures\\demo\\crate.bmp")));
}

// A closed loop of eight keys around the hall's middle, two seconds apart.
bool WritePathFile(const std::string& root) {
    std::vector<kdata::PathFileKey> keys;
    for (int k = 0; k <= 8; ++k) {
        kdata::PathFileKey key;
        const float a = 2 * kPi * float(k % 8) / 8.0f;
        key.time = 2.0f * float(k);
        key.position[0] = 160.0f * std::cos(a);
        key.position[1] = 24.0f * std::sin(2 * a);
        key.position[2] = 160.0f * std::sin(a);
        key.angleA = 45.0f * float(k);
        key.tension = 0.0f;
        keys.push_back(key);
    }
    return kdata::WriteTextFile(root + "/data/areas/demo/path/drift.pth", kdata::PathFileText25(keys));
}

} // namespace

bool WriteDemoSounds(const std::string& root) { return WriteSounds(root); }
bool WriteDemoModels(const std::string& root) { return WriteModelsAndTextures(root); }
bool WriteDemoPaths(const std::string& root) { return WritePathFile(root); }

} // namespace mkdemo
