// The workshop's shiny things: a steel ball whose faces take the highlight pass and a chrome
// vase whose faces take the environment pass, both turned on a lathe; and a mossy stone turned
// the same way, whose second texture (its name holds "fur") grows in shells over it.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/kdata/byte_writer.h"
#include "tools/kdata/image_writer.h"
#include "tools/kdata/model_writer.h"
#include "tools/mkdemo/demo_area.h"

namespace mkdemo {
namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kSpecularFace = 0x20, kEnvironmentFace = 0x40;

using Point = std::array<float, 3>;

Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A solid turned about the y axis from a profile of (radius, height) points running from the
// bottom of the axis round the outside to its top; an end of radius 0 is a single point. Rings
// share their corners so that the normals come out smooth. Every face carries `faceFlags` and
// faces outwards: a face's outward normal is (c2 - c0) x (c1 - c0), as for the boxes, which
// makes the solid's signed volume (the sum of c0 . (c1 x c2)) negative.
kdata::ModelFileDesc Lathe(const std::vector<std::pair<float, float>>& profile, int segments, uint32_t faceFlags,
                           const std::string& texture) {
    kdata::ModelObjectDesc object;
    std::vector<std::vector<uint32_t>> rings;
    for (const auto& [radius, height] : profile) {
        std::vector<uint32_t> ring;
        const int corners = radius > 0.0f ? segments : 1;
        for (int s = 0; s < corners; ++s) {
            const float a = 2.0f * kPi * float(s) / float(segments);
            ring.push_back(uint32_t(object.positions.size()));
            object.positions.push_back({radius * std::cos(a), height, radius * std::sin(a)});
        }
        rings.push_back(ring);
    }
    // The texture wraps four times around and twice from bottom to top.
    struct Corner {
        uint32_t vertex;
        float u, v;
    };
    const auto corner = [&](size_t r, int s) {
        const std::vector<uint32_t>& ring = rings[r];
        return Corner{ring[size_t(s) % ring.size()], 4.0f * float(s) / float(segments),
                      2.0f * float(r) / float(rings.size() - 1)};
    };
    float volume = 0.0f;
    const auto addFace = [&](const Corner& a, const Corner& b, const Corner& c) {
        if (a.vertex == b.vertex || b.vertex == c.vertex || a.vertex == c.vertex) return;
        object.faces.push_back({a.vertex, b.vertex, c.vertex});
        object.uvs1.push_back({a.u, a.v, b.u, b.v, c.u, c.v, c.u, c.v});
        volume += Dot(object.positions[a.vertex], Cross(object.positions[b.vertex], object.positions[c.vertex]));
    };
    for (size_t r = 0; r + 1 < rings.size(); ++r)
        for (int s = 0; s < segments; ++s) {
            addFace(corner(r, s), corner(r, s + 1), corner(r + 1, s + 1));
            addFace(corner(r, s), corner(r + 1, s + 1), corner(r + 1, s));
        }
    if (volume > 0.0f)
        for (size_t f = 0; f < object.faces.size(); ++f) {
            std::swap(object.faces[f][1], object.faces[f][2]);
            auto& uv = object.uvs1[f];
            std::swap(uv[2], uv[4]);
            std::swap(uv[3], uv[5]);
            uv[6] = uv[4];
            uv[7] = uv[5];
        }
    object.faceFlags.assign(object.faces.size(), faceFlags);
    object.faceTextures.assign(object.faces.size(), 0);
    kdata::ModelFileDesc file;
    file.textures = {texture};
    file.objects.push_back(object);
    return file;
}

std::vector<std::pair<float, float>> BallProfile(float radius, int rings) {
    std::vector<std::pair<float, float>> profile;
    for (int r = 0; r <= rings; ++r) {
        const float theta = kPi * float(r) / float(rings);
        const float ring = r == 0 || r == rings ? 0.0f : radius * std::sin(theta);
        profile.push_back({ring, -radius * std::cos(theta)});
    }
    return profile;
}

// A foot, a round belly, a narrow neck and a flared lip, 160 units high.
std::vector<std::pair<float, float>> VaseProfile() {
    return {{0, 0},   {34, 0},   {30, 8},   {22, 16},  {36, 40},  {48, 64}, {50, 84},
            {44, 104}, {28, 124}, {18, 136}, {20, 148}, {28, 160}, {0, 156}};
}

std::vector<uint32_t> Plain(int size, uint32_t rgb) { return std::vector<uint32_t>(size_t(size) * size, rgb); }

// A low, round stone 168 units across and 96 high, sitting on its flat underside.
std::vector<std::pair<float, float>> StoneProfile() {
    return {{0, 0}, {64, 0}, {80, 14}, {84, 34}, {78, 56}, {62, 76}, {36, 91}, {0, 96}};
}

// A repeatable stream of numbers for the stone's grain and the moss's tufts.
uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Grey stone with a coarse grain.
std::vector<uint32_t> StoneTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size);
    uint32_t seed = 0x51A7Eu;
    for (uint32_t& t : texels) {
        const uint32_t g = 112 + NextRandom(seed) % 40;
        t = g << 16 | (g - 4) << 8 | (g - 10);
    }
    return texels;
}

// The moss: tufts of green, two texels square, on about two thirds of the texture; the rest
// is clear so that the stone shows between them. The shells stack the tufts into a pile.
std::vector<uint32_t> MossTexels(int size) {
    std::vector<uint32_t> texels(size_t(size) * size, 0u);
    uint32_t seed = 0x3055u;
    for (int y = 0; y < size; y += 2)
        for (int x = 0; x < size; x += 2) {
            const uint32_t r = NextRandom(seed);
            if (r % 3 == 0) continue;
            const uint32_t green = 120 + (r >> 4) % 80;
            const uint32_t texel = 0xFF000000u | (green / 3) << 16 | green << 8 | (green / 5);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) texels[size_t(y + dy) * size + size_t(x + dx)] = texel;
        }
    return texels;
}

} // namespace

bool WriteDemoShinyModels(const std::string& root) {
    const std::string models = root + "/data/models/demo/", textures = root + "/data/textures/demo/";
    return kdata::WriteFile(textures + "steel.bmp", kdata::BmpFile24(16, 16, Plain(16, 0x6C7480))) &&
           kdata::WriteFile(textures + "chrome.bmp", kdata::BmpFile24(16, 16, Plain(16, 0x40444C))) &&
           kdata::WriteFile(models + "steel_ball.cmf",
                            kdata::ModelFile(Lathe(BallProfile(kSteelBallRadius, 12), 24, kSpecularFace,
                                                   "textures\\demo\\steel.bmp"))) &&
           kdata::WriteFile(models + "chrome_vase.cmf", kdata::ModelFile(Lathe(VaseProfile(), 24, kEnvironmentFace,
                                                                                "textures\\demo\\chrome.bmp")));
}

bool WriteDemoMossyStone(const std::string& root) {
    const std::string models = root + "/data/models/demo/", textures = root + "/data/textures/demo/";
    // Every face takes the stone; the moss is the file's second texture, drawn only by the
    // fur shells.
    kdata::ModelFileDesc stone = Lathe(StoneProfile(), 24, 0, "textures\\demo\\mossy_stone.bmp");
    stone.textures.push_back("textures\\demo\\moss_fur.tga");
    return kdata::WriteFile(textures + "mossy_stone.bmp", kdata::BmpFile24(64, 64, StoneTexels(64))) &&
           kdata::WriteFile(textures + "moss_fur.tga", kdata::TgaFile32(64, 64, 8, MossTexels(64))) &&
           kdata::WriteFile(models + "mossy_stone.cmf", kdata::ModelFile(stone));
}

} // namespace mkdemo
