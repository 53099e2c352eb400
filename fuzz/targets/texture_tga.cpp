// TGA images: as 16-bit textures (dithered), as 32-bit textures and as interface images.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "world/world.h"

// Loads one TGA three ways: as a 16-bit dithered texture, as a 32-bit texture, and as a 16-bit
// interface image. It releases each image and then checks engine memory against the level taken
// before loading.
FUZZ_TARGET(texture_tga) {
    fuzz::ResetResources();
    fuzz::WriteScratchFile("data/textures/fuzz.tga", data, size);
    const uint32_t baseline = MemoryInUse(EngineMemory);
    const char* path = "data\\textures\\fuzz.tga";
    bool returned = true;
    for (int bits32 = 0; bits32 < 2; ++bits32) {
        RenderVars.bits32textures = bits32;
        // Dithering follows bits32 inversely: pass 0 dithers 16-bit textures, pass 1 loads 32-bit
        // without it.
        RenderVars.loadwithdither = 1 - bits32;
        TextureImage image;
        returned &= fuzz::Guarded([&] { LoadTga(image, path); });
        ReleaseTextureImage(image);
    }
    InterfaceImage icon;
    returned &= fuzz::Guarded([&] { LoadTga16(icon, path); });
    ReleaseInterfaceImage(icon);
    fuzz::ResetResources();
    // The balance check runs only when every Guarded call reported true.
    if (returned) fuzz::CheckMemoryBalance(baseline, "texture_tga");
}
