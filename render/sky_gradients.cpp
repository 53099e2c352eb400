/*
 * Builds a sky's colour lookup from a gradient image. The image fills a 256 × 256 table, then each
 * vertex of the first model in the matching set is mapped by its horizontal x and z onto a table
 * cell around the centre. Two neighbouring cells are averaged into the vertex's colour. The sphere
 * and the plane each keep their own SkyGradient. When the name, the image or the model is missing,
 * the previous gradient stays as it was.
 */
#include "render/sky_gradients.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "world/world.h"

SkyGradient SkySphereGradient;
SkyGradient SkyPlaneGradient;

namespace {

uint8_t MeanByte(uint32_t c1, uint32_t c2, int shift) {
    uint32_t a = (c1 >> shift) & 0xFFu, b = (c2 >> shift) & 0xFFu;
    // Adds half of each byte, rounding a up and b down. For example, 255 and 255 give 128 + 127 =
    // 255, and 1 and 0 give 1.
    return static_cast<uint8_t>(((a + 1) >> 1) + ((b >> 1) & 0x7Fu));
}

int32_t SkyTexel(float k, float v, float scale) {
    // Maps v / d from -1..1 onto the table around 127.5. With scale 127.5, v = d gives 255 and v =
    // -d gives 0; results are clamped to 0..255.
    int32_t t = TruncToInt(k * v * scale + 127.5f);
    return t < 0 ? 0 : (t > 255 ? 255 : t);
}

void LoadSkyGradient(const char* name, const ModelSet& set, SkyGradient& sky) {
    if (!name) return;
    char path[256];
    std::snprintf(path, sizeof path, "data\\textures\\%s", name);
    InterfaceImage image;
    LoadBmp32(image, path);
    if (!image.pixels) return;
    const Model* model = set.modelCount > 0 ? set.models[0] : nullptr;
    if (!model || !model->positions) {
        ReleaseInterfaceImage(image);
        return;
    }

    float radius = 0.0f;
    // Largest horizontal distance from the y axis over all vertices, uncapped. It scales every
    // vertex not far below.
    for (uint32_t i = 0; i < model->vertexCount; ++i) {
        const Vec3& p = model->positions[i];
        float d = std::sqrt(p.x * p.x + p.z * p.z);
        if (d > radius) radius = d;
    }

    // A smaller image fills only its own rows and columns; the rest of the table is 0.
    std::memset(sky.table, 0, sizeof sky.table);
    int32_t width = image.width < kSkyTableSide ? image.width : kSkyTableSide;
    int32_t height = image.height < kSkyTableSide ? image.height : kSkyTableSide;
    if (width > 0 && height > 0) {
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(&sky.table[row * kSkyTableSide],
                        image.pixels + static_cast<size_t>(row) * static_cast<size_t>(image.width) * 4,
                        static_cast<size_t>(width) * 4);
    }
    if (image.width < kSkyTableSide || image.height < kSkyTableSide)
        printlogef("Sky gradient smaller than %dx%d: %s", kSkyTableSide, kSkyTableSide, path);
    ReleaseInterfaceImage(image);

    uint32_t count = model->vertexCount < kSkyVertexColours ? model->vertexCount : kSkyVertexColours;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3& p = model->positions[i];
        // A vertex below y = -100 is scaled by its own distance, so it lands at the rim whatever
        // its radius. Other vertices are scaled by the model's radius.
        float d = p.y < -100.0f ? 0.98f * std::sqrt(p.x * p.x + p.z * p.z) : radius;
        int32_t s1 = 0, t1 = 0, s2 = 0, t2 = 0;
        // A vertex on the axis (d = 0) reads cell (0, 0).
        if (d != 0.0f) {
            float k = 1.0f / d;
            s1 = SkyTexel(k, p.x, 127.5f);
            t1 = SkyTexel(k, p.z, 127.5f);
            // A second sample, scaled slightly inward, is averaged with the first to soften steps
            // between cells.
            s2 = SkyTexel(k, p.x, 126.5f);
            t2 = SkyTexel(k, p.z, 126.5f);
        }
        uint32_t c1 = sky.table[t1 * kSkyTableSide + s1];
        uint32_t c2 = sky.table[t2 * kSkyTableSide + s2];
        sky.vertexColours[i] = static_cast<uint32_t>(MeanByte(c1, c2, 0)) |
                               static_cast<uint32_t>(MeanByte(c1, c2, 8)) << 8 |
                               static_cast<uint32_t>(MeanByte(c1, c2, 16)) << 16;
    }
    // Only the first count vertices get colours; the sky drawers read black for any beyond it.
    sky.vertexCount = static_cast<int32_t>(count);
}

} // namespace

void LoadSkySphereGradient(const char* name) { LoadSkyGradient(name, CommonResources.skySphereModels, SkySphereGradient); }
void LoadSkyPlaneGradient(const char* name) { LoadSkyGradient(name, CommonResources.skyPlaneModels, SkyPlaneGradient); }
