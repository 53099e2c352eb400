#include "world/common_resources.h"

#include <cstdint>

#include "world/texture_image_local.h"

CommonResourcesRecord CommonResources;

namespace {

// Marks the texels the 2D layer draws as opaque. The wall is marked over width x width texels
// (a square image); a shorter image is marked only over what it holds.
void MarkOpaqueTexels(InterfaceImage& image, bool square) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return;
    uint64_t held = uint64_t(image.width) * uint64_t(image.height);
    uint64_t count = square ? uint64_t(image.width) * uint64_t(image.width) : held;
    SetAlphaBits(reinterpret_cast<uint16_t*>(image.pixels), count < held ? count : held);
}

} // namespace

void LoadCommonResourceFiles() {
    LoadModel(CommonResources.skySphereModels, "data\\models\\sky\\ssphere.cmf");
    LoadModel(CommonResources.skyPlaneModels, "data\\models\\sky\\skyplane.cmf");
    LoadWav("data\\sounds\\a_underw.wav", &CommonResources.underwaterSample);
    LoadBmpRgb555(CommonResources.consoleWallImage, "data\\textures\\interface\\wall.bmp");
    MarkOpaqueTexels(CommonResources.consoleWallImage, true);
    LoadTga16(CommonResources.fontImage, "data\\textures\\interface\\newfont.tga");
    MarkOpaqueTexels(CommonResources.fontImage, false);
}
