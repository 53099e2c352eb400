#include "world/common_resources.h"

#include <cstdint>

ModelSet SkySphereModels;
ModelSet SkyPlaneModels;
Sample UnderwaterSample;
InterfaceImage ConsoleWallImage;
InterfaceImage FontImage;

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
    LoadModel(SkySphereModels, "data\\models\\sky\\ssphere.cmf");
    LoadModel(SkyPlaneModels, "data\\models\\sky\\skyplane.cmf");
    LoadWav("data\\sounds\\a_underw.wav", &UnderwaterSample);
    LoadBmpRgb555(ConsoleWallImage, "data\\textures\\interface\\wall.bmp");
    MarkOpaqueTexels(ConsoleWallImage, true);
    LoadTga16(FontImage, "data\\textures\\interface\\newfont.tga");
    MarkOpaqueTexels(FontImage, false);
}
